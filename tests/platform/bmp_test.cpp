// SPDX-License-Identifier: GPL-3.0-or-later
// The BMP codec on small files built byte by byte here: what each layout
// reads as, what is refused and how, and that every layout we write reads back
// as written.
#include "platform/bmp.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/errors.h"

// Records the largest single allocation, to show hostile headers are refused
// before the decoder allocates for them.
namespace {
std::atomic<std::size_t> largest_allocation{0};
}  // namespace

void* operator new(std::size_t size) {
  std::size_t seen = largest_allocation.load(std::memory_order_relaxed);
  while (size > seen && !largest_allocation.compare_exchange_weak(seen, size)) {
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Kept out of line so the compiler does not pair an inlined free() with the
// operator new it sees at the call site.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace kestrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr ColorWord kRed = RgbWord(255, 0, 0);
constexpr ColorWord kGreen = RgbWord(0, 255, 0);
constexpr ColorWord kBlue = RgbWord(0, 0, 255);
constexpr ColorWord kBlack = RgbWord(0, 0, 0);
constexpr ColorWord kWhite = RgbWord(255, 255, 255);
constexpr ColorWord kGrey = RgbWord(90, 90, 90);

void Put16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& out, std::uint32_t v) {
  Put16(out, v);
  Put16(out, v >> 16);
}
std::uint32_t Get32(const Bytes& bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// A BMP file described field by field; the defaults make a valid 1 x 1
// 24-bit picture.
struct FileFields {
  std::string signature = "BM";
  std::uint32_t header_size = 40;
  std::int32_t width = 1;
  std::int32_t height = 1;
  std::uint16_t planes = 1;
  std::uint16_t bits = 24;
  std::uint32_t compression = 0;
  std::uint32_t image_size = 0;
  std::int32_t density = 2835;
  std::uint32_t colours_used = 0;
  std::vector<std::uint32_t> header_masks;    // inside a header of 52 bytes or more
  std::vector<std::uint32_t> trailing_masks;  // after the header
  std::vector<ColorWord> palette;
  Bytes gap;  // between the palette and the pixels
  Bytes pixels = {1, 2, 3, 0};
  std::optional<std::uint32_t> offset;     // else where the pixels start
  std::optional<std::uint32_t> file_size;  // else the true size
};

Bytes Build(const FileFields& fields) {
  Bytes out(fields.signature.begin(), fields.signature.end());
  Put32(out, 0);  // file size, filled in below
  Put32(out, 0);
  Put32(out, 0);  // pixel offset, filled in below
  Put32(out, fields.header_size);
  const bool core = fields.header_size == 12;
  if (core) {
    Put16(out, static_cast<std::uint32_t>(fields.width));
    Put16(out, static_cast<std::uint32_t>(fields.height));
    Put16(out, fields.planes);
    Put16(out, fields.bits);
  } else {
    Put32(out, static_cast<std::uint32_t>(fields.width));
    Put32(out, static_cast<std::uint32_t>(fields.height));
    Put16(out, fields.planes);
    Put16(out, fields.bits);
    Put32(out, fields.compression);
    Put32(out, fields.image_size);
    Put32(out, static_cast<std::uint32_t>(fields.density));
    Put32(out, static_cast<std::uint32_t>(fields.density));
    Put32(out, fields.colours_used);
    Put32(out, 0);
    for (std::uint32_t mask : fields.header_masks) Put32(out, mask);
    out.resize(14 + fields.header_size, 0);
  }
  for (std::uint32_t mask : fields.trailing_masks) Put32(out, mask);
  for (ColorWord c : fields.palette) {
    out.push_back(static_cast<std::uint8_t>(BlueOf(c)));
    out.push_back(static_cast<std::uint8_t>(GreenOf(c)));
    out.push_back(static_cast<std::uint8_t>(RedOf(c)));
    if (!core) out.push_back(0);
  }
  out.insert(out.end(), fields.gap.begin(), fields.gap.end());
  const auto offset = static_cast<std::uint32_t>(out.size());
  out.insert(out.end(), fields.pixels.begin(), fields.pixels.end());
  const std::uint32_t file_size = fields.file_size.value_or(static_cast<std::uint32_t>(out.size()));
  for (int i = 0; i < 4; ++i) {
    out[2 + i] = static_cast<std::uint8_t>(file_size >> (8 * i));
    out[10 + i] = static_cast<std::uint8_t>(fields.offset.value_or(offset) >> (8 * i));
  }
  return out;
}

Raster MakeRaster(int width, const std::vector<ColorWord>& top_first) {
  const int height = static_cast<int>(top_first.size()) / width;
  Raster raster(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) raster.SetPixel(x, y, top_first[y * width + x]);
  }
  return raster;
}

// The message of the Error decoding throws, or "" if it reads.
std::string DecodeError(const Bytes& bytes) {
  try {
    DecodeBmp(bytes);
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

std::string EncodeError(const Raster& raster, const BmpLayout& layout) {
  try {
    EncodeBmp(raster, layout);
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

std::size_t LargestAllocationDuring(const std::function<void()>& action) {
  largest_allocation = 0;
  action();
  return largest_allocation;
}

// ---------------------------------------------------------------------------
// Reading each kind of file.

struct DecodeCase {
  const char* name;
  FileFields fields;
  int width;
  std::vector<ColorWord> pixels;  // top row first
  std::function<void(const BmpLayout&)> check_layout;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

FileFields Indexed(std::uint16_t bits, std::int32_t width, std::int32_t height,
                   std::vector<ColorWord> palette, Bytes pixels) {
  FileFields fields;
  fields.bits = bits;
  fields.width = width;
  fields.height = height;
  fields.colours_used = static_cast<std::uint32_t>(palette.size());
  fields.palette = std::move(palette);
  fields.pixels = std::move(pixels);
  return fields;
}

FileFields Masked(std::uint16_t bits, std::uint32_t compression, std::uint32_t header_size,
                  std::vector<std::uint32_t> header_masks,
                  std::vector<std::uint32_t> trailing_masks, Bytes pixels) {
  FileFields fields;
  fields.bits = bits;
  fields.compression = compression;
  fields.header_size = header_size;
  fields.header_masks = std::move(header_masks);
  fields.trailing_masks = std::move(trailing_masks);
  fields.pixels = std::move(pixels);
  return fields;
}

FileFields Rle(std::uint16_t bits, std::int32_t width, std::int32_t height, Bytes data) {
  FileFields fields = Indexed(bits, width, height, {kGrey, kRed, kBlue}, std::move(data));
  fields.compression = bits == 8 ? 1 : 2;
  return fields;
}

const std::vector<DecodeCase>& DecodeCases() {
  static const auto* cases = new std::vector<DecodeCase>{
      // Rows bottom-up; bits past the width and the row padding are ignored.
      {"OneBitOddWidth",
       Indexed(1, 3, 2, {kRed, kBlue}, {0xA0, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF}),
       3,
       {kRed, kBlue, kBlue, kBlue, kRed, kBlue},
       [](const BmpLayout& l) {
         EXPECT_EQ(l.bits_per_pixel, 1);
         EXPECT_FALSE(l.top_down);
         EXPECT_EQ(l.palette, (std::vector<ColorWord>{kRed, kBlue}));
       }},
      {"TwoBit", Indexed(2, 3, 1, {kBlack, kRed, kGreen, kBlue}, {0xC8, 0, 0, 0}), 3,
       {kBlue, kBlack, kGreen}, nullptr},
      // Five entries of sixteen; the palette read is the five.
      {"FourBitShortPalette",
       Indexed(4, 3, 1, {kBlack, kRed, kGreen, kBlue, kWhite}, {0x12, 0x34, 0, 0}), 3,
       {kRed, kGreen, kBlue},
       [](const BmpLayout& l) { EXPECT_EQ(l.palette.size(), 5u); }},
      {"EightBitTopDown", Indexed(8, 2, -2, {kBlack, kRed, kGreen}, {1, 2, 9, 9, 0, 1, 9, 9}),
       2, {kRed, kGreen, kBlack, kRed},
       [](const BmpLayout& l) { EXPECT_TRUE(l.top_down); }},
      // A count above the depth: the entries past 2^bits go unused.
      {"OneBitOversizePalette", Indexed(1, 2, 1, {kRed, kBlue, kGreen}, {0x40, 0, 0, 0}), 2,
       {kRed, kBlue},
       [](const BmpLayout& l) { EXPECT_EQ(l.palette, (std::vector<ColorWord>{kRed, kBlue})); }},
      // The OS/2 header: 16-bit sides, 3-byte entries, as many as fit before
      // the pixels.
      {"CoreHeader",
       [] {
         FileFields s = Indexed(8, 2, 1, {kRed, kGreen, kBlue}, {2, 0, 0, 0});
         s.header_size = 12;
         return s;
       }(),
       2, {kBlue, kRed},
       [](const BmpLayout& l) {
         EXPECT_EQ(l.info_header_size, 12);
         EXPECT_EQ(l.palette, (std::vector<ColorWord>{kRed, kGreen, kBlue}));
       }},
      {"Implied555",
       [] {
         FileFields s = Masked(16, 0, 40, {}, {}, {0xFF, 0x7F, 0x20, 0x40});
         s.width = 2;
         return s;
       }(),
       2,
       {kWhite, RgbWord(132, 8, 0)},
       [](const BmpLayout& l) {
         EXPECT_FALSE(l.bitfields);
         EXPECT_EQ(l.red_mask, 0x7C00u);
         EXPECT_EQ(l.green_mask, 0x03E0u);
         EXPECT_EQ(l.blue_mask, 0x001Fu);
       }},
      {"Bitfields565", Masked(16, 3, 40, {}, {0xF800, 0x07E0, 0x001F}, {0x01, 0xFC, 0, 0}), 1,
       {RgbWord(255, 130, 8)},
       [](const BmpLayout& l) {
         EXPECT_TRUE(l.bitfields);
         EXPECT_EQ(l.green_mask, 0x07E0u);
       }},
      {"Bitfields444In52ByteHeader", Masked(16, 3, 52, {0xF00, 0xF0, 0xF}, {}, {0x80, 0x0F, 0, 0}),
       1, {RgbWord(255, 136, 0)},
       [](const BmpLayout& l) { EXPECT_EQ(l.info_header_size, 52); }},
      {"TwentyFourBitPaddingIgnored",
       [] {
         FileFields s;
         s.width = 2;
         s.height = 2;
         s.pixels = {1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE};
         return s;
       }(),
       2, {RgbWord(9, 8, 7), RgbWord(12, 11, 10), RgbWord(3, 2, 1), RgbWord(6, 5, 4)},
       [](const BmpLayout& l) { EXPECT_EQ(l, DefaultBmpLayout()); }},
      {"ThirtyTwoBitAlphaIgnored", Masked(32, 0, 40, {}, {}, {10, 20, 30, 0x80}), 1,
       {RgbWord(30, 20, 10)},
       [](const BmpLayout& l) {
         EXPECT_EQ(l.red_mask, 0xFF0000u);
         EXPECT_EQ(l.alpha_mask, 0u);
       }},
      {"XbgrIn124ByteHeader",
       Masked(32, 3, 124, {0xFF000000, 0x00FF0000, 0x0000FF00, 0}, {}, {0x00, 0x03, 0x02, 0x01}),
       1, {RgbWord(1, 2, 3)},
       [](const BmpLayout& l) { EXPECT_EQ(l.red_mask, 0xFF000000u); }},
      {"AlphaBitfieldsAfter40ByteHeader",
       Masked(32, 6, 40, {}, {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF},
              {0x09, 0x05, 0x06, 0x07}),
       1, {RgbWord(5, 6, 7)},
       [](const BmpLayout& l) { EXPECT_EQ(l.alpha_mask, 0xFFu); }},
      {"TenBitChannels",
       Masked(32, 3, 40, {}, {0x3FF00000, 0x000FFC00, 0x000003FF}, {0x22, 0x6B, 0x19, 0x19}), 1,
       {RgbWord(100, 150, 200)}, nullptr},
      {"OffsetLeavesAGap",
       [] {
         FileFields s;
         s.gap = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
         return s;
       }(),
       1, {RgbWord(3, 2, 1)}, nullptr},
      // Runs, a literal with its pad byte, end of row, a move, end of picture;
      // the pixels never reached are colour 0 of the palette.
      {"Rle8", Rle(8, 4, 3, {3, 2, 0, 0, 0, 3, 1, 2, 1, 0, 0, 0, 0, 2, 2, 0, 1, 1, 0, 1}), 4,
       {kGrey, kGrey, kRed, kGrey, kRed, kBlue, kRed, kGrey, kBlue, kBlue, kBlue, kGrey},
       [](const BmpLayout& l) {
         EXPECT_EQ(l.bits_per_pixel, 8);
         EXPECT_EQ(l.palette.size(), 3u);
       }},
      // Encoders often end the last row too before ending the picture.
      {"Rle8EndOfRowAfterLastRow", Rle(8, 2, 1, {2, 1, 0, 0, 0, 1}), 2, {kRed, kRed}, nullptr},
      {"Rle4OddLiteral", Rle(4, 8, 1, {0, 5, 0x12, 0x01, 0x20, 0, 3, 0x20, 0, 1}), 8,
       {kRed, kBlue, kGrey, kRed, kBlue, kBlue, kGrey, kBlue}, nullptr},
      // GIMP and ImageMagick let runs reach into the row padding for odd
      // widths: a run or literal is cut at the row end, the next row goes on.
      {"Rle8RunPastRowEnd", Rle(8, 2, 2, {3, 1, 0, 0, 1, 2, 0, 1}), 2,
       {kBlue, kGrey, kRed, kRed}, nullptr},
      {"Rle8LiteralPastRowEnd", Rle(8, 2, 1, {0, 3, 1, 2, 1, 0, 0, 1}), 2, {kRed, kBlue}, nullptr},
      {"Rle4RunPastRowEnd", Rle(4, 3, 1, {4, 0x12, 0, 1}), 3, {kRed, kBlue, kRed}, nullptr},
      // A move or a run past the last row ends the picture there.
      {"RleMovePastTopEndsThePicture", Rle(8, 2, 1, {1, 1, 0, 2, 0, 2, 1, 2, 0, 1}), 2,
       {kRed, kGrey}, nullptr},
      {"RleRunPastTopEndsThePicture", Rle(8, 2, 1, {2, 1, 0, 0, 2, 2, 0, 1}), 2, {kRed, kRed},
       nullptr},
      {"RleLiteralPastTopEndsThePicture", Rle(8, 2, 1, {2, 1, 0, 0, 0, 4, 2}), 2, {kRed, kRed},
       nullptr},
  };
  return *cases;
}

class BmpDecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(BmpDecodeTest, ReadsThePixelsAndLayout) {
  const DecodeCase& c = GetParam();
  BmpImage image;
  ASSERT_NO_THROW(image = DecodeBmp(Build(c.fields)));
  // Whole-raster equality also checks the row padding stays zero.
  EXPECT_TRUE(image.raster == MakeRaster(c.width, c.pixels));
  for (int y = 0; y < image.raster.Height(); ++y) {
    for (int x = 0; x < image.raster.Width(); ++x) {
      EXPECT_EQ(image.raster.Pixel(x, y), c.pixels[y * c.width + x]) << x << "," << y;
    }
  }
  if (c.check_layout) c.check_layout(image.layout);
}

INSTANTIATE_TEST_SUITE_P(Layouts, BmpDecodeTest, testing::ValuesIn(DecodeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Files refused, and with which message.

struct RefusalCase {
  const char* name;
  std::function<void(FileFields&)> change;
  const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

void MakeIndexed8(FileFields& s) {
  s.bits = 8;
  s.width = 2;
  s.palette = {kBlack, kWhite};
  s.colours_used = 2;
  s.pixels = {0, 1, 0, 0};
}
void MakeRle8(FileFields& s, Bytes data) {
  MakeIndexed8(s);
  s.compression = 1;
  s.pixels = std::move(data);
}
void Make565(FileFields& s, std::vector<std::uint32_t> masks) {
  s.bits = 16;
  s.compression = masks.size() == 4 ? 6 : 3;
  s.trailing_masks = std::move(masks);
  s.pixels = {0, 0, 0, 0};
}

const std::vector<RefusalCase>& RefusalCases() {
  static const auto* cases = new std::vector<RefusalCase>{
      {"OtherSignature", [](FileFields& s) { s.signature = "BA"; }, kBmpInvalid},
      {"TwoPlanes", [](FileFields& s) { s.planes = 2; }, kBmpInvalid},
      {"ThreeBits", [](FileFields& s) { s.bits = 3; }, kBmpInvalid},
      {"SixtyFourBits",
       [](FileFields& s) {
         s.bits = 64;
         s.pixels.resize(8);
       },
       kBmpInvalid},
      {"HeaderOf64Bytes", [](FileFields& s) { s.header_size = 64; }, kBmpInvalid},
      {"HeaderOf16Bytes", [](FileFields& s) { s.header_size = 16; }, kBmpInvalid},
      {"CoreHeaderAt16Bits",
       [](FileFields& s) {
         s.header_size = 12;
         s.bits = 16;
       },
       kBmpInvalid},
      {"ZeroWidth", [](FileFields& s) { s.width = 0; }, kBmpInvalid},
      {"NegativeWidth", [](FileFields& s) { s.width = -1; }, kBmpInvalid},
      {"ZeroHeight", [](FileFields& s) { s.height = 0; }, kBmpInvalid},
      {"LowestHeight", [](FileFields& s) { s.height = std::numeric_limits<std::int32_t>::min(); },
       kBmpInvalid},
      {"AbsurdDensity", [](FileFields& s) { s.density = 30000000; }, kBmpInvalid},
      {"NegativeDensity", [](FileFields& s) { s.density = -1; }, kBmpInvalid},
      {"Rle8At4Bits",
       [](FileFields& s) {
         MakeIndexed8(s);
         s.bits = 4;
         s.compression = 1;
       },
       kBmpInvalid},
      {"Rle4At8Bits",
       [](FileFields& s) {
         MakeIndexed8(s);
         s.compression = 2;
       },
       kBmpInvalid},
      {"BitfieldsAt24Bits",
       [](FileFields& s) {
         s.compression = 3;
         s.trailing_masks = {0xFF0000, 0xFF00, 0xFF};
       },
       kBmpInvalid},
      {"JpegInside", [](FileFields& s) { s.compression = 4; }, kBmpInvalid},
      {"ZeroMask",
       [](FileFields& s) {
         Make565(s, {0, 0x07E0, 0x001F});
       },
       kBmpInvalid},
      {"OverlappingMasks",
       [](FileFields& s) {
         Make565(s, {0xFC00, 0x07E0, 0x001F});
       },
       kBmpInvalid},
      {"AlphaOverColour",
       [](FileFields& s) {
         Make565(s, {0xF800, 0x07E0, 0x001F, 0x0001});
       },
       kBmpInvalid},
      {"MaskWithAGap",
       [](FileFields& s) {
         Make565(s, {0xD800, 0x07E0, 0x001F});
       },
       kBmpInvalid},
      {"MaskPastSixteenBits",
       [](FileFields& s) {
         Make565(s, {0x1F0000, 0x07E0, 0x001F});
       },
       kBmpInvalid},
      {"IndexPastPalette",
       [](FileFields& s) {
         MakeIndexed8(s);
         s.pixels = {0, 2, 0, 0};
       },
       kBmpInvalid},
      {"OneEntryPaletteIndexOne",
       [](FileFields& s) {
         s.bits = 1;
         s.palette = {kRed};
         s.colours_used = 1;
         s.pixels = {0x80, 0, 0, 0};
       },
       kBmpInvalid},
      {"CountPastRoomBeforePixels",
       [](FileFields& s) {
         MakeIndexed8(s);
         s.colours_used = 3;
       },
       kBmpInvalid},
      {"AbsurdCount",
       [](FileFields& s) {
         MakeIndexed8(s);
         s.colours_used = 0x12345678;
       },
       kBmpInvalid},
      {"NoRoomForPalette",
       [](FileFields& s) {
         MakeIndexed8(s);
         s.palette.clear();
         s.colours_used = 0;
       },
       kBmpInvalid},
      {"OffsetInsideHeader", [](FileFields& s) { s.offset = 20; }, kBmpInvalid},
      {"RleIndexPastPalette",
       [](FileFields& s) {
         MakeRle8(s, {1, 5, 0, 1});
       },
       kBmpInvalid},
      {"RleTopDown",
       [](FileFields& s) {
         MakeRle8(s, {2, 1, 0, 1});
         s.height = -1;
       },
       kBmpInvalid},
      {"PixelsCutShort", [](FileFields& s) { s.height = 2; }, kStreamReadError},
      {"FileSizePastEnd", [](FileFields& s) { s.file_size = 59; }, kStreamReadError},
      {"ImageSizePastEnd", [](FileFields& s) { s.image_size = 5; }, kStreamReadError},
      {"OffsetPastEnd", [](FileFields& s) { s.offset = 1000; }, kStreamReadError},
      {"MasksCutShort",
       [](FileFields& s) {
         Make565(s, {0xF800, 0x07E0});
         s.pixels.clear();
       },
       kStreamReadError},
      {"RleWithoutEnd",
       [](FileFields& s) {
         MakeRle8(s, {2, 1});
       },
       kStreamReadError},
      {"RleLiteralCutShort",
       [](FileFields& s) {
         MakeRle8(s, {0, 4, 1, 1});
       },
       kStreamReadError},
  };
  return *cases;
}

class BmpRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(BmpRefusalTest, RefusesWithTheRightMessage) {
  FileFields fields;
  GetParam().change(fields);
  EXPECT_EQ(DecodeError(Build(fields)), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Files, BmpRefusalTest, testing::ValuesIn(RefusalCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BmpRefusalTest, AnEmptyOrForeignStartIsRefused) {
  EXPECT_EQ(DecodeError({}), kStreamReadError);
  EXPECT_EQ(DecodeError({'B'}), kStreamReadError);
  EXPECT_EQ(DecodeError({'P'}), kBmpInvalid);
  EXPECT_EQ(DecodeError({'B', 'm'}), kBmpInvalid);
}

// ---------------------------------------------------------------------------
// Sizes: hostile headers are refused before anything is allocated for them.

struct SizeCase {
  const char* name;
  std::int32_t width;
  std::int32_t height;
  std::uint16_t bits;
  const char* message;  // "" when the file reads
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class BmpSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(BmpSizeTest, CapsComeBeforeAllocation) {
  const SizeCase& c = GetParam();
  FileFields fields;
  fields.width = c.width;
  fields.height = c.height;
  fields.bits = c.bits;
  fields.pixels.assign(96 * 1024, 0);
  const Bytes file = Build(fields);
  std::string message;
  const std::size_t largest = LargestAllocationDuring([&] { message = DecodeError(file); });
  EXPECT_EQ(message, c.message);
  if (*c.message != '\0') {
    EXPECT_LT(largest, 64 * 1024u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Headers, BmpSizeTest,
    testing::Values(SizeCase{"ThreeMillionByTwoMillion", 3000000, 2000000, 24, kBmpInvalid},
                    // These files would hold the pixels.
                    SizeCase{"WidthPastSide", kBmpMaxSide + 1, 1, 24, kBmpInvalid},
                    SizeCase{"HeightPastSide", 1, kBmpMaxSide + 1, 24, kBmpInvalid},
                    SizeCase{"TopDownPastSide", 1, -(kBmpMaxSide + 1), 24, kBmpInvalid},
                    SizeCase{"PixelsPastCap", kBmpMaxSide, kBmpMaxSide, 1, kBmpInvalid},
                    SizeCase{"PixelsJustPastCap", kBmpMaxSide,
                             static_cast<std::int32_t>(kBmpMaxPixels / kBmpMaxSide) + 1, 1,
                             kBmpInvalid},
                    // Within the caps, but the file cannot hold the pixels.
                    SizeCase{"ThousandSquareInSmallFile", 1000, 1000, 24, kStreamReadError},
                    SizeCase{"FullSideOneRow", kBmpMaxSide, 1, 24, ""},
                    SizeCase{"FullSideOneColumn", 1, kBmpMaxSide, 24, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The size from the headers alone: what a reader checks before it lets a
// file's pixels be decoded.
TEST(BmpHeaderSizeTest, TheHeadersGiveTheSizeWithoutThePixels) {
  FileFields rle;
  rle.width = 8192;
  rle.height = 8192;
  rle.bits = 8;
  rle.compression = 1;  // RLE8
  rle.colours_used = 1;
  rle.palette = {0};
  rle.pixels = {0, 1};  // end of the picture
  FileFields top_down;
  top_down.width = 640;
  top_down.height = -480;
  FileFields core;
  core.header_size = 12;
  core.width = 300;
  core.height = 200;
  core.pixels.clear();  // cut off after the headers: the size is known
  struct Case {
    const char* name;
    Bytes head;
    int width, height;
  };
  const Case cases[] = {{"Rle8DeclaringAHugePicture", Build(rle), 8192, 8192},
                        {"TopDown", Build(top_down), 640, 480},
                        {"CoreHeaderOnly", Build(core), 300, 200}};
  for (const Case& c : cases) {
    std::size_t largest = 0;
    BmpSize size;
    largest = LargestAllocationDuring([&] { size = ReadBmpSize(c.head); });
    EXPECT_EQ(size.width, c.width) << c.name;
    EXPECT_EQ(size.height, c.height) << c.name;
    EXPECT_LT(largest, 1024u) << c.name;
  }
  // Headers cut short, and headers no bitmap has, as DecodeBmp says.
  const Bytes whole = Build(top_down);
  const auto error = [](const Bytes& head) {
    try {
      ReadBmpSize(head);
      return std::string();
    } catch (const Error& e) {
      return std::string(e.what());
    }
  };
  EXPECT_EQ(error(Bytes(whole.begin(), whole.begin() + 30)), kStreamReadError);
  FileFields wide;
  wide.width = kBmpMaxSide + 1;
  EXPECT_EQ(error(Build(wide)), kBmpInvalid);
  EXPECT_EQ(error(Bytes{'P', 'K', 3, 4}), kBmpInvalid);
}

// ---------------------------------------------------------------------------
// Writing: every layout reads back as written.

struct LayoutCase {
  const char* name;
  BmpLayout layout;
  bool holds_any_colour;  // 8 bits or more per channel
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

BmpLayout IndexedLayout(int bits, int entries) {
  BmpLayout layout;
  layout.bits_per_pixel = bits;
  for (int i = 0; i < entries; ++i) {
    layout.palette.push_back(RgbWord(i * 37 % 256, 255 - i, i * 11 % 256));
  }
  return layout;
}

BmpLayout MaskLayout(int bits, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a,
                     int header_size) {
  BmpLayout layout;
  layout.bits_per_pixel = bits;
  layout.bitfields = true;
  layout.red_mask = r;
  layout.green_mask = g;
  layout.blue_mask = b;
  layout.alpha_mask = a;
  layout.info_header_size = header_size;
  return layout;
}

BmpLayout Plain(int bits) {
  BmpLayout layout;
  layout.bits_per_pixel = bits;
  layout.red_mask = bits == 16 ? 0x7C00 : 0xFF0000;
  layout.green_mask = bits == 16 ? 0x03E0 : 0x00FF00;
  layout.blue_mask = bits == 16 ? 0x001F : 0x0000FF;
  return layout;
}

BmpLayout TopDown(BmpLayout layout) {
  layout.top_down = true;
  return layout;
}

BmpLayout WithHeader(BmpLayout layout, int header_size) {
  layout.info_header_size = header_size;
  return layout;
}

// ---------------------------------------------------------------------------
// Files cut short anywhere say the file ended early.

struct TruncationCase {
  std::string name;
  Bytes file;
};

void PrintTo(const TruncationCase& c, std::ostream* os) { *os << c.name; }

// The same file with its file size field zeroed, so only the data itself can
// show it is cut short.
Bytes WithoutFileSize(Bytes file) {
  std::fill(file.begin() + 2, file.begin() + 6, 0);
  return file;
}

std::vector<TruncationCase> TruncationCases() {
  Raster picture = MakeRaster(3, {kRed, kGreen, kBlue, kWhite, kGrey, kBlack});
  BmpLayout indexed;
  indexed.bits_per_pixel = 4;
  indexed.palette = {kRed, kGreen, kBlue, kWhite, kGrey, kBlack};
  const BmpLayout bitfields = MaskLayout(16, 0xF800, 0x07E0, 0x001F, 0, 40);
  const BmpLayout v5 = MaskLayout(16, 0xF800, 0x07E0, 0x001F, 0, 124);
  FileFields core = Indexed(8, 2, 1, {kRed, kGreen, kBlue}, {2, 0, 0, 0});
  core.header_size = 12;
  std::vector<TruncationCase> cases = {
      {"Default", EncodeBmp(picture, DefaultBmpLayout())},
      {"Indexed", EncodeBmp(picture, indexed)},
      {"Bitfields", EncodeBmp(picture, bitfields)},
      {"V5Header", EncodeBmp(picture, v5)},
      {"Core", Build(core)},
      {"Rle8", Build(Rle(8, 4, 3, {3, 2, 0, 0, 0, 3, 1, 2, 1, 0, 0, 0, 0, 2, 2, 0, 1, 1, 0, 1}))},
      {"Rle4", Build(Rle(4, 8, 1, {0, 5, 0x12, 0x01, 0x20, 0, 3, 0x20, 0, 1}))},
  };
  const std::size_t count = cases.size();
  for (std::size_t i = 0; i < count; ++i) {
    cases.push_back({cases[i].name + "WithoutFileSize", WithoutFileSize(cases[i].file)});
  }
  return cases;
}

class BmpTruncationTest : public testing::TestWithParam<TruncationCase> {};

TEST_P(BmpTruncationTest, EveryCutEndsEarly) {
  const Bytes& file = GetParam().file;
  ASSERT_EQ(DecodeError(file), "");
  for (std::size_t cut = 0; cut < file.size(); ++cut) {
    EXPECT_EQ(DecodeError(Bytes(file.begin(), file.begin() + cut)), kStreamReadError)
        << "cut at " << cut << " of " << file.size();
  }
}

INSTANTIATE_TEST_SUITE_P(Files, BmpTruncationTest, testing::ValuesIn(TruncationCases()),
                         [](const auto& info) { return info.param.name; });

const std::vector<LayoutCase>& LayoutCases() {
  static const auto* cases = new std::vector<LayoutCase>{
      {"Indexed1", IndexedLayout(1, 2), false},
      {"Indexed1OneEntry", IndexedLayout(1, 1), false},
      {"Indexed2", IndexedLayout(2, 4), false},
      {"Indexed4", IndexedLayout(4, 16), false},
      {"Indexed4ShortPalette", IndexedLayout(4, 5), false},
      {"Indexed8", IndexedLayout(8, 256), false},
      {"Indexed8TopDownV5", WithHeader(TopDown(IndexedLayout(8, 100)), 124), false},
      {"Rgb555", Plain(16), false},
      {"Rgb565", MaskLayout(16, 0xF800, 0x07E0, 0x001F, 0, 40), false},
      {"Argb4444In52", MaskLayout(16, 0x0F00, 0x00F0, 0x000F, 0xF000, 52), false},
      {"Rgb565In56TopDown", TopDown(MaskLayout(16, 0xF800, 0x07E0, 0x001F, 0, 56)), false},
      {"Rgb24", DefaultBmpLayout(), true},
      {"Rgb24TopDown", TopDown(DefaultBmpLayout()), true},
      {"Rgb24V4", WithHeader(DefaultBmpLayout(), 108), true},
      {"Rgb32", Plain(32), true},
      {"Xbgr32In108", MaskLayout(32, 0xFF000000, 0x00FF0000, 0x0000FF00, 0, 108), true},
      {"Argb32In40", MaskLayout(32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, 40), true},
      {"Rgba32In124", MaskLayout(32, 0xFF000000, 0x00FF0000, 0x0000FF00, 0xFF, 124), true},
      {"Rgb101010", MaskLayout(32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0, 40), true},
  };
  return *cases;
}

// A picture of odd size in colours the layout holds exactly (palette entries)
// or, for masks, in arbitrary colours.
Raster Pattern(const BmpLayout& layout, int width, int height) {
  Raster raster(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int n = x * 7 + y * 13;
      raster.SetPixel(x, y,
                      layout.bits_per_pixel <= 8
                          ? layout.palette[n % layout.palette.size()]
                          : RgbWord(n * 29 % 256, n * 53 % 256, 255 - n % 256));
    }
  }
  return raster;
}

class BmpRoundTripTest
    : public testing::TestWithParam<std::tuple<LayoutCase, std::pair<int, int>>> {};

TEST_P(BmpRoundTripTest, ReadsBackAsWritten) {
  const auto& [c, size] = GetParam();
  const Raster original = Pattern(c.layout, size.first, size.second);
  const BmpImage once = DecodeBmp(EncodeBmp(original, c.layout));
  EXPECT_EQ(once.layout, c.layout);
  if (c.layout.bits_per_pixel <= 8 || c.holds_any_colour) {
    EXPECT_TRUE(once.raster == original);
  }
  // Colours a layout cannot hold settle on the first writing.
  const BmpImage twice = DecodeBmp(EncodeBmp(once.raster, once.layout));
  EXPECT_TRUE(twice.raster == once.raster);
  EXPECT_EQ(twice.layout, c.layout);
}

INSTANTIATE_TEST_SUITE_P(Layouts, BmpRoundTripTest,
                         testing::Combine(testing::ValuesIn(LayoutCases()),
                                          testing::Values(std::pair{1, 1}, std::pair{5, 3},
                                                          std::pair{33, 2})),
                         [](const auto& info) {
                           const auto& size = std::get<1>(info.param);
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::to_string(size.first) + "x" + std::to_string(size.second);
                         });

TEST(BmpWriteTest, DefaultLayoutFileBytes) {
  const Raster picture = MakeRaster(2, {RgbWord(1, 2, 3), RgbWord(4, 5, 6),  //
                                        RgbWord(7, 8, 9), RgbWord(10, 11, 12)});
  // clang-format off
  const Bytes expected = {
      'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,               // file header
      40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,             // size, sides, planes, depth
      0, 0, 0, 0, 16, 0, 0, 0, 0xC4, 0x0E, 0, 0, 0xC4, 0x0E, 0, 0,  // no compression, data size, dpi
      0, 0, 0, 0, 0, 0, 0, 0,                                       // colours used, important
      9, 8, 7, 12, 11, 10, 0, 0,  // bottom row first, blue green red, padded
      3, 2, 1, 6, 5, 4, 0, 0,
  };
  // clang-format on
  EXPECT_EQ(EncodeBmp(picture, DefaultBmpLayout()), expected);
}

TEST(BmpWriteTest, CoreHeaderIsWrittenAsInfoHeader) {
  FileFields core = Indexed(8, 2, 1, {kRed, kGreen, kBlue}, {2, 0, 0, 0});
  core.header_size = 12;
  const BmpImage read = DecodeBmp(Build(core));
  const Bytes written = EncodeBmp(read.raster, read.layout);
  EXPECT_EQ(Get32(written, 14), 40u);
  const BmpImage again = DecodeBmp(written);
  EXPECT_TRUE(again.raster == read.raster);
  EXPECT_EQ(again.layout.palette, read.layout.palette);
  EXPECT_EQ(again.layout.info_header_size, 40);
}

TEST(BmpWriteTest, RleIsWrittenUncompressedAtItsDepth) {
  for (const std::uint16_t bits : {4, 8}) {
    const Bytes rle =
        bits == 8
            ? Build(Rle(8, 4, 3, {3, 2, 0, 0, 0, 3, 1, 2, 1, 0, 0, 0, 0, 2, 2, 0, 1, 1, 0, 1}))
            : Build(Rle(4, 8, 1, {0, 5, 0x12, 0x01, 0x20, 0, 3, 0x20, 0, 1}));
    const BmpImage read = DecodeBmp(rle);
    const Bytes written = EncodeBmp(read.raster, read.layout);
    EXPECT_EQ(written[28], bits);
    EXPECT_EQ(Get32(written, 30), 0u) << "compression";
    const BmpImage again = DecodeBmp(written);
    EXPECT_TRUE(again.raster == read.raster);
    EXPECT_EQ(again.layout, read.layout);
  }
}

// ---------------------------------------------------------------------------
// Writing colours a layout cannot hold.

struct NearestIndexCase {
  const char* name;
  std::vector<ColorWord> palette;
  std::vector<ColorWord> colours;  // one row
  std::vector<int> indexes;
};

void PrintTo(const NearestIndexCase& c, std::ostream* os) { *os << c.name; }

class BmpNearestIndexTest : public testing::TestWithParam<NearestIndexCase> {};

TEST_P(BmpNearestIndexTest, WritesTheNearestEntry) {
  const NearestIndexCase& c = GetParam();
  BmpLayout layout;
  layout.bits_per_pixel = 8;
  layout.palette = c.palette;
  const int width = static_cast<int>(c.colours.size());
  const Bytes file = EncodeBmp(MakeRaster(width, c.colours), layout);
  const std::uint32_t offset = Get32(file, 10);
  for (int x = 0; x < width; ++x) EXPECT_EQ(file[offset + x], c.indexes[x]) << "pixel " << x;
}

INSTANTIATE_TEST_SUITE_P(
    Palettes, BmpNearestIndexTest,
    testing::Values(
        NearestIndexCase{"Exact", {kBlack, kWhite, kRed}, {kRed, kWhite, kBlack}, {2, 1, 0}},
        NearestIndexCase{"Nearest",
                         {kBlack, kWhite, kRed},
                         {RgbWord(200, 30, 30), RgbWord(100, 100, 100), RgbWord(128, 128, 128)},
                         {2, 0, 1}},
        // Remembered answers must not leak from one colour to the next.
        NearestIndexCase{"Alternating",
                         {kBlack, kWhite, kRed},
                         {RgbWord(250, 1, 1), RgbWord(1, 1, 1), RgbWord(250, 1, 1),
                          RgbWord(240, 240, 240), RgbWord(1, 1, 1)},
                         {2, 0, 2, 1, 0}},
        NearestIndexCase{"TieTakesFirst", {kBlack, RgbWord(2, 0, 0)}, {RgbWord(1, 0, 0)}, {0}},
        NearestIndexCase{"DuplicateTakesFirst", {kRed, kBlack, kRed}, {kRed}, {0}}),
    [](const auto& info) { return std::string(info.param.name); });

struct NearestMaskCase {
  const char* name;
  BmpLayout layout;
  ColorWord colour;
  std::uint32_t word;  // the stored pixel
  ColorWord read_back;
};

void PrintTo(const NearestMaskCase& c, std::ostream* os) { *os << c.name; }

class BmpNearestMaskTest : public testing::TestWithParam<NearestMaskCase> {};

TEST_P(BmpNearestMaskTest, RoundsEachChannel) {
  const NearestMaskCase& c = GetParam();
  const Bytes file = EncodeBmp(MakeRaster(1, {c.colour}), c.layout);
  const std::uint32_t offset = Get32(file, 10);
  const std::uint32_t word = c.layout.bits_per_pixel == 16
                                 ? static_cast<std::uint32_t>(file[offset] | file[offset + 1] << 8)
                                 : Get32(file, offset);
  EXPECT_EQ(word, c.word);
  EXPECT_EQ(DecodeBmp(file).raster.Pixel(0, 0), c.read_back);
}

constexpr ColorWord kOdd = RgbWord(100, 150, 200);

INSTANTIATE_TEST_SUITE_P(
    Masks, BmpNearestMaskTest,
    testing::Values(NearestMaskCase{"Rgb555", Plain(16), kOdd, 0x3258, RgbWord(99, 148, 197)},
                    NearestMaskCase{"Rgb565", MaskLayout(16, 0xF800, 0x07E0, 0x001F, 0, 40), kOdd,
                                    0x64B8, RgbWord(99, 150, 197)},
                    NearestMaskCase{"Rgb231", MaskLayout(16, 0x30, 0x0E, 0x01, 0, 40), kOdd, 0x19,
                                    RgbWord(85, 146, 255)},
                    // Alpha, never read, is written opaque.
                    NearestMaskCase{"Argb4444", MaskLayout(16, 0x0F00, 0x00F0, 0x000F, 0xF000, 56),
                                    kOdd, 0xF69C, RgbWord(102, 153, 204)},
                    NearestMaskCase{"Rgb101010",
                                    MaskLayout(32, 0x3FF00000, 0x000FFC00, 0x3FF, 0, 40), kOdd,
                                    0x19196B22, kOdd},
                    NearestMaskCase{"Rgb32", Plain(32), kOdd, 0x006496C8, kOdd}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Layouts no file can have.

struct BadLayoutCase {
  const char* name;
  std::function<void(BmpLayout&)> change;
};

void PrintTo(const BadLayoutCase& c, std::ostream* os) { *os << c.name; }

class BmpBadLayoutTest : public testing::TestWithParam<BadLayoutCase> {};

TEST_P(BmpBadLayoutTest, IsRefused) {
  BmpLayout layout;
  GetParam().change(layout);
  EXPECT_EQ(EncodeError(Raster(2, 2), layout), kBmpInvalid);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, BmpBadLayoutTest,
    testing::Values(
        BadLayoutCase{"ThreeBits", [](BmpLayout& l) { l.bits_per_pixel = 3; }},
        BadLayoutCase{"NoPalette", [](BmpLayout& l) { l.bits_per_pixel = 8; }},
        BadLayoutCase{"PaletteTooLong",
                      [](BmpLayout& l) {
                        l.bits_per_pixel = 1;
                        l.palette = {kRed, kGreen, kBlue};
                      }},
        BadLayoutCase{"ZeroMask",
                      [](BmpLayout& l) { l = MaskLayout(16, 0, 0x07E0, 0x001F, 0, 40); }},
        BadLayoutCase{"OverlappingMasks",
                      [](BmpLayout& l) { l = MaskLayout(32, 0xFF0000, 0xFFFF, 0xFF, 0, 40); }},
        BadLayoutCase{"HeaderOf64Bytes", [](BmpLayout& l) { l.info_header_size = 64; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BmpBadLayoutTest, EmptyRasterIsRefused) {
  EXPECT_EQ(EncodeError(Raster(), DefaultBmpLayout()), kBmpInvalid);
}

}  // namespace
}  // namespace kestrin

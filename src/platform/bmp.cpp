// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/bmp.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <unordered_map>

#include "platform/errors.h"

namespace kestrin {
namespace {

constexpr std::uint64_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;

// Compression codes of the info header.
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiAlphaBitfields = 6;

// No device has 25,400 dots per inch; a header that claims more is damaged.
constexpr std::int64_t kMaxPixelsPerMetre = 1000000;
// 96 dpi, what a screen picture usually says.
constexpr std::uint32_t kWrittenPixelsPerMetre = 3780;

// The colour space a V4 or V5 header names when nothing else is known.
constexpr std::uint32_t kSrgbTag = 0x73524742;  // "sRGB"
constexpr std::uint32_t kIntentImages = 4;

// Masks a 16- or 32-bit file without bitfields implies.
constexpr std::array<std::uint32_t, 3> kDefault16Masks = {0x7C00, 0x03E0, 0x001F};
constexpr std::array<std::uint32_t, 3> kDefault32Masks = {0xFF0000, 0x00FF00, 0x0000FF};

[[noreturn]] void Invalid() { throw Error(kBmpInvalid); }
[[noreturn]] void EndsEarly() { throw Error(kStreamReadError); }

std::uint32_t Get16(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}
std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::int32_t GetSigned32(const std::uint8_t* p) { return static_cast<std::int32_t>(Get32(p)); }

bool IsInfoHeaderSize(std::uint32_t size) {
  return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

bool IsDepth(int bits) {
  return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// What the file header and the info header say, as read from a file or as
// about to be written to one.
struct BmpHeader {
  std::uint64_t file_size = 0;                  // as the file header gives it
  std::uint64_t offset = 0;                     // where the pixel data starts
  std::uint32_t header_size = kInfoHeaderSize;  // of the info header
  std::int64_t width = 0;
  std::int64_t height = 0;  // rows, whichever way they run
  bool top_down = false;
  int bits = 24;
  std::uint32_t compression = kBiRgb;
  std::uint64_t image_size = 0;  // bytes of pixel data; 0 when not given
  std::uint64_t colours_used = 0;

  bool Core() const { return header_size == kCoreHeaderSize; }
  bool Rle() const { return compression == kBiRle8 || compression == kBiRle4; }
  bool Bitfields() const { return compression == kBiBitfields || compression == kBiAlphaBitfields; }
  // Channel masks the info header has fields for: red, green, blue in a
  // 52-byte header, alpha too in 56 bytes and more.
  std::uint32_t MasksInHeader() const { return header_size >= 56 ? 4 : header_size >= 52 ? 3 : 0; }
  // Channel masks the compression code asks for.
  std::uint32_t MaskCount() const {
    if (!Bitfields()) return 0;
    return compression == kBiAlphaBitfields ? 4 : 3;
  }
  // Bytes of one stored row: whole 32-bit words.
  std::uint64_t RowBytes() const {
    return (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
  }
  // Bytes of all rows uncompressed.
  std::uint64_t RowsBytes() const { return RowBytes() * static_cast<std::uint64_t>(height); }
};

// Red, green, blue and alpha.
using Masks = std::array<std::uint32_t, 4>;

Masks MasksOf(const BmpLayout& layout) {
  return {layout.red_mask, layout.green_mask, layout.blue_mask, layout.alpha_mask};
}

// Colour masks must be present; every mask one run of bits inside the pixel,
// and no bit claimed twice. Alpha may be absent.
bool MasksValid(const BmpLayout& layout) {
  const std::uint64_t limit = layout.bits_per_pixel == 16 ? 0xFFFF : 0xFFFFFFFF;
  const Masks masks = MasksOf(layout);
  std::uint32_t seen = 0;
  for (std::size_t i = 0; i < masks.size(); ++i) {
    const std::uint32_t mask = masks[i];
    if (mask == 0) {
      if (i < 3) return false;
      continue;
    }
    const std::uint64_t run = mask >> std::countr_zero(mask);
    if (mask > limit || (run & (run + 1)) != 0 || (seen & mask) != 0) return false;
    seen |= mask;
  }
  return true;
}

// Settles a layout's channel masks, for reading and writing alike: masks given
// as bitfields must be valid, and a 16- or 32-bit layout without bitfields
// takes the 5-5-5 or 8-8-8 masks its depth implies, with no alpha.
void CheckOrImplyMasks(BmpLayout& layout) {
  const int bits = layout.bits_per_pixel;
  if (layout.bitfields) {
    if (!MasksValid(layout)) Invalid();
  } else if (bits == 16 || bits == 32) {
    const auto& implied = bits == 16 ? kDefault16Masks : kDefault32Masks;
    layout.red_mask = implied[0];
    layout.green_mask = implied[1];
    layout.blue_mask = implied[2];
    layout.alpha_mask = 0;
  }
}

// One colour channel of a 16- or 32-bit pixel.
class Channel {
 public:
  explicit Channel(std::uint32_t mask)
      : mask_(mask), shift_(mask == 0 ? 0 : std::countr_zero(mask)), max_(mask >> shift_) {}

  std::uint8_t ToByte(std::uint32_t pixel) const {
    const std::uint64_t v = (pixel & mask_) >> shift_;
    if (max_ == 255) return static_cast<std::uint8_t>(v);
    return static_cast<std::uint8_t>((v * 255 + max_ / 2) / max_);
  }
  std::uint32_t FromByte(std::uint8_t c) const {
    return static_cast<std::uint32_t>((std::uint64_t{c} * max_ + 127) / 255) << shift_;
  }

 private:
  std::uint32_t mask_;
  int shift_;
  std::uint32_t max_;
};

// The colour channels of a layout's masks.
struct Channels {
  explicit Channels(const BmpLayout& layout)
      : red(layout.red_mask), green(layout.green_mask), blue(layout.blue_mask) {}
  Channel red;
  Channel green;
  Channel blue;
};

// ---------------------------------------------------------------------------
// Reading.

// A palette ready for writing pixels: blue, green, red per entry, and how many
// entries the file really has.
struct PixelPalette {
  std::array<std::array<std::uint8_t, 3>, 256> bgr{};
  unsigned count = 0;

  explicit PixelPalette(const std::vector<ColorWord>& palette)
      : count(static_cast<unsigned>(palette.size())) {
    for (unsigned i = 0; i < count; ++i) {
      bgr[i] = {static_cast<std::uint8_t>(BlueOf(palette[i])),
                static_cast<std::uint8_t>(GreenOf(palette[i])),
                static_cast<std::uint8_t>(RedOf(palette[i]))};
    }
  }
  void Put(unsigned index, std::uint8_t* out) const {
    if (index >= count) Invalid();
    std::memcpy(out, bgr[index].data(), 3);
  }
};

void DecodeIndexedRow(const std::uint8_t* src, int width, int bits, const PixelPalette& palette,
                      std::uint8_t* out) {
  if (bits == 8) {
    for (int x = 0; x < width; ++x, out += 3) palette.Put(src[x], out);
    return;
  }
  const unsigned index_mask = (1u << bits) - 1;
  const int per_byte = 8 / bits;
  for (int x = 0; x < width; ++x, out += 3) {
    const int shift = 8 - bits * (x % per_byte + 1);
    palette.Put((src[x / per_byte] >> shift) & index_mask, out);
  }
}

void DecodeMaskedRow(const std::uint8_t* src, int width, int bits, const Channels& channels,
                     std::uint8_t* out) {
  for (int x = 0; x < width; ++x, out += 3) {
    std::uint32_t pixel;
    if (bits == 16) {
      pixel = Get16(src);
      src += 2;
    } else {
      pixel = Get32(src);
      src += 4;
    }
    out[0] = channels.blue.ToByte(pixel);
    out[1] = channels.green.ToByte(pixel);
    out[2] = channels.red.ToByte(pixel);
  }
}

// Runs of RLE8 or RLE4 data, rows from the bottom. A run or literal run that
// passes the end of its row is cut there (GIMP and ImageMagick let runs reach
// into the row padding for odd widths); a run, a literal run or a move that
// reaches past the last row ends the picture, as an end marker would. Pixels
// never reached keep what the raster was filled with.
void DecodeRle(const std::uint8_t* p, const std::uint8_t* end, int bits,
               const PixelPalette& palette, Raster& raster) {
  const int width = raster.Width();
  const int height = raster.Height();
  int x = 0;
  int y = 0;
  // Puts the pixels of a run at the current place, cut at the row end.
  auto put = [&](int count, auto index_of) {
    const int shown = std::min(count, width - x);
    std::uint8_t* out = raster.Row(height - 1 - y) + 3 * x;
    for (int i = 0; i < shown; ++i, out += 3) palette.Put(static_cast<unsigned>(index_of(i)), out);
    x += shown;
  };
  for (;;) {
    if (end - p < 2) EndsEarly();
    const int count = p[0];
    const int value = p[1];
    p += 2;
    if (count > 0) {
      if (y >= height) return;
      put(count,
          [&](int i) { return bits == 8 ? value : (i % 2 == 0 ? value >> 4 : value & 0x0F); });
      continue;
    }
    switch (value) {
      case 0:  // end of row
        x = 0;
        ++y;
        break;
      case 1:  // end of picture
        return;
      case 2:  // move right and up
        if (end - p < 2) EndsEarly();
        x = std::min(x + p[0], width);
        y += p[1];
        p += 2;
        if (y >= height) return;
        break;
      default: {  // literal pixels, padded to a 16-bit boundary
        const int bytes = bits == 8 ? value : (value + 1) / 2;
        const int padded = (bytes + 1) & ~1;
        if (y >= height) return;
        if (end - p < padded) EndsEarly();
        put(value, [&](int i) {
          return bits == 8 ? p[i] : (i % 2 == 0 ? p[i / 2] >> 4 : p[i / 2] & 0x0F);
        });
        p += padded;
        break;
      }
    }
  }
}

// The 14-byte file header, and the size of the info header that follows it.
BmpHeader ReadFileHeader(std::span<const std::uint8_t> file) {
  const std::uint64_t size = file.size();
  // A file of another kind is refused as such, however short it is.
  if ((size >= 1 && file[0] != 'B') || (size >= 2 && file[1] != 'M')) Invalid();
  if (size > kBmpMaxFileBytes) Invalid();
  if (size < kFileHeaderSize + 4) EndsEarly();
  BmpHeader header;
  header.file_size = Get32(file.data() + 2);
  header.offset = Get32(file.data() + 10);
  header.header_size = Get32(file.data() + 14);
  if (!header.Core() && !IsInfoHeaderSize(header.header_size)) Invalid();
  if (size < kFileHeaderSize + header.header_size) EndsEarly();
  return header;
}

// The picture's size, depth and compression from the 12-byte OS/2 header or
// a Windows info header, whose size `header` already holds.
void ReadInfoHeader(const std::uint8_t* info, BmpHeader& header) {
  std::int64_t height;
  std::uint32_t planes;
  if (header.Core()) {
    header.width = Get16(info + 4);
    height = Get16(info + 6);
    planes = Get16(info + 8);
    header.bits = static_cast<int>(Get16(info + 10));
  } else {
    header.width = GetSigned32(info + 4);
    height = GetSigned32(info + 8);
    planes = Get16(info + 12);
    header.bits = static_cast<int>(Get16(info + 14));
    header.compression = Get32(info + 16);
    header.image_size = Get32(info + 20);
    const std::int64_t x_density = GetSigned32(info + 24);
    const std::int64_t y_density = GetSigned32(info + 28);
    if (x_density < 0 || y_density < 0 || x_density > kMaxPixelsPerMetre ||
        y_density > kMaxPixelsPerMetre) {
      Invalid();
    }
    header.colours_used = Get32(info + 32);
  }
  if (planes != 1 || header.width <= 0 || height == 0) Invalid();
  header.top_down = height < 0;
  header.height = std::abs(height);
}

// Refuses a picture too large to allocate and a depth or compression that
// cannot go together.
void CheckPictureFormat(const BmpHeader& header) {
  const std::int64_t width = header.width;
  const std::int64_t height = header.height;
  if (width > kBmpMaxSide || height > kBmpMaxSide || width * height > kBmpMaxPixels) Invalid();

  const int bits = header.bits;
  const std::uint32_t compression = header.compression;
  if (!IsDepth(bits) || (header.Core() && bits > 8 && bits != 24)) Invalid();
  if (compression == kBiRle8 && bits != 8) Invalid();
  if (compression == kBiRle4 && bits != 4) Invalid();
  if (header.Rle() && header.top_down) Invalid();  // RLE rows always run bottom-up
  if (header.Bitfields() && bits != 16 && bits != 32) Invalid();
  if (!header.Rle() && !header.Bitfields() && compression != kBiRgb) Invalid();
}

// Both headers, checked before anything is allocated.
BmpHeader ReadHeader(std::span<const std::uint8_t> file) {
  BmpHeader header = ReadFileHeader(file);
  ReadInfoHeader(file.data() + kFileHeaderSize, header);
  CheckPictureFormat(header);
  // Only a header that makes sense can say the file is too short.
  if (header.file_size > file.size()) EndsEarly();
  return header;
}

// The channel masks of a 16- or 32-bit file into `layout`: given under
// bitfields, implied by the depth otherwise. Returns where the bytes after
// the headers and masks start.
std::uint64_t ReadMasks(std::span<const std::uint8_t> file, const BmpHeader& header,
                        BmpLayout& layout) {
  std::uint64_t cursor = kFileHeaderSize + header.header_size;
  if (header.Bitfields()) {
    // Longer headers hold the masks themselves; a 40-byte one is followed by
    // them, and so is a 52-byte one by the alpha mask it lacks.
    Masks masks{};
    const std::uint8_t* info = file.data() + kFileHeaderSize;
    const std::uint32_t in_header = header.MasksInHeader();
    for (std::uint32_t i = 0; i < in_header; ++i) masks[i] = Get32(info + 40 + 4 * i);
    for (std::uint32_t i = in_header; i < header.MaskCount(); ++i, cursor += 4) {
      if (cursor + 4 > file.size()) EndsEarly();
      masks[i] = Get32(file.data() + cursor);
    }
    layout.bitfields = true;
    layout.red_mask = masks[0];
    layout.green_mask = masks[1];
    layout.blue_mask = masks[2];
    layout.alpha_mask = masks[3];
  }
  CheckOrImplyMasks(layout);
  return cursor;
}

// The palette of a file of 8 bits or fewer, which starts at `cursor`. The
// OS/2 header has no count: its palette fills the room before the pixels, as
// does a zero count. Entries beyond the depth go unused.
std::vector<ColorWord> ReadPalette(std::span<const std::uint8_t> file, const BmpHeader& header,
                                   std::uint64_t cursor) {
  const std::uint64_t entry_size = header.Core() ? 3 : 4;
  const std::uint64_t full = std::uint64_t{1} << header.bits;
  const std::uint64_t room = (header.offset - cursor) / entry_size;
  std::uint64_t count;
  if (header.Core() || header.colours_used == 0) {
    count = std::min(full, room);
  } else {
    if (header.colours_used > room) Invalid();
    count = std::min(full, header.colours_used);
  }
  if (count == 0) Invalid();
  if (cursor + count * entry_size > file.size()) EndsEarly();
  std::vector<ColorWord> palette(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint8_t* p = file.data() + cursor + i * entry_size;
    palette[i] = RgbWord(p[2], p[1], p[0]);
  }
  return palette;
}

// Throws unless the file holds all the pixel data its header promises.
void CheckPixelDataPresent(const BmpHeader& header, std::uint64_t size) {
  if (header.image_size != 0 && header.offset + header.image_size > size) EndsEarly();
  if (!header.Rle() && header.offset + header.RowsBytes() > size) EndsEarly();
  if (header.offset > size) EndsEarly();
}

// How to turn a stored row of uncompressed pixels into blue, green, red.
class RowDecoder {
 public:
  RowDecoder(const BmpHeader& header, const BmpLayout& layout)
      : bits_(header.bits),
        palette_(layout.palette),
        channels_(layout),
        plain32_(bits_ == 32 && layout.red_mask == kDefault32Masks[0] &&
                 layout.green_mask == kDefault32Masks[1] &&
                 layout.blue_mask == kDefault32Masks[2]) {}

  void Decode(const std::uint8_t* src, int width, std::uint8_t* out) const {
    if (bits_ == 24) {
      std::memcpy(out, src, static_cast<std::size_t>(width) * 3);
    } else if (plain32_) {
      for (int x = 0; x < width; ++x, src += 4, out += 3) std::memcpy(out, src, 3);
    } else if (bits_ >= 16) {
      DecodeMaskedRow(src, width, bits_, channels_, out);
    } else {
      DecodeIndexedRow(src, width, bits_, palette_, out);
    }
  }

 private:
  int bits_;
  PixelPalette palette_;
  Channels channels_;
  bool plain32_;
};

// Uncompressed rows of any depth into the raster, in the file's row order.
void DecodeRows(const std::uint8_t* pixels, const BmpHeader& header, const BmpLayout& layout,
                Raster& raster) {
  const int h = raster.Height();
  const std::uint64_t row_bytes = header.RowBytes();
  const RowDecoder decoder(header, layout);
  for (int row = 0; row < h; ++row) {
    decoder.Decode(pixels + row_bytes * static_cast<std::uint64_t>(row), raster.Width(),
                   raster.Row(header.top_down ? row : h - 1 - row));
  }
}

// RLE data into the raster, which first takes colour 0 of the palette where
// the runs leave pixels undefined. The data ends where the header's image
// size says, or with the file.
void DecodeRleData(std::span<const std::uint8_t> file, const BmpHeader& header,
                   const BmpLayout& layout, Raster& raster) {
  for (int y = 0; y < raster.Height(); ++y)
    raster.FillSpan(y, 0, raster.Width(), layout.palette[0]);
  const std::uint8_t* begin = file.data() + header.offset;
  const std::uint8_t* end =
      header.image_size != 0 ? begin + header.image_size : file.data() + file.size();
  DecodeRle(begin, end, header.bits, PixelPalette(layout.palette), raster);
}

// ---------------------------------------------------------------------------
// Writing.

// Finds the palette entry nearest to a colour, remembering answers: a frame
// has few colours and most are in the palette already.
class NearestIndex {
 public:
  explicit NearestIndex(const std::vector<ColorWord>& palette) : palette_(palette) {
    for (std::size_t i = palette.size(); i-- > 0;) known_[palette[i]] = static_cast<int>(i);
  }

  int Find(ColorWord colour) {
    if (colour == last_colour_ && last_index_ >= 0) return last_index_;
    auto [it, added] = known_.try_emplace(colour, 0);
    if (added) it->second = Search(colour);
    last_colour_ = colour;
    last_index_ = it->second;
    return last_index_;
  }

 private:
  int Search(ColorWord colour) const {
    int best = 0;
    int best_distance = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < palette_.size(); ++i) {
      const int dr = RedOf(colour) - RedOf(palette_[i]);
      const int dg = GreenOf(colour) - GreenOf(palette_[i]);
      const int db = BlueOf(colour) - BlueOf(palette_[i]);
      const int distance = dr * dr + dg * dg + db * db;
      if (distance < best_distance) {
        best_distance = distance;
        best = static_cast<int>(i);
      }
    }
    return best;
  }

  const std::vector<ColorWord>& palette_;
  std::unordered_map<ColorWord, int> known_;
  ColorWord last_colour_ = 0;
  int last_index_ = -1;
};

class Writer {
 public:
  explicit Writer(std::size_t size) { bytes_.reserve(size); }
  void Put8(std::uint32_t v) { bytes_.push_back(static_cast<std::uint8_t>(v)); }
  void Put16(std::uint32_t v) {
    Put8(v);
    Put8(v >> 8);
  }
  void Put32(std::uint32_t v) {
    Put16(v);
    Put16(v >> 16);
  }
  void Zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }
  void Append(const std::uint8_t* p, std::size_t n) { bytes_.insert(bytes_.end(), p, p + n); }
  // Room for n more bytes, zeroed, to be filled in place.
  std::uint8_t* Extend(std::size_t n) {
    const std::size_t at = bytes_.size();
    bytes_.resize(at + n);
    return bytes_.data() + at;
  }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// The layout a raster is written in: checked, and with the masks its depth
// implies where it has no bitfields (which only 16 and 32 bits can have).
BmpLayout LayoutToWrite(const BmpLayout& layout) {
  const int bits = layout.bits_per_pixel;
  if (!IsDepth(bits)) Invalid();
  if (bits <= 8 && (layout.palette.empty() || layout.palette.size() > (std::size_t{1} << bits))) {
    Invalid();
  }
  BmpLayout written = layout;
  written.bitfields = (bits == 16 || bits == 32) && layout.bitfields;
  CheckOrImplyMasks(written);
  return written;
}

// The headers of a raster written in a checked layout. A 12-byte header is
// written as a 40-byte one.
BmpHeader HeaderToWrite(const Raster& raster, const BmpLayout& layout) {
  BmpHeader header;
  header.header_size = layout.info_header_size == static_cast<int>(kCoreHeaderSize)
                           ? kInfoHeaderSize
                           : static_cast<std::uint32_t>(layout.info_header_size);
  if (!IsInfoHeaderSize(header.header_size)) Invalid();
  header.width = raster.Width();
  header.height = raster.Height();
  header.top_down = layout.top_down;
  header.bits = layout.bits_per_pixel;
  if (layout.bitfields) {
    // An alpha mask the header has no field for goes after it, under its own
    // compression code.
    const bool alpha_outside = layout.alpha_mask != 0 && header.header_size < 56;
    header.compression = alpha_outside ? kBiAlphaBitfields : kBiBitfields;
  }
  header.colours_used = header.bits <= 8 ? layout.palette.size() : 0;
  const std::uint32_t trailing_masks =
      header.MaskCount() - std::min(header.MasksInHeader(), header.MaskCount());
  header.offset =
      kFileHeaderSize + header.header_size + 4 * trailing_masks + 4 * header.colours_used;
  header.image_size = header.RowsBytes();
  header.file_size = header.offset + header.image_size;
  if (header.file_size > std::numeric_limits<std::uint32_t>::max()) Invalid();
  return header;
}

// Both headers, the masks that do not fit in the info header and the palette.
void WriteHeaders(const BmpHeader& header, const BmpLayout& layout, Writer& out) {
  out.Put8('B');
  out.Put8('M');
  out.Put32(static_cast<std::uint32_t>(header.file_size));
  out.Put32(0);
  out.Put32(static_cast<std::uint32_t>(header.offset));

  const auto height = static_cast<std::int32_t>(header.height);
  out.Put32(header.header_size);
  out.Put32(static_cast<std::uint32_t>(header.width));
  out.Put32(static_cast<std::uint32_t>(header.top_down ? -height : height));
  out.Put16(1);
  out.Put16(static_cast<std::uint32_t>(header.bits));
  out.Put32(header.compression);
  out.Put32(static_cast<std::uint32_t>(header.image_size));
  out.Put32(kWrittenPixelsPerMetre);
  out.Put32(kWrittenPixelsPerMetre);
  out.Put32(static_cast<std::uint32_t>(header.colours_used));
  out.Put32(0);
  const Masks masks = layout.bitfields ? MasksOf(layout) : Masks{};
  const std::uint32_t in_header = header.MasksInHeader();
  for (std::uint32_t i = 0; i < in_header; ++i) out.Put32(masks[i]);
  if (header.header_size >= 108) {
    out.Put32(kSrgbTag);
    out.Zeros(36 + 12);  // end points and gamma, unused for sRGB
  }
  if (header.header_size >= 124) {
    out.Put32(kIntentImages);
    out.Zeros(12);  // no profile; reserved
  }
  for (std::uint32_t i = std::min(in_header, header.MaskCount()); i < header.MaskCount(); ++i) {
    out.Put32(masks[i]);
  }
  for (std::uint64_t i = 0; i < header.colours_used; ++i) {
    const ColorWord c = layout.palette[i];
    out.Put8(static_cast<std::uint32_t>(BlueOf(c)));
    out.Put8(static_cast<std::uint32_t>(GreenOf(c)));
    out.Put8(static_cast<std::uint32_t>(RedOf(c)));
    out.Put8(0);
  }
}

void EncodeIndexedRow(const std::uint8_t* src, int width, int bits, NearestIndex& nearest,
                      std::uint8_t* out) {
  const int per_byte = 8 / bits;
  for (int x = 0; x < width; ++x, src += 3) {
    const int index = nearest.Find(RgbWord(src[2], src[1], src[0]));
    const int shift = 8 - bits * (x % per_byte + 1);
    out[x / per_byte] |= static_cast<std::uint8_t>(index << shift);
  }
}

// Alpha, which nothing here reads, is written opaque.
void EncodeMaskedRow(const std::uint8_t* src, int width, int bits, const Channels& channels,
                     std::uint32_t alpha_mask, std::uint8_t* out) {
  const int pixel_bytes = bits / 8;
  for (int x = 0; x < width; ++x, src += 3) {
    const std::uint32_t pixel = channels.red.FromByte(src[2]) | channels.green.FromByte(src[1]) |
                                channels.blue.FromByte(src[0]) | alpha_mask;
    for (int i = 0; i < pixel_bytes; ++i) {
      out[x * pixel_bytes + i] = static_cast<std::uint8_t>(pixel >> (8 * i));
    }
  }
}

// The raster's rows in the file's order, at the layout's depth.
void WriteRows(const Raster& raster, const BmpHeader& header, const BmpLayout& layout,
               Writer& out) {
  const int width = raster.Width();
  const int height = raster.Height();
  const int bits = header.bits;
  const std::uint64_t row_bytes = header.RowBytes();
  const Channels channels(layout);
  NearestIndex nearest(layout.palette);
  for (int row = 0; row < height; ++row) {
    const std::uint8_t* src = raster.Row(layout.top_down ? row : height - 1 - row);
    if (bits == 24) {
      // The raster's rows are padded exactly as the file's.
      out.Append(src, row_bytes);
    } else if (bits <= 8) {
      EncodeIndexedRow(src, width, bits, nearest, out.Extend(row_bytes));
    } else {
      EncodeMaskedRow(src, width, bits, channels, layout.alpha_mask, out.Extend(row_bytes));
    }
  }
}

// A file's headers, layout and palette, checked, with all the pixel data
// its header promises present.
struct PreparedBmp {
  BmpHeader header;
  BmpLayout layout;
};

PreparedBmp PrepareBmp(std::span<const std::uint8_t> file) {
  PreparedBmp prepared{ReadHeader(file), {}};
  const BmpHeader& header = prepared.header;
  BmpLayout& layout = prepared.layout;
  layout.bits_per_pixel = header.bits;
  layout.top_down = header.top_down;
  layout.info_header_size = static_cast<int>(header.header_size);
  const std::uint64_t cursor = ReadMasks(file, header, layout);
  if (header.offset < cursor) Invalid();
  if (header.bits <= 8) layout.palette = ReadPalette(file, header, cursor);
  CheckPixelDataPresent(header, file.size());
  return prepared;
}

}  // namespace

BmpSize ReadBmpSize(std::span<const std::uint8_t> head) {
  BmpHeader header = ReadFileHeader(head);
  ReadInfoHeader(head.data() + kFileHeaderSize, header);
  CheckPictureFormat(header);
  return BmpSize{static_cast<int>(header.width), static_cast<int>(header.height)};
}

BmpImage DecodeBmp(std::span<const std::uint8_t> file) {
  BmpImage image;
  image.layout = DecodeBmpInto(file, image.raster);
  return image;
}

BmpLayout DecodeBmpInto(std::span<const std::uint8_t> file, Raster& raster) {
  PreparedBmp prepared = PrepareBmp(file);
  const BmpHeader& header = prepared.header;
  BmpLayout layout = std::move(prepared.layout);
  raster.Reshape(static_cast<int>(header.width), static_cast<int>(header.height));
  if (header.Rle()) {
    DecodeRleData(file, header, layout, raster);
  } else {
    DecodeRows(file.data() + header.offset, header, layout, raster);
  }
  return layout;
}

BmpSize VisitBmpRows(std::span<const std::uint8_t> file, const BmpRowVisitor& visit) {
  const PreparedBmp prepared = PrepareBmp(file);
  const BmpHeader& header = prepared.header;
  const int w = static_cast<int>(header.width);
  const int h = static_cast<int>(header.height);
  if (header.Rle()) {
    // Runs cannot be read from the bottom up a row at a time.
    const Raster raster = DecodeBmp(file).raster;
    for (int y = 0; y < h; ++y) visit(y, raster.Row(y));
    return BmpSize{w, h};
  }
  const RowDecoder decoder(header, prepared.layout);
  std::vector<std::uint8_t> row(header.bits == 24 ? 0 : static_cast<std::size_t>(w) * 3);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* src =
        file.data() + header.offset +
        header.RowBytes() * static_cast<std::uint64_t>(header.top_down ? y : h - 1 - y);
    if (header.bits == 24) {
      visit(y, src);  // already blue, green, red
    } else {
      decoder.Decode(src, w, row.data());
      visit(y, row.data());
    }
  }
  return BmpSize{w, h};
}

std::vector<std::uint8_t> EncodeBmp(const Raster& raster, const BmpLayout& layout) {
  if (raster.Empty()) Invalid();
  const BmpLayout written = LayoutToWrite(layout);
  const BmpHeader header = HeaderToWrite(raster, written);
  Writer out(header.file_size);
  WriteHeaders(header, written, out);
  WriteRows(raster, header, written, out);
  return out.Take();
}

}  // namespace kestrin

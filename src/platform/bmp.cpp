// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/bmp.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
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

// Bytes of one stored row: whole 32-bit words.
std::uint64_t RowBytes(std::uint64_t width, int bits) { return (width * bits + 31) / 32 * 4; }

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

// Colour masks must be present; every mask one run of bits inside the pixel,
// and no bit claimed twice. Alpha may be absent.
bool MasksValid(const BmpLayout& layout) {
  const std::uint64_t limit = layout.bits_per_pixel == 16 ? 0xFFFF : 0xFFFFFFFF;
  const std::array<std::uint32_t, 4> masks = {layout.red_mask, layout.green_mask, layout.blue_mask,
                                              layout.alpha_mask};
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

void DecodeMaskedRow(const std::uint8_t* src, int width, int bits, const Channel& red,
                     const Channel& green, const Channel& blue, std::uint8_t* out) {
  for (int x = 0; x < width; ++x, out += 3) {
    std::uint32_t pixel;
    if (bits == 16) {
      pixel = Get16(src);
      src += 2;
    } else {
      pixel = Get32(src);
      src += 4;
    }
    out[0] = blue.ToByte(pixel);
    out[1] = green.ToByte(pixel);
    out[2] = red.ToByte(pixel);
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

}  // namespace

BmpImage DecodeBmp(const std::vector<std::uint8_t>& bytes) {
  const std::uint8_t* data = bytes.data();
  const std::uint64_t size = bytes.size();
  // A file of another kind is refused as such, however short it is.
  if ((size >= 1 && data[0] != 'B') || (size >= 2 && data[1] != 'M')) Invalid();
  if (size > kBmpMaxFileBytes) Invalid();
  if (size < kFileHeaderSize + 4) EndsEarly();
  const std::uint32_t file_size = Get32(data + 2);
  const std::uint64_t offset = Get32(data + 10);
  const std::uint32_t header_size = Get32(data + 14);
  if (header_size != kCoreHeaderSize && !IsInfoHeaderSize(header_size)) Invalid();
  if (size < kFileHeaderSize + header_size) EndsEarly();

  const std::uint8_t* header = data + kFileHeaderSize;
  const bool core = header_size == kCoreHeaderSize;
  std::int64_t width;
  std::int64_t height;
  std::uint32_t planes;
  int bits;
  std::uint32_t compression = kBiRgb;
  std::uint32_t image_size = 0;
  std::uint32_t colours_used = 0;
  if (core) {
    width = Get16(header + 4);
    height = Get16(header + 6);
    planes = Get16(header + 8);
    bits = static_cast<int>(Get16(header + 10));
  } else {
    width = GetSigned32(header + 4);
    height = GetSigned32(header + 8);
    planes = Get16(header + 12);
    bits = static_cast<int>(Get16(header + 14));
    compression = Get32(header + 16);
    image_size = Get32(header + 20);
    const std::int64_t x_density = GetSigned32(header + 24);
    const std::int64_t y_density = GetSigned32(header + 28);
    if (x_density < 0 || y_density < 0 || x_density > kMaxPixelsPerMetre ||
        y_density > kMaxPixelsPerMetre) {
      Invalid();
    }
    colours_used = Get32(header + 32);
  }
  if (planes != 1 || width <= 0 || height == 0) Invalid();
  const bool top_down = height < 0;
  height = std::abs(height);
  // Before anything is allocated.
  if (width > kBmpMaxSide || height > kBmpMaxSide || width * height > kBmpMaxPixels) Invalid();

  if (!IsDepth(bits) || (core && bits > 8 && bits != 24)) Invalid();
  const bool rle = compression == kBiRle8 || compression == kBiRle4;
  const bool bitfields = compression == kBiBitfields || compression == kBiAlphaBitfields;
  if (compression == kBiRle8 && bits != 8) Invalid();
  if (compression == kBiRle4 && bits != 4) Invalid();
  if (rle && top_down) Invalid();  // RLE rows always run bottom-up
  if (bitfields && bits != 16 && bits != 32) Invalid();
  if (!rle && !bitfields && compression != kBiRgb) Invalid();

  // Only a header that makes sense can say the file is too short.
  if (file_size > size) EndsEarly();

  BmpLayout layout;
  layout.bits_per_pixel = bits;
  layout.top_down = top_down;
  layout.info_header_size = static_cast<int>(header_size);
  std::uint64_t cursor = kFileHeaderSize + header_size;

  if (bitfields) {
    // Longer headers hold the masks themselves; a 40-byte one is followed by
    // them, and so is a 52-byte one by the alpha mask it lacks.
    std::array<std::uint32_t, 4> masks{};
    const std::size_t in_header = header_size >= 56 ? 4 : header_size >= 52 ? 3 : 0;
    const std::size_t wanted = compression == kBiAlphaBitfields ? 4 : 3;
    for (std::size_t i = 0; i < in_header; ++i) masks[i] = Get32(header + 40 + 4 * i);
    for (std::size_t i = in_header; i < wanted; ++i, cursor += 4) {
      if (cursor + 4 > size) EndsEarly();
      masks[i] = Get32(data + cursor);
    }
    layout.bitfields = true;
    layout.red_mask = masks[0];
    layout.green_mask = masks[1];
    layout.blue_mask = masks[2];
    layout.alpha_mask = masks[3];
    if (!MasksValid(layout)) Invalid();
  } else if (bits == 16 || bits == 32) {
    const auto& masks = bits == 16 ? kDefault16Masks : kDefault32Masks;
    layout.red_mask = masks[0];
    layout.green_mask = masks[1];
    layout.blue_mask = masks[2];
  }

  if (offset < cursor) Invalid();
  if (bits <= 8) {
    // The OS/2 header has no count: its palette fills the room before the
    // pixels, as does a zero count. Entries beyond the depth go unused.
    const std::uint64_t entry_size = core ? 3 : 4;
    const std::uint64_t full = std::uint64_t{1} << bits;
    const std::uint64_t room = (offset - cursor) / entry_size;
    std::uint64_t count;
    if (core || colours_used == 0) {
      count = std::min(full, room);
    } else {
      if (colours_used > room) Invalid();
      count = std::min<std::uint64_t>(full, colours_used);
    }
    if (count == 0) Invalid();
    if (cursor + count * entry_size > size) EndsEarly();
    layout.palette.resize(count);
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint8_t* p = data + cursor + i * entry_size;
      layout.palette[i] = RgbWord(p[2], p[1], p[0]);
    }
  }

  if (image_size != 0 && offset + image_size > size) EndsEarly();
  const std::uint64_t row_bytes = RowBytes(static_cast<std::uint64_t>(width), bits);
  if (!rle && offset + row_bytes * static_cast<std::uint64_t>(height) > size) EndsEarly();
  if (offset > size) EndsEarly();

  BmpImage image{Raster(static_cast<int>(width), static_cast<int>(height)), std::move(layout)};
  Raster& raster = image.raster;
  const int w = raster.Width();
  const int h = raster.Height();
  const PixelPalette palette(image.layout.palette);

  if (rle) {
    for (int y = 0; y < h; ++y) raster.FillSpan(y, 0, w, image.layout.palette[0]);
    const std::uint8_t* end = image_size != 0 ? data + offset + image_size : data + size;
    DecodeRle(data + offset, end, bits, palette, raster);
    return image;
  }

  const Channel red(image.layout.red_mask);
  const Channel green(image.layout.green_mask);
  const Channel blue(image.layout.blue_mask);
  const bool plain32 = bits == 32 && image.layout.red_mask == kDefault32Masks[0] &&
                       image.layout.green_mask == kDefault32Masks[1] &&
                       image.layout.blue_mask == kDefault32Masks[2];
  for (int row = 0; row < h; ++row) {
    const std::uint8_t* src = data + offset + row_bytes * static_cast<std::uint64_t>(row);
    std::uint8_t* out = raster.Row(top_down ? row : h - 1 - row);
    if (bits == 24) {
      std::memcpy(out, src, static_cast<std::size_t>(w) * 3);
    } else if (plain32) {
      for (int x = 0; x < w; ++x, src += 4, out += 3) std::memcpy(out, src, 3);
    } else if (bits >= 16) {
      DecodeMaskedRow(src, w, bits, red, green, blue, out);
    } else {
      DecodeIndexedRow(src, w, bits, palette, out);
    }
  }
  return image;
}

std::vector<std::uint8_t> EncodeBmp(const Raster& raster, const BmpLayout& layout) {
  if (raster.Empty()) Invalid();
  const int bits = layout.bits_per_pixel;
  if (!IsDepth(bits)) Invalid();
  const std::uint32_t header_size = layout.info_header_size == static_cast<int>(kCoreHeaderSize)
                                        ? kInfoHeaderSize
                                        : static_cast<std::uint32_t>(layout.info_header_size);
  if (!IsInfoHeaderSize(header_size)) Invalid();

  const bool indexed = bits <= 8;
  if (indexed && (layout.palette.empty() || layout.palette.size() > (std::size_t{1} << bits))) {
    Invalid();
  }
  BmpLayout masks = layout;
  const bool bitfields = (bits == 16 || bits == 32) && layout.bitfields;
  if (bitfields) {
    if (!MasksValid(masks)) Invalid();
  } else if (bits == 16 || bits == 32) {
    const auto& implied = bits == 16 ? kDefault16Masks : kDefault32Masks;
    masks.red_mask = implied[0];
    masks.green_mask = implied[1];
    masks.blue_mask = implied[2];
    masks.alpha_mask = 0;
  }

  // An alpha mask the header has no field for goes after it, under its own
  // compression code.
  std::uint32_t compression = kBiRgb;
  std::uint32_t first_trailing_mask = 0;
  std::uint32_t mask_count = 0;
  if (bitfields) {
    const bool alpha_outside = masks.alpha_mask != 0 && header_size < 56;
    compression = alpha_outside ? kBiAlphaBitfields : kBiBitfields;
    mask_count = alpha_outside ? 4 : 3;
    const std::uint32_t in_header = header_size >= 56 ? 4 : header_size >= 52 ? 3 : 0;
    first_trailing_mask = std::min(in_header, mask_count);
  }
  const std::uint32_t trailing_masks = mask_count - first_trailing_mask;
  const std::uint64_t palette_entries = indexed ? layout.palette.size() : 0;
  const std::uint64_t offset =
      kFileHeaderSize + header_size + 4 * trailing_masks + 4 * palette_entries;
  const int width = raster.Width();
  const int height = raster.Height();
  const std::uint64_t row_bytes = RowBytes(static_cast<std::uint64_t>(width), bits);
  const std::uint64_t image_size = row_bytes * static_cast<std::uint64_t>(height);
  if (offset + image_size > std::numeric_limits<std::uint32_t>::max()) Invalid();

  Writer out(offset + image_size);
  out.Put8('B');
  out.Put8('M');
  out.Put32(static_cast<std::uint32_t>(offset + image_size));
  out.Put32(0);
  out.Put32(static_cast<std::uint32_t>(offset));

  out.Put32(header_size);
  out.Put32(static_cast<std::uint32_t>(width));
  out.Put32(static_cast<std::uint32_t>(layout.top_down ? -height : height));
  out.Put16(1);
  out.Put16(static_cast<std::uint32_t>(bits));
  out.Put32(compression);
  out.Put32(static_cast<std::uint32_t>(image_size));
  out.Put32(kWrittenPixelsPerMetre);
  out.Put32(kWrittenPixelsPerMetre);
  out.Put32(static_cast<std::uint32_t>(palette_entries));
  out.Put32(0);
  const std::array<std::uint32_t, 4> mask_words = {
      bitfields ? masks.red_mask : 0, bitfields ? masks.green_mask : 0,
      bitfields ? masks.blue_mask : 0, bitfields ? masks.alpha_mask : 0};
  if (header_size >= 52) {
    for (std::size_t i = 0; i < (header_size >= 56 ? 4u : 3u); ++i) out.Put32(mask_words[i]);
  }
  if (header_size >= 108) {
    out.Put32(kSrgbTag);
    out.Zeros(36 + 12);  // end points and gamma, unused for sRGB
  }
  if (header_size >= 124) {
    out.Put32(kIntentImages);
    out.Zeros(12);  // no profile; reserved
  }
  for (std::uint32_t i = first_trailing_mask; i < mask_count; ++i) out.Put32(mask_words[i]);
  for (std::uint64_t i = 0; i < palette_entries; ++i) {
    const ColorWord c = layout.palette[i];
    out.Put8(static_cast<std::uint32_t>(BlueOf(c)));
    out.Put8(static_cast<std::uint32_t>(GreenOf(c)));
    out.Put8(static_cast<std::uint32_t>(RedOf(c)));
    out.Put8(0);
  }

  const Channel red(masks.red_mask);
  const Channel green(masks.green_mask);
  const Channel blue(masks.blue_mask);
  NearestIndex nearest(layout.palette);
  for (int row = 0; row < height; ++row) {
    const std::uint8_t* src = raster.Row(layout.top_down ? row : height - 1 - row);
    if (bits == 24) {
      // The raster's rows are padded exactly as the file's.
      out.Append(src, row_bytes);
      continue;
    }
    std::uint8_t* dst = out.Extend(row_bytes);
    for (int x = 0; x < width; ++x, src += 3) {
      if (indexed) {
        const int index = nearest.Find(RgbWord(src[2], src[1], src[0]));
        const int per_byte = 8 / bits;
        const int shift = 8 - bits * (x % per_byte + 1);
        dst[x / per_byte] |= static_cast<std::uint8_t>(index << shift);
        continue;
      }
      // Alpha, which nothing here reads, is written opaque.
      const std::uint32_t pixel =
          red.FromByte(src[2]) | green.FromByte(src[1]) | blue.FromByte(src[0]) | masks.alpha_mask;
      const int pixel_bytes = bits / 8;
      for (int i = 0; i < pixel_bytes; ++i) {
        dst[x * pixel_bytes + i] = static_cast<std::uint8_t>(pixel >> (8 * i));
      }
    }
  }
  return out.Take();
}

}  // namespace kestrin

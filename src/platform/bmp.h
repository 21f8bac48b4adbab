// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing Windows BMP pictures. A picture read from a file keeps
// the layout it came in (bit depth, palette, masks, row order), so that saving
// it again writes the same kind of file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/raster.h"

namespace kestrin {

// How a picture is stored in its file. A 12-byte OS/2 header is remembered as
// read but written back as a 40-byte one (every reader takes that, and it can
// say everything the short one can); RLE files are written back uncompressed
// at the same depth with the same palette.
struct BmpLayout {
  int bits_per_pixel = 24;         // 1, 2, 4, 8, 16, 24 or 32
  bool top_down = false;           // rows stored top row first
  std::vector<ColorWord> palette;  // for 1, 2, 4 and 8 bits
  // Channel masks for 16 and 32 bits (0 when the format has none). Without
  // bitfields they hold the implied 5-5-5 or 8-8-8 masks and alpha is 0.
  std::uint32_t red_mask = 0, green_mask = 0, blue_mask = 0, alpha_mask = 0;
  bool bitfields = false;     // masks were given explicitly in the file
  int info_header_size = 40;  // 12, 40, 52, 56, 108 or 124 as read
  bool operator==(const BmpLayout&) const = default;
};

struct BmpImage {
  Raster raster;
  BmpLayout layout;
};

// The two complaints a bad file gets: content that is no valid bitmap, and a
// file that ends before the data its header promises.
inline constexpr char kBmpInvalid[] = "ビットマップイメージが不正です";
inline constexpr char kStreamReadError[] = "ストリームからの読み込みエラー";

// Largest picture accepted, in pixels per side and in total; far above a
// 640 x 480 frame but small enough that a hostile header cannot make us
// allocate gigabytes.
constexpr int kBmpMaxSide = 16384;
constexpr long long kBmpMaxPixels = 64LL * 1024 * 1024;
// Largest file accepted: the largest picture at 32 bits, with room for the
// longest headers, a full palette and a gap before the pixels. A longer file
// is refused before it is read.
constexpr std::uint64_t kBmpMaxFileBytes = kBmpMaxPixels * 4 + 64 * 1024;

// Decodes a whole file's bytes. Throws Error with kBmpInvalid for content that
// is no valid bitmap and kStreamReadError for data that ends early. Pixels an
// RLE file leaves undefined take colour 0 of its palette. An RLE run that
// reaches past the end of its row is cut at the row end, as the programs
// that write such runs for odd widths mean it; a run or move that reaches
// past the last row ends the picture there.
BmpImage DecodeBmp(std::span<const std::uint8_t> file);

// The same into `raster`, in the storage it has when that is large enough
// (a reader of many frames allocates once); returns the layout.
BmpLayout DecodeBmpInto(std::span<const std::uint8_t> bytes, Raster& raster);

// A picture's size as its headers declare it.
struct BmpSize {
  int width = 0;
  int height = 0;
};

// Calls `visit` for each row of the picture from the top, with the row's
// width x 3 bytes of blue, green and red, checked as DecodeBmp checks. A
// 24-bit row is passed straight from `file`, other depths are decoded one
// row at a time, so a reader that only summarises the picture (a
// thumbnail) never holds a copy of it; an RLE picture is decoded whole
// first. The row is valid only during the call. Returns the size; throws
// as DecodeBmp.
using BmpRowVisitor = std::function<void(int y, const std::uint8_t* row)>;
BmpSize VisitBmpRows(std::span<const std::uint8_t> file, const BmpRowVisitor& visit);

// The file's first bytes that hold both headers, however long the info
// header is.
inline constexpr std::size_t kBmpHeadBytes = 14 + 124;

// The size the headers at the start of a file declare, without reading or
// allocating the pixels: a reader can refuse a picture larger than it wants
// before decoding it. `head` is the file's first bytes (kBmpHeadBytes, or
// the whole file when it is shorter). Throws Error as DecodeBmp does for
// headers no valid bitmap has, and kStreamReadError when `head` ends inside
// them.
BmpSize ReadBmpSize(std::span<const std::uint8_t> head);

// Encodes a raster in the given layout. Colours the layout cannot hold are
// written as the nearest colour it can. Throws Error with kBmpInvalid for an
// empty raster or a layout no file can have.
std::vector<std::uint8_t> EncodeBmp(const Raster& raster, const BmpLayout& layout);

// The layout of a picture the program made: uncompressed 24-bit, bottom-up,
// 14-byte file header and 40-byte info header.
inline BmpLayout DefaultBmpLayout() { return BmpLayout{}; }

}  // namespace kestrin

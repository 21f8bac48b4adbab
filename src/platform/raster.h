// SPDX-License-Identifier: GPL-3.0-or-later
// A 24-bit picture of any size, kept in BMP's own byte order (blue, green, red)
// with rows padded to 4 bytes, top row first, so a frame file row is a plain
// copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrin {

// A colour word is 0x00BBGGRR: red in the lowest byte.
using ColorWord = std::uint32_t;

constexpr ColorWord RgbWord(int r, int g, int b) {
  return static_cast<ColorWord>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int RedOf(ColorWord c) { return static_cast<int>(c & 0xFF); }
constexpr int GreenOf(ColorWord c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int BlueOf(ColorWord c) { return static_cast<int>((c >> 16) & 0xFF); }

// 0xRRGGBB (the layers' and the screen's order, and a row's BGR bytes read
// as a little-endian word) as a colour word, and back.
constexpr ColorWord WordOf(std::uint32_t rgb) {
  return RgbWord(static_cast<int>(rgb >> 16), static_cast<int>(rgb >> 8), static_cast<int>(rgb));
}
constexpr std::uint32_t RgbOf(ColorWord c) {
  return static_cast<std::uint32_t>(RedOf(c)) << 16 | static_cast<std::uint32_t>(GreenOf(c)) << 8 |
         static_cast<std::uint32_t>(BlueOf(c));
}

class Raster {
 public:
  Raster() = default;
  Raster(int width, int height)
      : width_(width > 0 ? width : 0),
        height_(height > 0 ? height : 0),
        stride_(StrideFor(width_)),
        bytes_(static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height_), 0) {}

  // Makes the raster width x height and black, in the storage it has when
  // that is large enough: a reader of many frames of one size allocates once.
  void Reshape(int width, int height) {
    width_ = width > 0 ? width : 0;
    height_ = height > 0 ? height : 0;
    stride_ = StrideFor(width_);
    bytes_.assign(static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height_), 0);
  }

  static int StrideFor(int width) { return (width * 3 + 3) & ~3; }

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Stride() const { return stride_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  bool Contains(long long x, long long y) const {
    return x >= 0 && y >= 0 && x < width_ && y < height_;
  }

  std::uint8_t* Row(int y) { return bytes_.data() + static_cast<std::size_t>(y) * stride_; }
  const std::uint8_t* Row(int y) const {
    return bytes_.data() + static_cast<std::size_t>(y) * stride_;
  }
  std::uint8_t* Data() { return bytes_.data(); }
  const std::uint8_t* Data() const { return bytes_.data(); }
  std::size_t ByteSize() const { return bytes_.size(); }

  // Unchecked: callers clip first.
  ColorWord Pixel(int x, int y) const {
    const std::uint8_t* p = Row(y) + 3 * x;
    return RgbWord(p[2], p[1], p[0]);
  }
  void SetPixel(int x, int y, ColorWord c) {
    std::uint8_t* p = Row(y) + 3 * x;
    p[0] = static_cast<std::uint8_t>(BlueOf(c));
    p[1] = static_cast<std::uint8_t>(GreenOf(c));
    p[2] = static_cast<std::uint8_t>(RedOf(c));
  }
  // Paints columns [x1, x2) of row y; unchecked.
  void FillSpan(int y, int x1, int x2, ColorWord c) {
    std::uint8_t* p = Row(y) + 3 * x1;
    const auto b = static_cast<std::uint8_t>(BlueOf(c));
    const auto g = static_cast<std::uint8_t>(GreenOf(c));
    const auto r = static_cast<std::uint8_t>(RedOf(c));
    for (int x = x1; x < x2; ++x, p += 3) {
      p[0] = b;
      p[1] = g;
      p[2] = r;
    }
  }

  bool operator==(const Raster& o) const {
    return width_ == o.width_ && height_ == o.height_ && bytes_ == o.bytes_;
  }

 private:
  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace kestrin

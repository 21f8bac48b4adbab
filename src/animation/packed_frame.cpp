// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/packed_frame.h"

#include <cstring>

namespace kestrin::animation {

namespace {

// A run's length is kept in the top 8 bits of its word, so no run is longer than 255 pixels.
constexpr int kLongestRun = 255;

}  // namespace

// Each row is cut into runs of equal pixels, and every run ends at the row's end. A run's word is
// its length shifted up 24 bits, or'd with RgbWord of the BGR bytes taken in reverse order. A row
// of 300 equal pixels gives two runs, of 255 and 45.
PackedFrame::PackedFrame(const Raster& picture)
    : width_(picture.Width()), height_(picture.Height()) {
  for (int y = 0; y < height_; ++y) {
    const std::uint8_t* row = picture.Row(y);
    for (int x = 0; x < width_;) {
      const std::uint8_t* first = row + 3 * x;
      int n = 1;
      while (x + n < width_ && n < kLongestRun && std::memcmp(first + 3 * n, first, 3) == 0) ++n;
      runs_.push_back(static_cast<std::uint32_t>(n) << 24 | RgbWord(first[2], first[1], first[0]));
      x += n;
    }
  }
  runs_.shrink_to_fit();
}

// `into` is replaced only when its size differs, so a raster used again for frames of one size is
// not allocated again. The runs are read in the order the constructor wrote them.
void PackedFrame::UnpackInto(Raster& into) const {
  if (into.Width() != width_ || into.Height() != height_) into = Raster(width_, height_);
  std::size_t run = 0;
  for (int y = 0; y < height_; ++y) {
    // Runs never cross a row end.
    for (int x = 0; x < width_; ++run) {
      const int n = static_cast<int>(runs_[run] >> 24);
      into.FillSpan(y, x, x + n, runs_[run] & 0xFFFFFF);
      x += n;
    }
  }
}

Raster PackedFrame::Unpacked() const {
  Raster picture;
  UnpackInto(picture);
  return picture;
}

}  // namespace kestrin::animation

// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/frame_steps.h"

#include <algorithm>
#include <cstring>

namespace kestrin::animation {

// Each source row fills its first output row by repeating each pixel `scale` times; that row is
// then copied `scale - 1` times. A 2x1 picture at scale 3 becomes 6x3, and any scale of 1 or less
// returns the picture unchanged.
Raster ScaledUp(const Raster& picture, int scale) {
  if (scale <= 1) return picture;
  Raster out(picture.Width() * scale, picture.Height() * scale);
  const auto row_bytes = static_cast<std::size_t>(out.Width()) * 3;
  for (int y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* from = picture.Row(y);
    std::uint8_t* to = out.Row(y * scale);
    for (int x = 0; x < picture.Width(); ++x, from += 3) {
      for (int i = 0; i < scale; ++i, to += 3) std::memcpy(to, from, 3);
    }
    // The other rows of the block are the first one again.
    for (int i = 1; i < scale; ++i)
      std::memcpy(out.Row(y * scale + i), out.Row(y * scale), row_bytes);
  }
  return out;
}

// Only the block both sizes share is copied, row by row: a 100x80 picture fitted to 90x100 copies
// 80 rows of 90 pixels, and the other 20 rows keep what the new raster starts with.
Raster FitToSize(Raster picture, int width, int height) {
  if (picture.Width() == width && picture.Height() == height) return picture;
  Raster fitted(width, height);
  const int rows = std::min(height, picture.Height());
  const auto bytes = static_cast<std::size_t>(std::min(width, picture.Width())) * 3;
  for (int y = 0; y < rows; ++y) std::copy_n(picture.Row(y), bytes, fitted.Row(y));
  return fitted;
}

}  // namespace kestrin::animation

// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/sequence.h"

#include <algorithm>

namespace kestrin::animation {

Raster FitToSize(Raster picture, int width, int height) {
  if (picture.Width() == width && picture.Height() == height) return picture;
  Raster fitted(width, height);
  const int rows = std::min(height, picture.Height());
  const auto bytes = static_cast<std::size_t>(std::min(width, picture.Width())) * 3;
  for (int y = 0; y < rows; ++y) std::copy_n(picture.Row(y), bytes, fitted.Row(y));
  return fitted;
}

}  // namespace kestrin::animation

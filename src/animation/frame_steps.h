// SPDX-License-Identifier: GPL-3.0-or-later
// What is done to a frame on its way out, shared by the light table, the
// player and the exports: the fit of a run's frames to one size, the
// see-through rule (a drawing's background is the colour of its
// bottom-left pixel, as the window's overlay takes it) and the nearest
// neighbour scale that keeps strokes crisp.
#pragma once

#include <cstdint>

#include "platform/raster.h"

namespace kestrin::animation {

// The smallest and largest scale of an export.
inline constexpr int kMinScale = 1;
inline constexpr int kMaxScale = 8;

// Three BGR bytes of a raster as 0xRRGGBB.
inline std::uint32_t ColourAt(const std::uint8_t* bgr) {
  return static_cast<std::uint32_t>(bgr[0]) | static_cast<std::uint32_t>(bgr[1]) << 8 |
         static_cast<std::uint32_t>(bgr[2]) << 16;
}

// The colour that is see-through in `picture`: its bottom-left pixel, as
// 0xRRGGBB (0 for an empty picture).
inline std::uint32_t SeeThroughColour(const Raster& picture) {
  return picture.Empty() ? 0 : ColourAt(picture.Row(picture.Height() - 1));
}

// The picture with each pixel made a `scale` x `scale` block.
Raster ScaledUp(const Raster& picture, int scale);

// A picture on a canvas of the given size (a run shows every frame at its
// first frame's size): drawn at the top left, the rest black, anything
// beyond cut off. Returns the picture itself when it already has that size.
Raster FitToSize(Raster picture, int width, int height);

}  // namespace kestrin::animation

// SPDX-License-Identifier: GPL-3.0-or-later
// The even pen of freehand drawing: a round, solid line through points with
// a radius each, no jitter and no taper, the same however far apart the
// points lie. Live drawing and the replay paint through the same object, so
// a replayed stroke has exactly the pixels the drawn one had.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/canvas.h"

namespace kestrin {

// Points and radii are kept in sixteenths of a pixel; the point (0, 0) is
// the centre of the top-left pixel.
inline constexpr int kPenSubpixel = 16;
// The thinnest radius drawn: half a pixel, so a line of the least width
// still has no gaps.
inline constexpr int kPenLeastRadius = kPenSubpixel / 2;

struct PenPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t radius = kPenLeastRadius;
  bool operator==(const PenPoint&) const = default;
};

// One stroke on a raster. Each pixel keeps the most any segment covered it
// (0 to 255) and shows the colour over what lay there before the stroke by
// that much, so segments overlapping at the joints never darken them and
// the order of the segments does not matter.
class PenStroke {
 public:
  // Starts a stroke of `colour` over `picture`. `smooth`: the edge is graded
  // over one pixel; otherwise a pixel is painted whole when its centre lies
  // within the radius.
  void Begin(const Raster& picture, ColorWord colour, bool smooth);
  // Paints the segment from `a` to `b` (a dab when they are one point) and
  // returns the box of pixels it changed.
  PixelBox Add(Raster& picture, const PenPoint& a, const PenPoint& b);
  // Puts back what the stroke covered and starts it afresh; returns the box.
  PixelBox Clear(Raster& picture);
  // The box of every pixel the stroke has covered.
  PixelBox Covered() const { return covered_; }

 private:
  // Shows `c` of the colour over the pixel at `at` (bytes) and index `i`.
  void Cover(std::uint8_t* pixel, std::size_t i, int c);

  ColorWord colour_ = 0;
  bool smooth_ = true;
  int width_ = 0;
  int height_ = 0;
  // Per pixel: coverage so far, and the pixel as it was before the stroke
  // (kept when the pixel is first covered).
  std::vector<std::uint8_t> coverage_;
  std::vector<std::uint8_t> under_;
  PixelBox covered_;
};

// A whole stroke through `points`, as freehand drawing paints it.
void PaintPenStroke(Raster& picture, PenStroke& stroke, const std::vector<PenPoint>& points,
                    ColorWord colour, bool smooth);

}  // namespace kestrin

// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/even_pen.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestrin {

// Buffers are kept between strokes of the same size. under_ needs no clearing, since Cover writes
// it when a pixel is first covered.
void PenStroke::Begin(const Raster& picture, ColorWord colour, bool smooth) {
  colour_ = colour;
  smooth_ = smooth;
  const std::size_t pixels =
      static_cast<std::size_t>(picture.Width()) * static_cast<std::size_t>(picture.Height());
  if (picture.Width() != width_ || picture.Height() != height_ || coverage_.size() != pixels) {
    width_ = picture.Width();
    height_ = picture.Height();
    coverage_.assign(pixels, 0);
    under_.assign(pixels * 3, 0);
  } else {
    // Only what the last stroke covered needs clearing.
    for (int y = covered_.top; y < covered_.bottom; ++y) {
      std::memset(coverage_.data() + static_cast<std::size_t>(y) * width_ + covered_.left, 0,
                  static_cast<std::size_t>(covered_.right - covered_.left));
    }
  }
  covered_ = {};
}

void PenStroke::Cover(std::uint8_t* pixel, std::size_t i, int c) {
  std::uint8_t* under = under_.data() + 3 * i;
  // The pixel is saved only on its first cover; later covers blend from that saved pixel, never
  // from the painted one, so overlapping segments do not darken.
  if (coverage_[i] == 0) std::memcpy(under, pixel, 3);
  coverage_[i] = static_cast<std::uint8_t>(c);
  const int ink[3] = {BlueOf(colour_), GreenOf(colour_), RedOf(colour_)};
  for (int k = 0; k < 3; ++k) {
    // The +127 rounds to nearest. With c = 128, ink 255 and under 0: (0 + 32640 + 127) / 255 =
    // 128.
    pixel[k] = static_cast<std::uint8_t>((under[k] * (255 - c) + ink[k] * c + 127) / 255);
  }
}

PixelBox PenStroke::Add(Raster& picture, const PenPoint& a, const PenPoint& b) {
  // A picture of another size than at Begin is left untouched.
  if (picture.Width() != width_ || picture.Height() != height_) return {};
  constexpr double kUnit = 1.0 / kPenSubpixel;
  const double ax = a.x * kUnit, ay = a.y * kUnit;
  const double bx = b.x * kUnit, by = b.y * kUnit;
  // Radii below the least are raised. With kPenSubpixel 16, a radius of 8 is half a pixel, and x =
  // 32 is pixel 2.
  const double ra = std::max(a.radius, kPenLeastRadius) * kUnit;
  const double rb = std::max(b.radius, kPenLeastRadius) * kUnit;
  // The extra pixel covers the smooth edge's half pixel beyond the radius and the rounding of the
  // box.
  const double reach = std::max(ra, rb) + 1;
  const PixelBox box = PixelBox{static_cast<int>(std::floor(std::min(ax, bx) - reach)),
                                static_cast<int>(std::floor(std::min(ay, by) - reach)),
                                static_cast<int>(std::ceil(std::max(ax, bx) + reach)) + 1,
                                static_cast<int>(std::ceil(std::max(ay, by) + reach)) + 1}
                           .Clipped(width_, height_);
  if (box.Empty()) return {};
  const double dx = bx - ax, dy = by - ay;
  const double length2 = dx * dx + dy * dy;
  PixelBox changed;
  for (int y = box.top; y < box.bottom; ++y) {
    std::uint8_t* row = picture.Row(y);
    const std::size_t row_index = static_cast<std::size_t>(y) * width_;
    int first = box.right, last = box.left - 1;
    // Only the columns near the part of the segment within reach of this
    // row: a long slanting segment is not walked over its whole box.
    int from = box.left, to = box.right;
    if (dy != 0) {
      // The range of t over which the segment's y lies within reach of this row, clamped to the
      // segment, gives the columns that can be touched. A level segment (dy 0) keeps the whole box
      // width.
      double t0 = (y - reach - ay) / dy, t1 = (y + reach - ay) / dy;
      if (t0 > t1) std::swap(t0, t1);
      t0 = std::clamp(t0, 0.0, 1.0);
      t1 = std::clamp(t1, 0.0, 1.0);
      const double x0 = ax + t0 * dx, x1 = ax + t1 * dx;
      from = std::max(from, static_cast<int>(std::floor(std::min(x0, x1) - reach)));
      to = std::min(to, static_cast<int>(std::ceil(std::max(x0, x1) + reach)) + 1);
    }
    for (int x = from; x < to; ++x) {
      // The nearest point of the segment, and the radius there.
      const double px = x - ax, py = y - ay;
      // t projects the pixel onto the segment; a zero-length segment uses t 0, a dab of radius ra.
      double t = length2 > 0 ? (px * dx + py * dy) / length2 : 0;
      t = std::clamp(t, 0.0, 1.0);
      const double ex = px - t * dx, ey = py - t * dy;
      const double r = ra + t * (rb - ra);
      const double d2 = ex * ex + ey * ey;
      int c;
      if (smooth_) {
        const double outer = r + 0.5;
        if (d2 >= outer * outer) continue;
        const double inner = r - 0.5;
        // Coverage falls from 255 at r - 0.5 to 0 at r + 0.5: a pixel at distance r gets 0.5 ×
        // 255, rounded to 128. At the least radius inner is 0, so the centre gets 255 through the
        // ramp.
        c = inner > 0 && d2 <= inner * inner
                ? 255
                : static_cast<int>(std::lround(std::clamp(outer - std::sqrt(d2), 0.0, 1.0) * 255));
      } else {
        if (d2 > r * r) continue;
        c = 255;
      }
      const std::size_t i = row_index + static_cast<std::size_t>(x);
      // Each pixel keeps the most coverage any segment gave it, so the segments' order does not
      // change the result.
      if (c <= coverage_[i]) continue;
      Cover(row + 3 * x, i, c);
      first = std::min(first, x);
      last = x;
    }
    // The changed box grows by one row span per row, from the first to the last column painted.
    if (last >= first) changed = changed.United({first, y, last + 1, y + 1});
  }
  covered_ = covered_.United(changed);
  return changed;
}

PixelBox PenStroke::Clear(Raster& picture) {
  const PixelBox box = covered_;
  // On a picture of another size nothing is put back, but the stroke still starts afresh.
  if (picture.Width() == width_ && picture.Height() == height_) {
    for (int y = box.top; y < box.bottom; ++y) {
      std::uint8_t* row = picture.Row(y);
      for (int x = box.left; x < box.right; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * width_ + x;
        if (coverage_[i] == 0) continue;
        std::memcpy(row + 3 * x, under_.data() + 3 * i, 3);
        coverage_[i] = 0;
      }
    }
  }
  covered_ = {};
  return box;
}

void PaintPenStroke(Raster& picture, PenStroke& stroke, const std::vector<PenPoint>& points,
                    ColorWord colour, bool smooth) {
  stroke.Begin(picture, colour, smooth);
  for (std::size_t i = 0; i < points.size(); ++i) {
    // The first point pairs with itself, a dab; each later point is joined to the one before it.
    stroke.Add(picture, points[i > 0 ? i - 1 : 0], points[i]);
  }
}

}  // namespace kestrin

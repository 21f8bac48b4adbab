// SPDX-License-Identifier: GPL-3.0-or-later
// Pixel helpers shared by the drawing tests: sets of pixel positions read off
// a canvas, a canvas filled with one colour, and the random-number stepper.
#pragma once

#include <cstdint>
#include <set>
#include <utility>

#include "platform/canvas.h"

namespace kestrin::testing {

// Pixel positions as (x, y).
using PixelSet = std::set<std::pair<std::int64_t, std::int64_t>>;

// The pixels of the canvas's picture that are exactly `colour`.
inline PixelSet PixelsOf(const Canvas& canvas, ColorWord colour) {
  PixelSet out;
  const Raster& r = canvas.Picture();
  for (int y = 0; y < r.Height(); ++y) {
    for (int x = 0; x < r.Width(); ++x) {
      if (r.Pixel(x, y) == colour) out.insert({x, y});
    }
  }
  return out;
}

// The pixels of the canvas's picture that are not `background`.
inline PixelSet PixelsOtherThan(const Canvas& canvas, ColorWord background) {
  PixelSet out;
  const Raster& r = canvas.Picture();
  for (int y = 0; y < r.Height(); ++y) {
    for (int x = 0; x < r.Width(); ++x) {
      if (r.Pixel(x, y) != background) out.insert({x, y});
    }
  }
  return out;
}

// A canvas painted all over in `colour` by drawing a rectangle through it,
// so its pen and brush are both left at `colour`.
inline Canvas FilledCanvas(ColorWord colour, int width = 640, int height = 480) {
  Canvas canvas(width, height);
  canvas.SetPen(colour);
  canvas.SetBrush(colour);
  canvas.Rectangle(0, 0, width, height);
  return canvas;
}

// The seed after n draws, one LCG step at a time.
inline std::uint32_t Stepped(std::uint32_t seed, std::uint64_t n) {
  for (std::uint64_t i = 0; i < n; ++i) seed = seed * 134775813u + 1u;
  return seed;
}

}  // namespace kestrin::testing

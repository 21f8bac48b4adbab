// SPDX-License-Identifier: GPL-3.0-or-later
// The three tool renderers: the pen's brush stroke, the eraser disc and the
// dot spray, plus the eraser preview. Pure functions of the canvas, the
// random source and the parameters.
#pragma once

#include <cstdint>

#include "platform/canvas.h"
#include "platform/random.h"

namespace kestrin {

// The message of the bow's division by zero (bend 32).
inline constexpr const char* kFloatDivideByZero = "0 による浮動小数点数除算";

struct StrokeParams {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int edge = 5;  // colour item: palette index minus 1
  int dim = 1;
  int width = 2;
  int wave = 1;
  int bend = 0;
  int turn = 0;  // 1 mirrors the bow
};

// One jittered length; draws Random(4).
std::int64_t StrokeLength(Random& random, const StrokeParams& p);
// The edge pass's half-width factor; draws Random(width) then Random(4).
double StrokeHalfWidth(Random& random, const StrokeParams& p);
// The core pass's half-width factor: two less than the edge pass's, at least 1.
double CoreHalfWidth(double edge_half_width);
// Paints one pass of 2L + 1 cross-sections; two draws per cross-section.
// A pass of billions (a stroke between far-off typed points) is not walked
// in full: cross-sections that cannot reach the surface are skipped by
// advancing the random source, so the pixels, the draws, the current
// position (the last cross-section's P) and the pen end as if every one had
// been drawn; only the canvas generation counts fewer figures. Bend 32
// throws Error(kFloatDivideByZero) after the first cross-section's draws.
void SweepCrossSections(Canvas& surface, Random& random, const StrokeParams& p, std::int64_t length,
                        double ux, double uy, double half_width);
// The whole stroke: edge pass in the edge colour, then a white core.
void DrawStroke(Canvas& surface, Random& random, const StrokeParams& p);

// A disc 2 * radius across, rim and fill given as colour items.
void DrawDisc(Canvas& surface, int x, int y, int radius, int fill, int outline);

// count white dots with edge-coloured rims inside a circle of diameter area.
void SprayDots(Canvas& surface, Random& random, int x, int y, int edge, int count, int area,
               int size);

// The eraser preview: the whole preview in the page colour, then a black
// disc of the given radius at its centre.
void DrawEraserPreview(Canvas& preview, int radius, ColorWord page_colour);

// The work one renderer call does: the pixels it writes and the sines it
// evaluates. Counted by an instrumented run on a scratch copy of the
// surface (the surface and the random source are left alone), so the
// benchmark can time bare loops of the same work as a floor.
struct RenderWork {
  std::uint64_t pixel_writes = 0;
  std::uint64_t sines = 0;
};
RenderWork MeasureStroke(const Canvas& surface, Random random, const StrokeParams& p);
RenderWork MeasureDisc(const Canvas& surface, int x, int y, int radius, int fill, int outline);
RenderWork MeasureSpray(const Canvas& surface, Random random, int x, int y, int edge, int count,
                        int area, int size);

}  // namespace kestrin

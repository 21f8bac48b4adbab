// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/even_pen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/pixels.h"

namespace kestrin {
namespace {

using kestrin::testing::FilledCanvas;
using kestrin::testing::PixelsOtherThan;

constexpr ColorWord kBack = 0x000000;
constexpr ColorWord kInk = 0x40C0FF;

PenPoint At(double x, double y, double width) {
  return {static_cast<std::int32_t>(std::lround(x * kPenSubpixel)),
          static_cast<std::int32_t>(std::lround(y * kPenSubpixel)),
          static_cast<std::int32_t>(std::lround(width * kPenSubpixel / 2))};
}

Canvas Drawn(const std::vector<PenPoint>& points, bool smooth, ColorWord ink = kInk) {
  Canvas canvas = FilledCanvas(kBack, 200, 120);
  PenStroke stroke;
  PaintPenStroke(canvas.Picture(), stroke, points, ink, smooth);
  return canvas;
}

// The inked run of column x: its first and last row.
std::pair<int, int> InkedRows(const Raster& r, int x) {
  int first = -1, last = -1;
  for (int y = 0; y < r.Height(); ++y) {
    if (r.Pixel(x, y) == kBack) continue;
    if (first < 0) first = y;
    last = y;
  }
  return {first, last};
}

// A round, even line as wide as chosen, the same all along: smoothed, the
// coverage across it adds up to the width; without smoothing, whole pixels
// (one more for an even width, whose edges fall on pixel centres).
TEST(EvenPen, LineIsAsWideAsChosenAllAlong) {
  for (const bool smooth : {false, true}) {
    for (const int width : {1, 2, 3, 6, 15}) {
      SCOPED_TRACE(::testing::Message() << "width " << width << " smooth " << smooth);
      const Canvas c = Drawn({At(20, 60, width), At(180, 60, width)}, smooth, 0xFFFFFF);
      const Raster& r = c.Picture();
      for (int x = 40; x <= 160; x += 7) {
        int coverage = 0;
        for (int y = 0; y < r.Height(); ++y) coverage += RedOf(r.Pixel(x, y));
        if (smooth) {
          EXPECT_NEAR(coverage, width * 255, 2) << "x " << x;
        } else {
          EXPECT_EQ(coverage, (width + 1 - width % 2) * 255) << "x " << x;
        }
      }
    }
  }
}

// However far apart the pointer's points lie, the stroke is the same: one
// segment from end to end paints what a point every eighth of a pixel, every
// pixel or every eight pixels along it paints.
TEST(EvenPen, SameAtAnySpeed) {
  for (const bool smooth : {false, true}) {
    const Canvas whole = Drawn({At(10, 10, 5), At(170, 90, 5)}, smooth);
    for (const double step : {0.125, 1.0, 8.0}) {
      std::vector<PenPoint> points;
      for (double x = 10; x < 170; x += step) points.push_back(At(x, 10 + (x - 10) / 2, 5));
      points.push_back(At(170, 90, 5));
      const Canvas stepped = Drawn(points, smooth);
      for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 200; ++x) {
          // Rounding in the distances may tip a coverage by one.
          EXPECT_NEAR(RedOf(whole.Picture().Pixel(x, y)), RedOf(stepped.Picture().Pixel(x, y)), 1)
              << x << "," << y << " step " << step << " smooth " << smooth;
        }
      }
    }
  }
}

// Segments overlap at every joint and going back over the line: the
// coverage is the most any gave, so nothing darkens or thickens.
TEST(EvenPen, GoingOverTheLineAgainChangesNothing) {
  const std::vector<PenPoint> there = {At(20, 20, 7), At(100, 90, 7), At(180, 30, 7)};
  std::vector<PenPoint> there_and_back = there;
  there_and_back.push_back(At(100, 90, 7));
  there_and_back.push_back(At(20, 20, 7));
  EXPECT_EQ(Drawn(there, true).Picture(), Drawn(there_and_back, true).Picture());
}

// A pixel half covered shows the ink over what lay there before the stroke
// by half, not over what an earlier segment of the stroke made of it.
TEST(EvenPen, EdgesMixWithWhatLayUnderTheStroke) {
  Canvas c = FilledCanvas(0x204060, 50, 50);
  PenStroke stroke;
  stroke.Begin(c.Picture(), 0xFFFFFF, true);
  // The point (10.5, 10) lies between pixels: 10 and 11 are half covered
  // by a line 1 wide (radius 0.5).
  const PenPoint p{10 * kPenSubpixel + kPenSubpixel / 2, 10 * kPenSubpixel, kPenSubpixel / 2};
  stroke.Add(c.Picture(), p, p);
  stroke.Add(c.Picture(), p, p);
  EXPECT_EQ(c.Picture().Pixel(10, 10), RgbWord(0xB0, 0xA0, 0x90));
  EXPECT_EQ(c.Picture().Pixel(11, 10), RgbWord(0xB0, 0xA0, 0x90));
  EXPECT_EQ(c.Picture().Pixel(12, 10), 0x204060u);
}

// Clear puts back every pixel the stroke covered (a straight line's rubber
// band), and the box Add reports holds every pixel it changed.
TEST(EvenPen, ClearPutsBackAndBoxesHoldTheChanges) {
  Canvas c = FilledCanvas(0x123456, 200, 120);
  const Raster before = c.Picture();
  PenStroke stroke;
  stroke.Begin(c.Picture(), kInk, true);
  PixelBox reported;
  const std::vector<PenPoint> points = {At(-10, 5, 9), At(60, 70, 3), At(150, 119, 12)};
  for (std::size_t i = 1; i < points.size(); ++i) {
    reported = reported.United(stroke.Add(c.Picture(), points[i - 1], points[i]));
  }
  for (const auto& [x, y] : PixelsOtherThan(c, 0x123456)) {
    EXPECT_TRUE(x >= reported.left && x < reported.right && y >= reported.top &&
                y < reported.bottom)
        << x << "," << y;
  }
  EXPECT_EQ(reported.bottom, 120);
  stroke.Clear(c.Picture());
  EXPECT_EQ(c.Picture(), before);
}

// The radius follows the points: a stroke widening from the least radius
// to 12 pixels is thin at its start and wide at its end.
TEST(EvenPen, RadiusGrowsAlongTheStroke) {
  const Canvas c = Drawn({{20 * kPenSubpixel, 60 * kPenSubpixel, kPenLeastRadius},
                          {180 * kPenSubpixel, 60 * kPenSubpixel, 6 * kPenSubpixel}},
                         false);
  int previous = 0;
  for (int x = 30; x <= 170; x += 20) {
    const auto [first, last] = InkedRows(c.Picture(), x);
    ASSERT_GE(first, 0) << x;
    EXPECT_GE(last - first + 1, previous) << x;
    previous = last - first + 1;
  }
  EXPECT_EQ(InkedRows(c.Picture(), 22).second - InkedRows(c.Picture(), 22).first, 0);
  EXPECT_GE(previous, 10);
}

}  // namespace
}  // namespace kestrin

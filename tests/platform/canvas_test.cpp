// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "support/pixels.h"

namespace kestrin {
namespace {

// Coordinates run over the whole int64 range, so differences such as kMax - kMin, which is 2^64 -
// 1, and the products of such differences are computed in 128 bits. __extension__ keeps
// strict-standard builds from warning about the non-standard type.
__extension__ typedef __int128 Int128;

using kestrin::testing::PixelSet;
using kestrin::testing::PixelsOf;
using kestrin::testing::PixelsOtherThan;

constexpr ColorWord kRed = 0x0000FF;
constexpr ColorWord kGreen = 0x00FF00;
// No figure is drawn in this colour, so PixelsOtherThan(canvas, kBackground) is the set of every
// pixel that a call painted.
constexpr ColorWord kBackground = 0x102030;
// Ends at the int64 extremes check that the canvas arithmetic does not overflow.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// A canvas whose picture is filled with a colour no figure uses. Fills the
// raster directly rather than through the canvas, so the drawing tests here
// do not lean on Rectangle and the pen, brush and generation stay fresh.
Canvas Blank(int width, int height) {
  Canvas canvas(width, height);
  Raster& r = canvas.Picture();
  for (int y = 0; y < height; ++y) r.FillSpan(y, 0, width, kBackground);
  return canvas;
}

// The pixels of the line from a to b, both ends, that fall in a w x h
// raster: for each major coordinate, the minor coordinate nearest the ideal
// line, a tie going to the smaller. Walks only the raster's range of the
// major axis, so it serves far-off lines too (while products fit 128 bits).
PixelSet ReferenceLine(Point64 a, Point64 b, int w, int h) {
  PixelSet out;
  // Differences are widened before subtracting. For ends at kMin and kMax the difference does not
  // fit in 64 bits.
  const Int128 dx = Int128(b.x) - a.x;
  const Int128 dy = Int128(b.y) - a.y;
  // A line is x-major when |dx| >= |dy|, so exact diagonals walk along x. For them the minor
  // coordinate steps exactly, so the choice of axis does not change the pixels.
  const bool x_major = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
  Point64 lo = a;
  Point64 hi = b;
  // The walk always goes from the smaller to the larger major coordinate. This gives the same
  // pixels whichever end is given first, which the there-and-back tests rely on.
  if (x_major ? a.x > b.x : a.y > b.y) std::swap(lo, hi);
  const Int128 lo_major = x_major ? lo.x : lo.y;
  const Int128 hi_major = x_major ? hi.x : hi.y;
  const Int128 lo_minor = x_major ? lo.y : lo.x;
  const Int128 d_major = hi_major - lo_major;
  const Int128 d_minor = Int128(x_major ? hi.y : hi.x) - lo_minor;
  const Int128 size = x_major ? w : h;
  // The major range is clamped to 0..size-1, so a line billions of pixels long costs at most w or
  // h steps. The minor coordinate can still fall outside and is filtered below.
  for (Int128 m = std::max<Int128>(lo_major, 0); m <= std::min<Int128>(hi_major, size - 1); ++m) {
    Int128 minor = lo_minor;
    // d_major is zero only when both ends coincide, since it is at least |d_minor|. That case is a
    // single pixel at lo.
    if (d_major != 0) {
      const Int128 num = (m - lo_major) * d_minor;
      Int128 q = num / d_major;
      Int128 rem = num % d_major;
      // C++ division truncates toward zero. For a negative num this turns the quotient into a
      // floor with 0 <= rem < d_major. Example: num = -7 and d_major = 4 give q = -1 and rem = -3,
      // which become q = -2 and rem = 1.
      if (rem < 0) {
        rem += d_major;
        --q;
      }
      // The result rounds up only when the fraction rem / d_major is above one half, so an exact
      // half keeps the smaller coordinate. Example, (0,0) to (4,1): m = 2 gives rem 2, and 4 > 4
      // fails, so y is 0. m = 3 gives rem 3, and 6 > 4 holds, so y is 1.
      minor += (2 * rem > d_major) ? q + 1 : q;
    }
    const Int128 x = x_major ? m : minor;
    const Int128 y = x_major ? minor : m;
    if (x >= 0 && y >= 0 && x < w && y < h) out.insert({std::int64_t(x), std::int64_t(y)});
  }
  return out;
}

TEST(CanvasState, RasterIsCreatedAtControlSizeOnFirstUse) {
  struct Case {
    const char* name;
    void (*use)(Canvas&);
  };
  // Each use runs on a fresh canvas, so the raster must appear from that single call. It must take
  // the size given to the constructor.
  const Case cases[] = {
      {"MoveTo", [](Canvas& c) { c.MoveTo(1, 1); }},
      {"SetPen", [](Canvas& c) { c.SetPen(kRed); }},
      {"SetBrush", [](Canvas& c) { c.SetBrush(kRed); }},
      {"LineTo", [](Canvas& c) { c.LineTo(3, 3); }},
      {"Picture", [](Canvas& c) { c.Picture(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(37, 21);
    EXPECT_FALSE(canvas.HasRaster());
    c.use(canvas);
    EXPECT_TRUE(canvas.HasRaster());
    EXPECT_EQ(canvas.Picture().Width(), 37);
    EXPECT_EQ(canvas.Picture().Height(), 21);
  }
}

TEST(CanvasState, StartsWithBlackPenWhiteBrushAndReplacePictureResets) {
  Canvas canvas(10, 10);
  EXPECT_EQ(canvas.Pen(), 0x000000u);
  EXPECT_EQ(canvas.Brush(), 0xFFFFFFu);
  canvas.SetPen(kRed);
  canvas.SetBrush(kGreen);
  canvas.MoveTo(4, 5);
  // ReplacePicture takes the new raster's size and restores the default pen and brush and the
  // origin position.
  canvas.ReplacePicture(Raster(30, 20));
  EXPECT_EQ(canvas.Pen(), 0x000000u);
  EXPECT_EQ(canvas.Brush(), 0xFFFFFFu);
  EXPECT_EQ(canvas.Position(), (Point64{0, 0}));
  EXPECT_EQ(canvas.Picture().Width(), 30);
  EXPECT_EQ(canvas.Picture().Height(), 20);
}

TEST(CanvasState, PaintingBumpsGenerationButStateChangesDoNot) {
  Canvas canvas(10, 10);
  const std::uint64_t g0 = canvas.Generation();
  canvas.SetPen(kRed);
  canvas.SetBrush(kGreen);
  canvas.MoveTo(2, 2);
  // Pen, brush and position changes leave the generation unchanged. Each painting call raises it;
  // the tests check only that it grows, not by how much.
  EXPECT_EQ(canvas.Generation(), g0);
  canvas.LineTo(5, 5);
  EXPECT_GT(canvas.Generation(), g0);
  const std::uint64_t g1 = canvas.Generation();
  canvas.Rectangle(0, 0, 3, 3);
  EXPECT_GT(canvas.Generation(), g1);
  const std::uint64_t g2 = canvas.Generation();
  canvas.Ellipse(0, 0, 3, 3);
  EXPECT_GT(canvas.Generation(), g2);
  const std::uint64_t g3 = canvas.Generation();
  canvas.ReplacePicture(Raster(4, 4));
  EXPECT_GT(canvas.Generation(), g3);
}

// The ends of one MoveTo/LineTo pair and the exact pixels that LineTo is expected to paint.
struct LineCase {
  const char* name;
  Point64 from;
  Point64 to;
  PixelSet expected;
};

TEST(CanvasLine, PaintsStartButNotEnd) {
  // In "shallow" the ideal y at x = 2 is exactly 0.5 and ties down to 0, while at x = 3 it is 0.75
  // and rounds to 1. Every case leaves its end pixel unpainted.
  const LineCase cases[] = {
      {"to itself", {5, 5}, {5, 5}, {}},
      {"right", {5, 5}, {8, 5}, {{5, 5}, {6, 5}, {7, 5}}},
      {"left", {8, 5}, {5, 5}, {{8, 5}, {7, 5}, {6, 5}}},
      {"down", {2, 1}, {2, 4}, {{2, 1}, {2, 2}, {2, 3}}},
      {"one step", {3, 3}, {4, 4}, {{3, 3}}},
      {"diagonal up-left", {6, 6}, {3, 3}, {{6, 6}, {5, 5}, {4, 4}}},
      {"shallow", {0, 0}, {4, 1}, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},
      {"steep", {0, 0}, {1, 4}, {{0, 0}, {0, 1}, {0, 2}, {1, 3}}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas = Blank(12, 12);
    canvas.SetPen(kRed);
    canvas.MoveTo(c.from.x, c.from.y);
    canvas.LineTo(c.to.x, c.to.y);
    EXPECT_EQ(PixelsOtherThan(canvas, kBackground), c.expected);
    EXPECT_EQ(PixelsOf(canvas, kRed), c.expected);
    EXPECT_EQ(canvas.Position(), c.to);
  }
}

TEST(CanvasLine, ThereAndBackPaintsTheWholeLine) {
  Canvas canvas = Blank(12, 12);
  canvas.SetPen(kRed);
  canvas.MoveTo(5, 5);
  canvas.LineTo(8, 5);
  // The return line paints (8,5), which the first line left out, so both ends are covered.
  canvas.LineTo(5, 5);
  EXPECT_EQ(PixelsOtherThan(canvas, kBackground), (PixelSet{{5, 5}, {6, 5}, {7, 5}, {8, 5}}));
}

// Every pair of ends in a small grid reaching past a 6 x 5 raster on all
// sides: the line is the nearest-pixel line with ties to the smaller
// coordinate, the same pixels either way, clipped to the raster.
TEST(CanvasLine, MatchesReferenceForEveryShortLineIncludingClipped) {
  constexpr int kW = 6;
  constexpr int kH = 5;
  int checked = 0;
  // The ranges hold 12 x values and 11 y values, so the loops check 12 * 11 * 12 * 11 pairs of
  // ends. The count at the end confirms this.
  for (std::int64_t x0 = -3; x0 <= 8; ++x0) {
    for (std::int64_t y0 = -3; y0 <= 7; ++y0) {
      for (std::int64_t x1 = -3; x1 <= 8; ++x1) {
        for (std::int64_t y1 = -3; y1 <= 7; ++y1) {
          const Point64 p{x0, y0};
          const Point64 q{x1, y1};
          Canvas forward = Blank(kW, kH);
          forward.SetPen(kRed);
          forward.MoveTo(x0, y0);
          forward.LineTo(x1, y1);
          PixelSet expected = ReferenceLine(p, q, kW, kH);
          // LineTo never paints its end. When the end lies off the raster, erasing it changes
          // nothing.
          expected.erase({x1, y1});
          // ASSERT stops at the first failing pair instead of reporting thousands of them.
          ASSERT_EQ(PixelsOtherThan(forward, kBackground), expected)
              << "(" << x0 << "," << y0 << ") -> (" << x1 << "," << y1 << ")";

          Canvas back = Blank(kW, kH);
          back.SetPen(kRed);
          back.MoveTo(x0, y0);
          back.LineTo(x1, y1);
          // The second line ends at the first line's start. That start was already painted, so the
          // union is the whole reference line.
          back.LineTo(x0, y0);
          // A line to the current position paints nothing, even there and back.
          const PixelSet whole = p == q ? PixelSet{} : ReferenceLine(p, q, kW, kH);
          ASSERT_EQ(PixelsOtherThan(back, kBackground), whole)
              << "(" << x0 << "," << y0 << ") <-> (" << x1 << "," << y1 << ")";
          ++checked;
        }
      }
    }
  }
  EXPECT_EQ(checked, 12 * 11 * 12 * 11);
}

TEST(CanvasLine, LongLinesAreConnectedWithOnePixelPerMajorStep) {
  // Every end lies inside 640 x 480, so no clipping happens. The painted set must then have
  // exactly one pixel per major step plus one.
  const std::pair<Point64, Point64> cases[] = {
      {{0, 0}, {639, 479}}, {{639, 0}, {0, 479}},   {{3, 470}, {600, 11}},
      {{17, 2}, {40, 477}}, {{320, 240}, {321, 0}}, {{0, 239}, {639, 240}},
  };
  for (const auto& [p, q] : cases) {
    SCOPED_TRACE(::testing::Message() << p.x << "," << p.y << " -> " << q.x << "," << q.y);
    Canvas canvas = Blank(640, 480);
    canvas.SetPen(kRed);
    canvas.MoveTo(p.x, p.y);
    canvas.LineTo(q.x, q.y);
    canvas.LineTo(p.x, p.y);
    const PixelSet got = PixelsOtherThan(canvas, kBackground);
    EXPECT_EQ(got, ReferenceLine(p, q, 640, 480));
    const std::int64_t steps = std::max(std::abs(q.x - p.x), std::abs(q.y - p.y));
    EXPECT_EQ(static_cast<std::int64_t>(got.size()), steps + 1);
    // Each pixel but the start must touch another painted pixel in one of its eight neighbours,
    // which shows the line has no gaps.
    for (const auto& [x, y] : got) {
      if (x == p.x && y == p.y) continue;
      bool has_neighbour = false;
      for (int ddx = -1; ddx <= 1; ++ddx) {
        for (int ddy = -1; ddy <= 1; ++ddy) {
          if ((ddx || ddy) && got.count({x + ddx, y + ddy})) has_neighbour = true;
        }
      }
      EXPECT_TRUE(has_neighbour) << x << "," << y;
    }
  }
}

TEST(CanvasLine, FarOffLinesPaintExactlyTheirRasterPixels) {
  const std::pair<Point64, Point64> cases[] = {
      {{-4'000'000'000, 3'000'000'000}, {5'000'000'000, -2'000'000'000}},
      {{5'000'000'000, -2'000'000'000}, {-4'000'000'000, 3'000'000'000}},
      {{-1'000'000'000'000'000, 240}, {1'000'000'000'000'000, 241}},
      {{320, -1'000'000'000'000'000}, {319, 1'000'000'000'000'000}},
      {{-999'999'999'937, -749'999'999'777}, {1'000'000'000'641, 750'000'000'481}},
      {{-3'000'000'000'000, 1'000'000'000'123}, {3'000'000'000'640, -1'000'000'000'000}},
      {{100, 100}, {7'000'000'000'000'000, 2}},
      {{-7'000'000'000'000, 5}, {600, 470}},
      {{-5, -5}, {5, 5}},
      {{700, 500}, {630, 470}},
  };
  for (const auto& [p, q] : cases) {
    SCOPED_TRACE(::testing::Message() << p.x << "," << p.y << " -> " << q.x << "," << q.y);
    Canvas canvas = Blank(640, 480);
    canvas.SetPen(kRed);
    canvas.MoveTo(p.x, p.y);
    canvas.LineTo(q.x, q.y);
    PixelSet expected = ReferenceLine(p, q, 640, 480);
    expected.erase({q.x, q.y});
    EXPECT_EQ(PixelsOtherThan(canvas, kBackground), expected);
    // The position becomes the far end even though that end lies off the raster.
    EXPECT_EQ(canvas.Position(), q);
  }
}

TEST(CanvasLine, ExtremeCoordinatesDoNotOverflow) {
  struct Case {
    const char* name;
    Point64 from;
    Point64 to;
    bool (*on_line)(int x, int y);
  };
  const Case cases[] = {
      {"diagonal", {kMin, kMin}, {kMax, kMax}, [](int x, int y) { return x == y; }},
      {"diagonal back", {kMax, kMax}, {kMin, kMin}, [](int x, int y) { return x == y; }},
      {"row", {kMin, 7}, {kMax, 7}, [](int, int y) { return y == 7; }},
      {"column", {9, kMax}, {9, kMin}, [](int x, int) { return x == 9; }},
      {"anti-diagonal misses", {kMin, kMax}, {kMax, kMin}, [](int, int) { return false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas = Blank(40, 30);
    canvas.SetPen(kRed);
    canvas.MoveTo(c.from.x, c.from.y);
    canvas.LineTo(c.to.x, c.to.y);
    PixelSet expected;
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x) {
        if (c.on_line(x, y)) expected.insert({x, y});
      }
    }
    EXPECT_EQ(PixelsOtherThan(canvas, kBackground), expected);
  }
}

TEST(CanvasRectangle, BorderInPenInsideInBrushRightAndBottomExclusive) {
  struct Case {
    const char* name;
    std::int64_t x1, y1, x2, y2;
  };
  const Case cases[] = {
      {"box", 2, 3, 9, 7},         {"reversed", 9, 7, 2, 3},   {"one column", 4, 1, 5, 6},
      {"one row", 1, 4, 8, 5},     {"two by two", 3, 3, 5, 5}, {"clipped", -3, -2, 5, 4},
      {"empty width", 4, 1, 4, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas = Blank(12, 10);
    canvas.SetPen(kRed);
    canvas.SetBrush(kGreen);
    canvas.MoveTo(1, 1);
    canvas.Rectangle(c.x1, c.y1, c.x2, c.y2);
    // The right and bottom edges are exclusive. "box" (2,3)-(9,7) covers columns 2..8 and rows
    // 3..6, and "empty width" gives right < left, so it expects nothing.
    const std::int64_t left = std::min(c.x1, c.x2), right = std::max(c.x1, c.x2) - 1;
    const std::int64_t top = std::min(c.y1, c.y2), bottom = std::max(c.y1, c.y2) - 1;
    PixelSet pen, brush;
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 12; ++x) {
        // In "clipped" the left and top borders fall at -3 and -2, off the raster. Only column 4
        // and row 3 are pen; the visible edge pixels at column 0 and row 0 stay brush.
        if (x < left || x > right || y < top || y > bottom) continue;
        const bool border = x == left || x == right || y == top || y == bottom;
        (border ? pen : brush).insert({x, y});
      }
    }
    EXPECT_EQ(PixelsOf(canvas, kRed), pen);
    EXPECT_EQ(PixelsOf(canvas, kGreen), brush);
    EXPECT_EQ(PixelsOtherThan(canvas, kBackground).size(), pen.size() + brush.size());
    // Rectangle leaves the position set by MoveTo unchanged.
    EXPECT_EQ(canvas.Position(), (Point64{1, 1}));
  }
}

TEST(CanvasRectangle, FullSurfaceBoxStopsBeforeColumn640AndRow480) {
  Canvas canvas = Blank(700, 500);
  canvas.SetPen(kRed);
  canvas.SetBrush(kRed);
  // Pen and brush are the same colour, so the count covers border and interior alike.
  canvas.Rectangle(0, 0, 640, 480);
  const Raster& r = canvas.Picture();
  EXPECT_EQ(r.Pixel(639, 479), kRed);
  EXPECT_EQ(r.Pixel(640, 0), kBackground);
  EXPECT_EQ(r.Pixel(0, 480), kBackground);
  EXPECT_EQ(PixelsOf(canvas, kRed).size(), 640u * 480u);
}

TEST(CanvasRectangle, FarOffBoxesClip) {
  Canvas canvas = Blank(20, 10);
  canvas.SetPen(kRed);
  canvas.SetBrush(kGreen);
  canvas.Rectangle(kMin, kMin, kMax, kMax);
  // The borders of a kMin..kMax box all lie off the raster, so every one of the 200 pixels is
  // brush.
  EXPECT_EQ(PixelsOf(canvas, kGreen).size(), 200u);
  canvas.Rectangle(kMin, 2, 5, kMax);  // right border at column 4, top at row 2
  const Raster& r = canvas.Picture();
  // The second box paints only where it overlaps. Its interior (3,5) is brush, while column 5
  // keeps the first box's brush.
  EXPECT_EQ(r.Pixel(4, 5), kRed);
  EXPECT_EQ(r.Pixel(0, 2), kRed);
  EXPECT_EQ(r.Pixel(3, 5), kGreen);
  EXPECT_EQ(r.Pixel(5, 5), kGreen);
}

// Brute-force ellipse: pixel (x, y) is inside when its centre lies in the
// ellipse inscribed in the box; the outline is the inside pixels with a
// 4-neighbour outside. Exact integer test in doubled coordinates.
struct EllipseSets {
  PixelSet outline;
  PixelSet inside;
};
EllipseSets ReferenceEllipse(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
                             int w, int h) {
  const Int128 bw = x2 - x1, bh = y2 - y1;
  auto in = [&](std::int64_t x, std::int64_t y) {
    if (x < x1 || x >= x2 || y < y1 || y >= y2) return false;
    // This is the doubled horizontal distance from the pixel centre x + 1/2 to the box centre (x1
    // + x2) / 2, kept as an integer.
    const Int128 a = 2 * Int128(x) - (x1 + x2 - 1);
    const Int128 b = 2 * Int128(y) - (y1 + y2 - 1);
    // This is (a / bw)^2 + (b / bh)^2 <= 1 multiplied through by bw^2 bh^2. For the box 0..4,
    // pixel (0,0) has a = b = -3, giving 288 > 256, so it is outside. Pixel (1,0) has a = -1 and b
    // = -3, giving 160, so it is inside.
    return a * a * bh * bh + b * b * bw * bw <= bw * bw * bh * bh;
  };
  EllipseSets out;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (!in(x, y)) continue;
      // in() is false outside the box, so pixels on the box's edge rows and columns count as rim
      // too.
      const bool rim = !in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1);
      (rim ? out.outline : out.inside).insert({x, y});
    }
  }
  return out;
}

TEST(CanvasEllipse, RadiusTwoCircleIsRoundAndFilled) {
  Canvas canvas = Blank(8, 8);
  canvas.SetPen(kRed);
  canvas.SetBrush(kGreen);
  canvas.Ellipse(0, 0, 4, 4);
  // Corners out, a ring of eight, a filled 2 x 2 centre.
  EXPECT_EQ(PixelsOf(canvas, kGreen), (PixelSet{{1, 1}, {2, 1}, {1, 2}, {2, 2}}));
  EXPECT_EQ(PixelsOf(canvas, kRed),
            (PixelSet{{1, 0}, {2, 0}, {0, 1}, {3, 1}, {0, 2}, {3, 2}, {1, 3}, {2, 3}}));
  EXPECT_EQ(PixelsOtherThan(canvas, kBackground).size(), 12u);
}

TEST(CanvasEllipse, MatchesReferenceAndIsSymmetricForSmallBoxes) {
  for (int bw = 1; bw <= 17; ++bw) {
    for (int bh = 1; bh <= 17; ++bh) {
      SCOPED_TRACE(::testing::Message() << bw << " x " << bh);
      Canvas canvas = Blank(24, 24);
      canvas.SetPen(kRed);
      canvas.SetBrush(kGreen);
      // The position is set away from the box so the test can check that Ellipse leaves it
      // unchanged.
      canvas.MoveTo(20, 21);
      canvas.Ellipse(3, 2, 3 + bw, 2 + bh);
      const EllipseSets want = ReferenceEllipse(3, 2, 3 + bw, 2 + bh, 24, 24);
      const PixelSet pen = PixelsOf(canvas, kRed);
      ASSERT_EQ(pen, want.outline);
      ASSERT_EQ(PixelsOf(canvas, kGreen), want.inside);
      ASSERT_EQ(PixelsOtherThan(canvas, kBackground).size(), pen.size() + want.inside.size());
      EXPECT_EQ(canvas.Position(), (Point64{20, 21}));
      // Mirrors across both middle lines; a circle touches every side of its box.
      std::int64_t min_x = 99, max_x = -1, min_y = 99, max_y = -1;
      for (const auto& [x, y] : pen) {
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
        // The mirror of column x across the box's middle is x1 + x2 - 1 - x, with x1 = 3 and x2 =
        // 3 + bw. The next line does the same for rows with 2 and 2 + bh.
        EXPECT_TRUE(pen.count({3 + 3 + bw - 1 - x, y}));
        EXPECT_TRUE(pen.count({x, 2 + 2 + bh - 1 - y}));
      }
      // Only circles are required to reach all four sides of their box.
      if (bw == bh) {
        EXPECT_EQ(min_x, 3);
        EXPECT_EQ(max_x, 3 + bw - 1);
        EXPECT_EQ(min_y, 2);
        EXPECT_EQ(max_y, 2 + bh - 1);
      }
    }
  }
}

TEST(CanvasEllipse, CircleIsTwoRadiiAcross) {
  for (int r = 1; r <= 40; ++r) {
    SCOPED_TRACE(r);
    Canvas canvas = Blank(100, 100);
    canvas.SetPen(kRed);
    canvas.SetBrush(kGreen);
    canvas.Ellipse(50 - r, 50 - r, 50 + r, 50 + r);
    const PixelSet all = PixelsOtherThan(canvas, kBackground);
    // The box spans columns 50 - r through 50 + r - 1. The leftmost pixels may sit on row 49 or
    // row 50.
    EXPECT_TRUE(all.count({50 - r, 50 - 1}) || all.count({50 - r, 50}));
    EXPECT_TRUE(all.count({50 + r - 1, 50}));
    EXPECT_TRUE(all.count({50, 50 - r}));
    EXPECT_TRUE(all.count({50, 50 + r - 1}));
    for (const auto& [x, y] : all) {
      EXPECT_GE(x, 50 - r);
      EXPECT_LE(x, 50 + r - 1);
    }
  }
}

TEST(CanvasEllipse, CircleAtCornerPaintsItsLowerRightQuarter) {
  Canvas whole = Blank(40, 40);
  whole.SetPen(kRed);
  whole.SetBrush(kGreen);
  whole.Ellipse(20 - 9, 20 - 9, 20 + 9, 20 + 9);
  Canvas corner = Blank(40, 40);
  corner.SetPen(kRed);
  corner.SetBrush(kGreen);
  // This box is the whole canvas's box shifted by -20 on both axes. Clipping must not turn the
  // pixels along the raster's edge into rim, because their outside neighbours still lie inside the
  // ellipse.
  corner.Ellipse(-9, -9, 9, 9);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      const ColorWord want =
          (x + 20 < 40 && y + 20 < 40) ? whole.Picture().Pixel(x + 20, y + 20) : kBackground;
      ASSERT_EQ(corner.Picture().Pixel(x, y), want) << x << "," << y;
    }
  }
}

// Circles so large that the raster sees only a sliver of the rim: checked
// pixel by pixel with the circle test a^2 + b^2 <= w^2 in doubled units.
TEST(CanvasEllipse, HugeCirclesClipToTheRaster) {
  constexpr std::int64_t kR = 1'000'000'000'000;
  struct Case {
    const char* name;
    std::int64_t cx, cy;
  };
  const Case cases[] = {
      {"covers the raster", 20, 15},
      {"left rim crosses", 20 + kR, 15},
      {"top rim crosses", 17, 14 + kR},
      {"bottom-right rim crosses", 10 - 707'106'781'187, 12 - 707'106'781'187},
      {"far away", 5 * kR, 5 * kR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas = Blank(40, 30);
    canvas.SetPen(kRed);
    canvas.SetBrush(kGreen);
    canvas.Ellipse(c.cx - kR, c.cy - kR, c.cx + kR, c.cy + kR);
    // w is the diameter 2 * kR. Comparing doubled distances with w^2 is the test dx^2 + dy^2 <=
    // kR^2.
    const Int128 w = 2 * Int128(kR);
    auto in = [&](Int128 x, Int128 y) {
      const Int128 a = 2 * (x - c.cx) + 1;  // centre at cx - 1/2
      const Int128 b = 2 * (y - c.cy) + 1;
      return a * a + b * b <= w * w;
    };
    int painted = 0;
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x) {
        ColorWord want = kBackground;
        if (in(x, y)) {
          const bool rim = !in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1);
          want = rim ? kRed : kGreen;
          ++painted;
        }
        ASSERT_EQ(canvas.Picture().Pixel(x, y), want) << x << "," << y;
      }
    }
    // The covering case must fill all 1200 pixels, and the crossing cases must paint some but not
    // all of them. "far away" relies only on the pixel check above.
    if (std::string(c.name) == "covers the raster") {
      EXPECT_EQ(painted, 40 * 30);
    }
    if (std::string(c.name).find("crosses") != std::string::npos) {
      EXPECT_GT(painted, 0);
      EXPECT_LT(painted, 40 * 30);
    }
  }
}

TEST(CanvasEllipse, ExtremeBoxesDoNotOverflow) {
  Canvas canvas = Blank(20, 10);
  canvas.SetPen(kRed);
  canvas.SetBrush(kGreen);
  canvas.Ellipse(kMin, kMin, kMax, kMax);
  EXPECT_EQ(PixelsOf(canvas, kGreen).size(), 200u);
  // A 1 x 1 box at the far corner and a box of zero width must paint nothing. If either painted a
  // pixel red, the brush count would drop.
  canvas.Ellipse(kMax - 1, kMax - 1, kMax, kMax);
  canvas.Ellipse(5, 5, 5, 9);  // empty box
  EXPECT_EQ(PixelsOf(canvas, kGreen).size(), 200u);
}

}  // namespace
}  // namespace kestrin

namespace kestrin {
namespace {

// The one-walk cross-section must paint exactly what the two lines paint,
// on the raster and where it clips, and leave the position at P.
TEST(CanvasLineThereAndBack, MatchesTwoLines) {
  const std::int64_t kPoints[] = {-3, 0, 1, 4, 7, 9, 12};
  for (std::int64_t px : kPoints) {
    for (std::int64_t py : kPoints) {
      for (std::int64_t qx : kPoints) {
        // Seven values for px, py and qx and five for qy give 1715 pairs, and some ends in each
        // lie off the 10 x 8 raster.
        for (std::int64_t qy : {-2, 0, 3, 5, 11}) {
          Canvas two(10, 8);
          Canvas one(10, 8);
          // Both canvases are painted black by the same calls, and then the pen is set to white.
          // Their pictures start equal, and any difference afterwards comes from the lines.
          for (Canvas* c : {&two, &one}) {
            c->SetPen(0);
            c->SetBrush(0);
            c->Rectangle(0, 0, 10, 8);
            c->SetPen(0xFFFFFF);
          }
          two.MoveTo(px, py);
          two.LineTo(qx, qy);
          two.LineTo(px, py);
          one.LineThereAndBack(px, py, qx, qy);
          ASSERT_EQ(one.Picture(), two.Picture()) << px << "," << py << " " << qx << "," << qy;
          ASSERT_EQ(one.Position(), two.Position());
        }
      }
    }
  }
}

}  // namespace
}  // namespace kestrin

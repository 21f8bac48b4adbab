// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/text.h"
#include "render/surface.h"
#include "render/tools.h"
#include "support/pixels.h"

namespace kestrin {
namespace {

using kestrin::testing::FilledCanvas;
using kestrin::testing::PixelSet;
using kestrin::testing::PixelsOf;
using kestrin::testing::PixelsOtherThan;
using kestrin::testing::Stepped;

// The pen colour that palette entry edge + 1 gives when edge is 5: the bend test below expects it
// right after SelectPaletteColor, and every edge pass here is checked against it.
constexpr ColorWord kYellow = 0x00FFFF;
constexpr ColorWord kWhite = 0xFFFFFF;
constexpr ColorWord kBlack = 0x000000;
// Used as bend kIntMin + 1: 32 - bend is computed in int64, so it becomes 2^31 + 31 without
// overflow, and the bow term len / (32 - bend) shrinks to almost nothing, leaving a nearly
// straight stroke.
constexpr int kIntMin = std::numeric_limits<int>::min();

// The first seed from which the next Random(n) gives `want`.
std::uint32_t SeedGiving(std::uint32_t n, std::uint32_t want) {
  // Linear search from seed 0, each try on a fresh Random so earlier draws never carry over; it
  // returns only when some seed's first draw matches, so `want` must be below `n`.
  for (std::uint32_t seed = 0;; ++seed) {
    Random r;
    r.SetSeed(seed);
    if (r(n) == want) return seed;
  }
}

// The whole line between two in-raster points: nearest pixel, ties to the
// smaller coordinate.
PixelSet WholeLine(Point64 a, Point64 b) {
  PixelSet out;
  // n = max(|dx|, |dy|) steps, one pixel along the major axis per step; t = 0 gives a and t = n
  // gives b exactly, so both ends are in the set.
  const std::int64_t dx = b.x - a.x, dy = b.y - a.y;
  const std::int64_t n = std::max(std::abs(dx), std::abs(dy));
  for (std::int64_t t = 0; t <= n; ++t) {
    auto near = [&](std::int64_t start, std::int64_t d) {
      // start + t * d / n, rounded half down
      const double v = static_cast<double>(t * d) / static_cast<double>(n);
      // ceil(v - 0.5) rounds halves down: 2.5 becomes ceil(2.0) = 2 and -2.5 becomes ceil(-3.0) =
      // -3, so a tie always goes to the smaller coordinate.
      return start + static_cast<std::int64_t>(std::ceil(v - 0.5));
    };
    out.insert({near(a.x, dx), near(a.y, dy)});
  }
  return out;
}

// The stroke as the behaviour states it, cross-section by cross-section with
// no skipping: the reference for the long-pass shortcut.
void NaiveSweep(Canvas& surface, Random& random, const StrokeParams& p, std::int64_t length,
                double ux, double uy, double w) {
  // L <= 0 sweeps nothing and makes no draws, which is why such strokes cost only the three setup
  // draws.
  if (length <= 0) return;
  const double pi = std::numbers::pi;
  const double len = static_cast<double>(length);
  // 2L + 1 cross-sections at half-pixel steps, i / 2 running from 0 to L.
  for (std::int64_t i = 0; i <= 2 * length; ++i) {
    // First draw of a cross-section: a jitter along the stroke. dim is cast to uint32, so a dim of
    // -1 becomes Random(4294967295) and can fling s billions of pixels.
    const double s =
        static_cast<double>(random(static_cast<std::uint32_t>(p.dim))) + static_cast<double>(i) / 2;
    const double z = random(1);
    // The half-width grows with s: about z at the start and about z + w near s = L.
    const double a = z + s * w / static_cast<double>(length + 1);
    // The bow b: one sine hump over the stroke scaled by len / (32 - bend), plus `wave` humps of
    // height len / 30. The int64 subtraction lets bend sit near INT_MIN; bend 33 gives divisor -1,
    // bowing to the other side.
    double b = std::sin(pi * s / len) * (len / static_cast<double>(32 - std::int64_t{p.bend})) +
               std::sin(pi * s * p.wave / len) * (len / 30);
    // turn 1 mirrors the bow across the stroke line; the half-width is untouched.
    if (p.turn == 1) b = -b;
    // P sits at s along (ux, uy) and a + b along the normal (-uy, ux); Q sits at b - a, so the
    // segment is 2a long and centred on the bow. Offsets are rounded before the start is added, so
    // shifting the start shifts the pixels exactly.
    const std::int64_t px = p.x0 + RoundHalfEven(s * ux - (a + b) * uy);
    const std::int64_t py = p.y0 + RoundHalfEven(s * uy + (a + b) * ux);
    const std::int64_t qx = p.x0 + RoundHalfEven(s * ux - (b - a) * uy);
    const std::int64_t qy = p.y0 + RoundHalfEven(s * uy + (b - a) * ux);
    // P to Q and back to P: the pen ends on P, so after a sweep Position is P of the last
    // cross-section.
    surface.MoveTo(px, py);
    surface.LineTo(qx, qy);
    surface.LineTo(px, py);
  }
}

void NaiveStroke(Canvas& surface, Random& random, const StrokeParams& p) {
  // Takes the first draw, Random(4), which is subtracted from the distance.
  const std::int64_t length = StrokeLength(random, p);
  // Length 0 would divide by zero. The 0.01 only keeps ux and uy finite, since such a sweep draws
  // nothing.
  const double d = length == 0 ? 0.01 : static_cast<double>(length);
  // Direction scaled by 1 / L rather than by the distance: the worked example's (6, 8) with L 11
  // gives ux 6/11 and uy 8/11.
  const double ux = (static_cast<double>(p.x1) - p.x0) / d;
  const double uy = (static_cast<double>(p.y1) - p.y0) / d;
  // Two more draws: Random(width) and a second Random(4) for the second length.
  const double w = StrokeHalfWidth(random, p);
  // The edge colour is chosen before sweeping, so it stays on the pen if the sweep throws.
  SelectPaletteColor(surface, p.edge + 1);
  NaiveSweep(surface, random, p, length, ux, uy, w);
  surface.SetPen(kWhite);
  // The white core goes second with CoreHalfWidth(w), so it covers the edge wherever they overlap
  // and the edge shows only as a rim.
  NaiveSweep(surface, random, p, length, ux, uy, CoreHalfWidth(w));
}

// From (100, 100) to (106, 108), a distance of exactly 10. Edge 5 selects palette entry 6, the
// yellow pen.
StrokeParams WorkedExample() {
  StrokeParams p;
  p.x0 = 100;
  p.y0 = 100;
  p.x1 = 106;
  p.y1 = 108;
  p.edge = 5;
  p.dim = 1;
  p.width = 2;
  p.wave = 1;
  p.bend = 0;
  p.turn = 0;
  return p;
}

TEST(StrokeWorkedExample, LengthAndHalfWidthFromTheFirstDraws) {
  Random random;
  const StrokeParams p = WorkedExample();
  // With the default seed the first Random(4) is 0, so L = 10 + 1 - 0 = 11.
  EXPECT_EQ(StrokeLength(random, p), 11);                            // sqrt(100) + 1 - 0
  // Half-width = Random(width) + 9 - L2 / 17. Here the draws are 0 and 3, so L2 = 10 + 1 - 3 = 8
  // and the result is 9 - 8/17.
  EXPECT_NEAR(StrokeHalfWidth(random, p), 9.0 - 8.0 / 17.0, 1e-12);  // a 0, L2 10 + 1 - 3
  // Three setup draws in all: one for the length and two for the half-width.
  EXPECT_EQ(random.Seed(), Stepped(0, 3));
}

TEST(StrokeWorkedExample, EdgePassPaintsTheListedCrossSectionsInYellow) {
  Random random;
  // Starts where DrawStroke's edge pass would, after the three setup draws, so it sees the same
  // draws.
  random.SetSeed(Stepped(0, 3));
  Canvas surface = FilledCanvas(kBlack);
  const StrokeParams p = WorkedExample();
  SelectPaletteColor(surface, p.edge + 1);
  SweepCrossSections(surface, random, p, 11, 6.0 / 11, 8.0 / 11, 9.0 - 8.0 / 17.0);
  // 23 cross-sections times 2 draws each adds 46 draws.
  EXPECT_EQ(random.Seed(), Stepped(0, 3 + 46));
  const PixelSet yellow = PixelsOf(surface, kYellow);
  // The edge pass paints only the edge colour.
  EXPECT_EQ(PixelsOtherThan(surface, kBlack), yellow);
  const std::pair<Point64, Point64> listed[] = {
      {{100, 101}, {100, 100}},
      {{100, 101}, {101, 100}},
      {{100, 107}, {105, 102}},
      {{100, 112}, {112, 104}},
  };
  // Every pixel of each listed P-to-Q segment must be yellow; other cross-sections may paint more
  // around them.
  for (const auto& [from, to] : listed) {
    for (const auto& px : WholeLine(from, to)) {
      EXPECT_TRUE(yellow.count(px)) << px.first << "," << px.second;
    }
  }
  // The last listed pair is the final cross-section, and the P-Q-P order leaves the pen on its P.
  EXPECT_EQ(surface.Position(), (Point64{100, 112}));  // P of the last cross-section
}

TEST(StrokeWorkedExample, WholeStrokeEndsWithTheWhiteCoreAfter95Draws) {
  Random random;
  Canvas surface = FilledCanvas(kBlack);
  // 3 + 2 passes x 23 cross-sections x 2 draws = 95.
  DrawStroke(surface, random, WorkedExample());
  EXPECT_EQ(random.Seed(), Stepped(0, 95));
  EXPECT_EQ(surface.Pen(), kWhite);
  // P of the core pass's last cross-section.
  EXPECT_EQ(surface.Position(), (Point64{102, 111}));
  const PixelSet white = PixelsOf(surface, kWhite);
  // That last core segment must be entirely white.
  for (const auto& px : WholeLine({102, 111}, {110, 105})) {
    EXPECT_TRUE(white.count(px)) << px.first << "," << px.second;
  }
  const PixelSet yellow = PixelsOf(surface, kYellow);
  EXPECT_FALSE(yellow.empty());
  // Only white and yellow pixels appear; there are no other colours.
  EXPECT_EQ(PixelsOtherThan(surface, kBlack).size(), white.size() + yellow.size());
  // The rim shows where the edge pass reached past the core: its far corner.
  EXPECT_TRUE(yellow.count({112, 104}));
}

// Draw order: Random(4), Random(width), Random(4), then two draws for each
// of the 2L + 1 cross-sections of both passes; nothing more when L <= 0.
TEST(StrokeDraws, CountIsThreePlusFourPerCrossSection) {
  // first_draw is the Random(4) result that fixes L = (distance cut to an integer) + 1 -
  // first_draw. For example, (200, 200) to (100, 150) is about 111.8 long and gives 111 + 1 - 3 =
  // 109.
  struct Case {
    const char* name;
    StrokeParams p;
    std::uint32_t first_draw;  // Random(4), sets L
    std::int64_t length;
  };
  auto with = [](int x0, int y0, int x1, int y1, int dim, int width, int wave, int bend, int turn) {
    StrokeParams p;
    p.x0 = x0;
    p.y0 = y0;
    p.x1 = x1;
    p.y1 = y1;
    p.dim = dim;
    p.width = width;
    p.wave = wave;
    p.bend = bend;
    p.turn = turn;
    return p;
  };
  // L ranges from -2 to 112, with negative dim and width. The bend 32 case has L 0, so no sweep
  // runs and nothing divides by 32 - 32.
  const Case cases[] = {
      {"same point, L 1", with(50, 50, 50, 50, 1, 2, 1, 0, 0), 0, 1},
      {"same point, L 0", with(50, 50, 50, 50, 1, 2, 1, 0, 0), 1, 0},
      {"same point, L -1", with(50, 50, 50, 50, 1, 2, 1, 0, 0), 2, -1},
      {"same point, L -2", with(50, 50, 50, 50, 1, 2, 1, 0, 0), 3, -2},
      {"(0,0)-(1,1), L 2", with(0, 0, 1, 1, 1, 2, 1, 0, 0), 0, 2},
      {"(0,0)-(1,1), L -1", with(0, 0, 1, 1, 1, 2, 1, 0, 0), 3, -1},
      {"dim 1", with(10, 10, 70, 90, 1, 2, 1, 0, 0), 1, 100},
      {"wave 0", with(300, 20, 330, 60, 1, 2, 0, 0, 0), 2, 49},
      {"negative dim", with(300, 20, 330, 60, -7, 2, 1, 0, 0), 0, 51},
      {"dim 0 and width 0", with(300, 20, 330, 60, 0, 0, 1, 0, 0), 0, 51},
      {"negative width", with(200, 200, 100, 150, 1, -1, 3, 0, 1), 3, 109},
      {"bend 33", with(200, 200, 100, 150, 1, 2, 1, 33, 0), 0, 112},
      {"bend 32, L 0", with(5, 5, 5, 5, 1, 2, 1, 32, 0), 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The seed is chosen so that DrawStroke's first draw sets the wanted L.
    const std::uint32_t seed = SeedGiving(4, c.first_draw);
    Random check;
    check.SetSeed(seed);
    // Uses a separate Random so `random` still starts at the seed.
    ASSERT_EQ(StrokeLength(check, c.p), c.length);

    Random random;
    random.SetSeed(seed);
    Canvas surface = FilledCanvas(kBlack);
    DrawStroke(surface, random, c.p);
    // For example, L 100 gives 3 + 4 x 201 = 807 draws, while L <= 0 gives just the 3 setup draws.
    const std::uint64_t draws = c.length > 0 ? 3 + 4 * (2 * c.length + 1) : 3;
    EXPECT_EQ(random.Seed(), Stepped(seed, draws));
    // The core colour is set even when nothing is swept.
    EXPECT_EQ(surface.Pen(), kWhite);
    if (c.length <= 1) {
      // L <= 0 sweeps nothing; L 1 over a point collapses every cross-section.
      EXPECT_TRUE(PixelsOtherThan(surface, kBlack).empty());
    }
  }
}

TEST(StrokeDraws, SamePointWithLengthOneLeavesThePenOnTheStart) {
  Random random;
  // First draw 0 over a zero distance gives L = 0 + 1 - 0 = 1. Because ux = uy = 0, every P and Q
  // collapse onto the start, so the three cross-sections paint nothing.
  random.SetSeed(SeedGiving(4, 0));
  Canvas surface = FilledCanvas(kBlack);
  StrokeParams p = WorkedExample();
  p.x1 = p.x0;
  p.y1 = p.y0;
  DrawStroke(surface, random, p);
  EXPECT_EQ(surface.Position(), (Point64{100, 100}));
  EXPECT_TRUE(PixelsOtherThan(surface, kBlack).empty());
}

TEST(StrokeHalfWidth, ClampsNegativeToTwoAndKeepsZero) {
  // want = a + 9 - L2 / 17. A negative result becomes 2 and exactly 0 is kept: L2 153 gives 9 -
  // 153/17 = 0, while L2 154 gives about -0.06 and so becomes 2.
  struct Case {
    const char* name;
    int width;
    std::uint32_t a;        // Random(width)
    int x1;                 // stroke (0, 0) -> (x1, 0): L2 = x1 + 1 - Random(4)
    std::uint32_t l2_draw;  // Random(4) of the second length
    double want;
  };
  const Case cases[] = {
      {"L2 160 gives 2", 1, 0, 159, 0, 2.0},
      {"L2 153 gives exactly 0", 1, 0, 153, 1, 0.0},
      {"L2 154 goes below 0", 1, 0, 154, 1, 2.0},
      {"L2 8", 2, 0, 10, 3, 9.0 - 8.0 / 17.0},
      {"wide", 5, 4, 200, 0, 4.0 + (9.0 - 201.0 / 17.0)},
      {"width 0 draws 0", 0, 0, 40, 2, 9.0 - 39.0 / 17.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A seed whose two draws are the wanted a and second jitter.
    std::uint32_t seed = 0;
    // Brute-force search for the first seed whose two draws match; the && draws r(4) only once the
    // first draw matches.
    for (;; ++seed) {
      Random r;
      r.SetSeed(seed);
      if (r(static_cast<std::uint32_t>(c.width)) == c.a && r(4) == c.l2_draw) break;
    }
    Random random;
    random.SetSeed(seed);
    StrokeParams p;
    p.x1 = c.x1;
    p.width = c.width;
    EXPECT_DOUBLE_EQ(StrokeHalfWidth(random, p), c.want);
    // The half-width uses exactly two draws.
    EXPECT_EQ(random.Seed(), Stepped(seed, 2));
  }
}

TEST(StrokeHalfWidth, NegativeWidthIsAHugeRange) {
  StrokeParams p;
  p.width = -1;  // Random(4294967295)
  p.x1 = 10;
  Random random;
  random.SetSeed(123456789);
  Random copy = random;
  // The copy replays the same two draws: the huge Random(width) first, then the Random(4) inside
  // StrokeLength for L2.
  const double a = copy(0xFFFFFFFFu);
  const double l2 = static_cast<double>(StrokeLength(copy, p));
  EXPECT_DOUBLE_EQ(StrokeHalfWidth(random, p), a + (9.0 - l2 / 17.0));
  // With this seed the first draw lands far above 1e6, showing that the range really is about
  // 4.3e9.
  EXPECT_GT(a, 1e6);
}

TEST(StrokeHalfWidth, CoreIsTwoLessButAtLeastOne) {
  const std::pair<double, double> cases[] = {
      {2.5, 1.0}, {3.5, 1.5}, {2.0, 1.0},
      {0.0, 1.0}, {3.0, 1.0}, {9.0 - 8.0 / 17.0, 7.0 - 8.0 / 17.0},
  };
  // Each case is edge - 2 with a floor of 1: 3.5 gives 1.5, while 3.0, 2.5, 2.0 and 0 all give 1.
  for (const auto& [edge, core] : cases) EXPECT_DOUBLE_EQ(CoreHalfWidth(edge), core) << edge;
}

// 32 - bend is 0. The Error comes after the three setup draws and the two draws of the first
// cross-section, before any line is drawn.
TEST(StrokeBend, ThirtyTwoThrowsAfterFiveDrawsWithNothingPainted) {
  Random random;
  Canvas surface = FilledCanvas(kBlack);
  StrokeParams p = WorkedExample();
  p.bend = 32;
  try {
    DrawStroke(surface, random, p);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), kFloatDivideByZero);
  }
  EXPECT_EQ(random.Seed(), Stepped(0, 5));
  EXPECT_TRUE(PixelsOtherThan(surface, kBlack).empty());
  EXPECT_EQ(surface.Pen(), kYellow);  // the edge colour was already chosen
}

// The divisor is -1, so the bow flips and reaches L pixels. The draw count matches the worked
// example's 95.
TEST(StrokeBend, ThirtyThreeMirrorsTheBowWithoutError) {
  Random random;
  Canvas surface = FilledCanvas(kBlack);
  StrokeParams p = WorkedExample();
  p.bend = 33;
  EXPECT_NO_THROW(DrawStroke(surface, random, p));
  EXPECT_EQ(random.Seed(), Stepped(0, 95));
  EXPECT_FALSE(PixelsOtherThan(surface, kBlack).empty());
}

// Horizontal and vertical strokes: the rounded offsets are exact mirrors, so
// turn 1 paints the mirror image of turn 0 across the stroke's middle line.
TEST(StrokeTurn, MirrorsEveryCrossSectionAcrossTheMiddleLine) {
  // Axis-aligned strokes in both directions, so the mirror is a plain reflection across y = y0 or
  // x = x0.
  struct Case {
    const char* name;
    int x0, y0, x1, y1;
    int wave;
  };
  const Case cases[] = {
      {"left to right", 200, 240, 290, 240, 1},
      {"right to left", 400, 200, 330, 200, 3},
      {"downward", 320, 100, 320, 180, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StrokeParams p;
    p.x0 = c.x0;
    p.y0 = c.y0;
    p.x1 = c.x1;
    p.y1 = c.y1;
    p.wave = c.wave;
    p.width = 5;
    p.dim = 3;
    Random r0;
    r0.SetSeed(777);
    Canvas plain = FilledCanvas(kBlack);
    DrawStroke(plain, r0, p);
    p.turn = 1;
    Random r1;
    r1.SetSeed(777);
    Canvas turned = FilledCanvas(kBlack);
    DrawStroke(turned, r1, p);
    // turn does not change the number of draws.
    EXPECT_EQ(r0.Seed(), r1.Seed());
    const bool horizontal = c.y0 == c.y1;
    int differing = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        // The mirror pixel; pixels whose mirror falls outside the 640x480 surface are skipped.
        const int mx = horizontal ? x : 2 * c.x0 - x;
        const int my = horizontal ? 2 * c.y0 - y : y;
        if (mx < 0 || mx >= 640 || my < 0 || my >= 480) continue;
        ASSERT_EQ(turned.Picture().Pixel(x, y), plain.Picture().Pixel(mx, my)) << x << "," << y;
        if (plain.Picture().Pixel(x, y) != plain.Picture().Pixel(mx, my)) ++differing;
      }
    }
    EXPECT_GT(differing, 0);  // the stroke is not its own mirror image
  }
}

TEST(StrokeTurn, WaveZeroBowsDownLeftToRightAndUpRightToLeft) {
  struct Case {
    int x0, x1;
    int turn;
    double sign;  // of the mean offset below the stroke line
  };
  // With wave 0 only the bend hump acts. Left to right the normal (-uy, ux) points to +y, so the
  // bow goes down; right to left it points up; turn 1 flips it.
  const Case cases[] = {{100, 500, 0, +1}, {500, 100, 0, -1}, {100, 500, 1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x0 << "->" << c.x1 << " turn " << c.turn);
    StrokeParams p;
    p.x0 = c.x0;
    p.y0 = 240;
    p.x1 = c.x1;
    p.y1 = 240;
    p.wave = 0;
    p.turn = c.turn;
    Random random;
    Canvas surface = FilledCanvas(kBlack);
    DrawStroke(surface, random, p);
    double sum = 0;
    const PixelSet painted = PixelsOtherThan(surface, kBlack);
    // Mean offset below y = 240. A distance of 400 gives a bow height near 400 / 32 = 12.5, well
    // over the 3-pixel threshold.
    for (const auto& px : painted) sum += static_cast<double>(px.second - 240);
    EXPECT_GT(c.sign * sum / static_cast<double>(painted.size()), 3.0);
  }
}

// A stroke near a corner paints exactly what the same stroke paints further
// inside a larger surface, cut to the smaller one: offsets are rounded before
// the start is added, so moving the stroke moves the pixels.
TEST(StrokeClipping, CornerStrokesPaintOnlyTheSurfacePart) {
  struct Case {
    const char* name;
    int x0, y0, x1, y1;
  };
  // Starts and ends on the corners and off the surface, including a start at x = -20.
  const Case cases[] = {
      {"top-left", 0, 0, 30, 30},
      {"top-left inward", 25, 3, 0, 0},
      {"bottom-right", 639, 479, 600, 470},
      {"across the top", -20, 2, 100, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StrokeParams p;
    p.x0 = c.x0;
    p.y0 = c.y0;
    p.x1 = c.x1;
    p.y1 = c.y1;
    p.width = 6;
    Random r0;
    Canvas small = FilledCanvas(kBlack);
    DrawStroke(small, r0, p);
    StrokeParams shifted = p;
    shifted.x0 += 100;
    shifted.x1 += 100;
    shifted.y0 += 100;
    shifted.y1 += 100;
    Random r1;
    // 200 pixels larger in each axis, so the original 640x480 window sits at (100, 100) with a
    // 100-pixel margin on every side.
    Canvas large = FilledCanvas(kBlack, 840, 680);
    DrawStroke(large, r1, shifted);
    EXPECT_EQ(r0.Seed(), r1.Seed());
    int painted = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        // Every pixel of the small surface must equal its shifted twin in the large one.
        ASSERT_EQ(small.Picture().Pixel(x, y), large.Picture().Pixel(x + 100, y + 100))
            << x << "," << y;
        if (small.Picture().Pixel(x, y) != kBlack) ++painted;
      }
    }
    EXPECT_GT(painted, 0);
  }
}

// Passes long enough to take the shortcut (over 2^16 cross-sections) paint
// the same pixels, leave the same position and the same seed as walking
// every cross-section.
TEST(StrokeLongPass, MatchesTheCrossSectionByCrossSectionWalk) {
  struct Case {
    const char* name;
    int x0, y0, x1, y1;
    int dim, width, wave, bend, turn;
    bool paints;
  };
  // Lengths of several tens of thousands give over 2^16 cross-sections a pass. The "huge dim" case
  // scatters cross-sections past the surface and "misses the surface" lies at y 90000; neither
  // paints.
  const Case cases[] = {
      {"through the surface", -20000, 240, 20000, 250, 1, 2, 0, kIntMin + 1, 0, true},
      {"raster at the start", 5, 5, 30000, 25000, 1, 2, 1, 0, 0, true},
      {"raster at the end", -30000, -20000, 600, 400, 3, 2, 1, 0, 1, true},
      {"diagonal", -24680, 25240, 25320, -24760, 2, 4, 0, kIntMin + 1, 0, true},
      {"wavy", -20000, 240, 20000, 240, 1, 3, 4, kIntMin + 1, 1, true},
      {"huge dim", -20000, 300, 20000, 200, -1, 2, 1, 0, 0, false},
      {"large dim", -20000, 240, 20000, 240, 1 << 24, 3, 0, kIntMin + 1, 0, true},
      {"huge width", 320, -30000, 321, 30000, 1, -1, 1, 0, 0, true},
      {"misses the surface", -30000, 90000, 30000, 90000, 1, 2, 1, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StrokeParams p;
    p.x0 = c.x0;
    p.y0 = c.y0;
    p.x1 = c.x1;
    p.y1 = c.y1;
    p.dim = c.dim;
    p.width = c.width;
    p.wave = c.wave;
    p.bend = c.bend;
    p.turn = c.turn;
    Random fast_random;
    fast_random.SetSeed(4242);
    Canvas fast = FilledCanvas(kBlack);
    DrawStroke(fast, fast_random, p);
    Random slow_random;
    slow_random.SetSeed(4242);
    Canvas slow = FilledCanvas(kBlack);
    NaiveStroke(slow, slow_random, p);
    // Both walks start from seed 4242 and must agree on seed, pen position and every pixel.
    EXPECT_EQ(fast_random.Seed(), slow_random.Seed());
    EXPECT_EQ(fast.Position(), slow.Position());
    EXPECT_TRUE(fast.Picture() == slow.Picture());
    EXPECT_EQ(!PixelsOtherThan(slow, kBlack).empty(), c.paints);
  }
}

// Strokes billions of pixels long (8e9 cross-sections a pass) finish at once,
// consume every draw, and paint what the cross-sections near the surface
// paint. The reference walks a generous range of cross-sections around the
// surface, found from the stroke's own geometry.
TEST(StrokeLongPass, BillionsOfCrossSectionsFinishWithEveryDraw) {
  struct Case {
    const char* name;
    int x0, y0, x1, y1;
    int dim, width, wave, bend;
  };
  // Distances of billions of pixels give L over 1e9 and about 8e9 cross-sections a pass, far too
  // many to walk.
  const Case cases[] = {
      {"across", -2'000'000'000, 240, 2'000'000'000, 240, 1, 2, 0, kIntMin + 1},
      {"from the surface", 20, 300, 2'000'000'000, -1'000'000'000, 5, -1, 1, 0},
      {"into the surface", -2'000'000'000, -2'000'000'000, 320, 240, 2, -1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StrokeParams p;
    p.x0 = c.x0;
    p.y0 = c.y0;
    p.x1 = c.x1;
    p.y1 = c.y1;
    p.dim = c.dim;
    p.width = c.width;
    p.wave = c.wave;
    p.bend = c.bend;
    Random random;
    Canvas surface = FilledCanvas(kBlack);
    DrawStroke(surface, random, p);

    Random ref;
    // ref starts from the same default seed and repeats the three setup draws.
    const std::int64_t length = StrokeLength(ref, p);
    ASSERT_GT(length, 1'000'000'000);
    const double ux = (static_cast<double>(p.x1) - p.x0) / static_cast<double>(length);
    const double uy = (static_cast<double>(p.y1) - p.y0) / static_cast<double>(length);
    const double w = StrokeHalfWidth(ref, p);
    Random after = ref;
    // Each pass makes 2 draws per cross-section, so the two passes make 4(2L + 1) draws in all.
    after.Advance(4 * static_cast<std::uint64_t>(2 * length + 1));
    EXPECT_EQ(random.Seed(), after.Seed());

    // s along the stroke where the surface lies, widened by 1000 pixels.
    double s_min = 1e300, s_max = -1e300;
    for (double x : {0.0, 639.0}) {
      for (double y : {0.0, 479.0}) {
        // Projects each surface corner onto the stroke. Dividing by |u|^2 puts s in the same units
        // as the cross-section parameter.
        const double s = ((x - p.x0) * ux + (y - p.y0) * uy) / (ux * ux + uy * uy);
        s_min = std::min(s_min, s);
        s_max = std::max(s_max, s);
      }
    }
    // s = jitter + i / 2, so i is about 2s. The lower bound also subtracts dim, because a jitter
    // of up to dim pushes earlier cross-sections forward. Both bounds are clamped to 0 and 2L.
    const std::int64_t i_lo =
        std::max<std::int64_t>(0, static_cast<std::int64_t>(2 * (s_min - 1000 - c.dim)));
    const std::int64_t i_hi =
        std::min<std::int64_t>(2 * length, static_cast<std::int64_t>(2 * (s_max + 1000)));
    Canvas expected = FilledCanvas(kBlack);
    for (int pass = 0; pass < 2; ++pass) {
      Random walk = ref;
      // Skips the first pass's 2(2L + 1) draws for the core pass, then 2 draws per cross-section
      // before i_lo.
      walk.Advance(static_cast<std::uint64_t>(pass) * 2 * (2 * length + 1) + 2 * i_lo);
      expected.SetPen(pass == 0 ? kYellow : kWhite);
      const double pi = std::numbers::pi;
      const double len = static_cast<double>(length);
      const double half_width = pass == 0 ? w : CoreHalfWidth(w);
      for (std::int64_t i = i_lo; i <= i_hi; ++i) {
        const double s = static_cast<double>(walk(static_cast<std::uint32_t>(p.dim))) +
                         static_cast<double>(i) / 2;
        const double z = walk(1);
        const double a = z + s * half_width / static_cast<double>(length + 1);
        // Same bow as NaiveSweep; turn is left at its default, so the bow is not flipped here.
        const double b =
            std::sin(pi * s / len) * (len / static_cast<double>(32 - std::int64_t{p.bend})) +
            std::sin(pi * s * p.wave / len) * (len / 30);
        expected.MoveTo(p.x0 + RoundHalfEven(s * ux - (a + b) * uy),
                        p.y0 + RoundHalfEven(s * uy + (a + b) * ux));
        expected.LineTo(p.x0 + RoundHalfEven(s * ux - (b - a) * uy),
                        p.y0 + RoundHalfEven(s * uy + (b - a) * ux));
        expected.LineTo(p.x0 + RoundHalfEven(s * ux - (a + b) * uy),
                        p.y0 + RoundHalfEven(s * uy + (a + b) * ux));
      }
    }
    EXPECT_TRUE(surface.Picture() == expected.Picture());
    // Guards against two blank pictures matching trivially.
    EXPECT_FALSE(PixelsOtherThan(expected, kBlack).empty());
  }
}

// The slowest kind of stroke: billions of cross-sections, each flung up to
// 4e9 pixels along it, so every one may land on the surface. It still ends
// in seconds with every draw made.
TEST(StrokeLongPass, HugeDimOnABillionPixelStrokeConsumesEveryDraw) {
  StrokeParams p;
  p.x0 = -2'000'000'000;
  p.y0 = 240;
  p.x1 = 2'000'000'000;
  p.y1 = 240;
  // dim -1 becomes Random(4294967295), so each of the roughly 8e9 cross-sections can land anywhere
  // along the stroke, and none can be skipped by position.
  p.dim = -1;
  Random random;
  Canvas surface = FilledCanvas(kBlack);
  DrawStroke(surface, random, p);
  Random ref;
  const std::int64_t length = StrokeLength(ref, p);
  // Called only for its two draws; its result is not needed.
  StrokeHalfWidth(ref, p);
  ref.Advance(4 * static_cast<std::uint64_t>(2 * length + 1));
  EXPECT_EQ(random.Seed(), ref.Seed());
  // Both passes ran, because the core colour is set last.
  EXPECT_EQ(surface.Pen(), kWhite);
}

TEST(StrokeLongPass, HugeDimScattersCrossSectionsWithoutOverflow) {
  StrokeParams p;
  p.x0 = 100;
  p.y0 = 100;
  p.x1 = 400;
  p.y1 = 300;
  // A length near 360 keeps the naive walk cheap. The huge dim and width push s x ux and the
  // half-widths into the billions, beyond the range of int.
  p.dim = -1;
  p.width = -1;
  Random random;
  Canvas surface = FilledCanvas(kBlack);
  DrawStroke(surface, random, p);
  Random slow_random;
  Canvas slow = FilledCanvas(kBlack);
  NaiveStroke(slow, slow_random, p);
  EXPECT_EQ(random.Seed(), slow_random.Seed());
  // The shortcut and the naive walk must agree pixel for pixel and on the final seed.
  EXPECT_TRUE(surface.Picture() == slow.Picture());
}

}  // namespace
}  // namespace kestrin

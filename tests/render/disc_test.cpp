// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "render/surface.h"
#include "render/tools.h"
#include "support/pixels.h"

namespace kestrin {
namespace {

using kestrin::testing::FilledCanvas;
using kestrin::testing::PixelsOf;
using kestrin::testing::Stepped;

// Colour words keep red in the low byte and blue in the high one, so 0xFF0000 is blue.
constexpr ColorWord kWhite = 0xFFFFFF;
constexpr ColorWord kBlue = 0xFF0000;
constexpr ColorWord kBackground = 0x102030;
// The int extremes serve as colour items far outside any palette.
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

// Counts the pixels exactly equal to c over the whole picture; the tests compare it against 640 x
// 480, the size FilledCanvas gives when no size is passed.
std::size_t CountOf(const Canvas& canvas, ColorWord c) {
  std::size_t n = 0;
  const Raster& r = canvas.Picture();
  for (int y = 0; y < r.Height(); ++y) {
    for (int x = 0; x < r.Width(); ++x) n += r.Pixel(x, y) == c;
  }
  return n;
}

// A radius-2 disc at (cx, cy): a 4 x 4 block less its corners, the middle
// 2 x 2 filled.
void ExpectRadiusTwoDisc(const Raster& r, int cx, int cy, ColorWord fill, ColorWord rim) {
  // The block runs from cx - 2 to cx + 1, so the disc sits one pixel left and up of centre. At
  // (50, 60) the loops cover 48..51 by 58..61, skip the four corners, expect fill on 49..50 by
  // 59..60 and rim on the other 8 pixels: 12 pixels in all.
  for (int y = cy - 2; y < cy + 2; ++y) {
    for (int x = cx - 2; x < cx + 2; ++x) {
      const bool corner = (x == cx - 2 || x == cx + 1) && (y == cy - 2 || y == cy + 1);
      if (corner) continue;
      const bool middle = (x == cx - 1 || x == cx) && (y == cy - 1 || y == cy);
      EXPECT_EQ(r.Pixel(x, y), middle ? fill : rim) << x << "," << y;
    }
  }
}

TEST(Disc, ColourItemsPickFillAndRim) {
  struct Case {
    int fill, outline;
    ColorWord brush, pen;
  };
  // Item 6 gives white, 0 blue, 14 0xCCCCCC and 3 green. Every other item here, negative, 15 or an
  // int extreme, leaves brush and pen black.
  const Case cases[] = {
      {6, 0, kWhite, kBlue},
      {-1, -1, 0x000000, 0x000000},
      {14, 3, 0xCCCCCC, 0x00FF00},
      {15, -2, 0x000000, 0x000000},
      {kIntMax, kIntMin, 0x000000, 0x000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.fill << "/" << c.outline);
    Canvas surface = FilledCanvas(kBackground);
    DrawDisc(surface, 50, 60, 2, c.fill, c.outline);
    EXPECT_EQ(surface.Brush(), c.brush);
    EXPECT_EQ(surface.Pen(), c.pen);
    ExpectRadiusTwoDisc(surface.Picture(), 50, 60, c.brush, c.pen);
    EXPECT_EQ(surface.Picture().Pixel(48, 58), kBackground);  // corner stays
  }
}

// A negative radius draws what its absolute value draws, while radius 0 leaves every pixel of the
// background.
TEST(Disc, NegativeRadiusIsTheSameDisc) {
  Canvas positive = FilledCanvas(kBackground);
  DrawDisc(positive, 100, 100, 7, 6, 2);
  Canvas negative = FilledCanvas(kBackground);
  DrawDisc(negative, 100, 100, -7, 6, 2);
  EXPECT_TRUE(positive.Picture() == negative.Picture());
  Canvas zero = FilledCanvas(kBackground);
  DrawDisc(zero, 100, 100, 0, 6, 2);
  EXPECT_TRUE(CountOf(zero, kBackground) == 640u * 480u);
}

// Fill and outline items of -1 make the black eraser. Drawn at the origin, only the quarter inside
// the picture shows, and each background colour from ClearSurface survives outside it.
TEST(Eraser, AtTheCornerPaintsBlackOnlyOverTheQuarter) {
  for (int bg : {0, 1, 2}) {
    SCOPED_TRACE(bg);
    Canvas surface = FilledCanvas(kWhite);
    ClearSurface(surface, bg);
    DrawDisc(surface, 0, 0, 10, -1, -1);
    const ColorWord page = BackgroundColor(bg);
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        // Centre (-1/2, -1/2), radius 10, in doubled units.
        const bool in = (2 * x + 1) * (2 * x + 1) + (2 * y + 1) * (2 * y + 1) <= 400;
        ASSERT_EQ(surface.Picture().Pixel(x, y), in ? 0x000000u : page) << x << "," << y;
        if (in) {
          // Being inside needs 2x + 1 <= 20, so x and y can be at most 9.
          ASSERT_LT(x, 10);
          ASSERT_LT(y, 10);
        }
      }
    }
    EXPECT_EQ(surface.Picture().Pixel(9, 0), 0x000000u);
    EXPECT_EQ(surface.Picture().Pixel(0, 9), 0x000000u);
  }
}

TEST(Spray, WorkedExampleFirstTwoDots) {
  Random random;
  Canvas surface = FilledCanvas(kBackground);
  SprayDots(surface, random, 300, 200, 0, 2, 30, 3);
  // (-15,-15) rejected; (10,-9) then (5,-6) accepted, both radius 2.
  EXPECT_EQ(random.Seed(), Stepped(0, 2 + 2 + 1 + 2 + 1));
  const Raster& r = surface.Picture();
  ExpectRadiusTwoDisc(r, 310, 191, kWhite, kBlue);
  ExpectRadiusTwoDisc(r, 305, 194, kWhite, kBlue);
  // The two 12-pixel discs lie at 308..311 and 303..306 across, so they do not overlap and 24
  // pixels change.
  EXPECT_EQ(640u * 480u - CountOf(surface, kBackground), 24u);
}

TEST(Spray, NothingDrawnOrPaintedWithoutCountOrArea) {
  struct Case {
    int count, area;
  };
  // A count of zero or less, or an area of 1 or less, draws no random numbers, so the seed stays
  // 99, and paints nothing.
  const Case cases[] = {{0, 30}, {-3, 30}, {kIntMin, 30}, {5, 1},      {5, 0},
                        {5, -1}, {5, -2},  {5, -5},       {5, kIntMin}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "count " << c.count << " area " << c.area);
    Random random;
    random.SetSeed(99);
    Canvas surface = FilledCanvas(kBackground);
    SprayDots(surface, random, 100, 100, 3, c.count, c.area, 4);
    EXPECT_EQ(random.Seed(), 99u);
    EXPECT_EQ(CountOf(surface, kBackground), 640u * 480u);
  }
}

// With area 2 every dot lands on the click point. The dots are filled with item 6 and outlined
// with the given item, so six dots equal one DrawDisc with 6 and 1.
TEST(Spray, AreaTwoPutsEveryDotOnTheClickPoint) {
  Random random;
  Canvas surface = FilledCanvas(kBackground);
  SprayDots(surface, random, 200, 150, 1, 6, 2, 1);
  Canvas one = FilledCanvas(kBackground);
  DrawDisc(one, 200, 150, 2, 6, 1);
  EXPECT_TRUE(surface.Picture() == one.Picture());
}

// With area 31 (f 15) an offset is kept only strictly inside radius 15.
TEST(Spray, FirstPairOnTheBoundaryIsRejected) {
  struct Case {
    std::uint32_t rx, ry;  // the first pair of Random(31)
    bool accepted;
  };
  const Case cases[] = {
      {0, 15, false},   // (-15, 0): 225 is not below 225
      {15, 0, false},   // (0, -15)
      {30, 15, false},  // (15, 0)
      {0, 0, false},    // (-15, -15)
      {1, 10, true},    // (-14, -5): 221
      {15, 15, true},   // (0, 0)
      {26, 19, true},   // (11, 4): 137
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rx << "," << c.ry);
    std::uint32_t seed = 0;
    for (;; ++seed) {
      Random r;
      r.SetSeed(seed);
      // The && calls r(31) for ry only after the first draw matched rx. The loop takes the first
      // seed whose first two draws are the wanted pair.
      if (r(31) == c.rx && r(31) == c.ry) break;
    }
    Random random;
    random.SetSeed(seed);
    Canvas surface = FilledCanvas(kBackground);
    SprayDots(surface, random, 320, 240, 0, 1, 31, 1);
    // An accepted pair costs three steps, the pair and the radius. A rejected pair draws again,
    // but either way exactly one 12-pixel dot is drawn.
    if (c.accepted) {
      EXPECT_EQ(random.Seed(), Stepped(seed, 3));
      ExpectRadiusTwoDisc(surface.Picture(), 320 + static_cast<int>(c.rx) - 15,
                          240 + static_cast<int>(c.ry) - 15, kWhite, kBlue);
    } else {
      EXPECT_NE(random.Seed(), Stepped(seed, 3));
    }
    EXPECT_EQ(640u * 480u - CountOf(surface, kBackground), 12u);
  }
}

TEST(Spray, DotsStayWithinTheArea) {
  Random random;
  Canvas surface = FilledCanvas(kBackground);
  SprayDots(surface, random, 320, 240, 4, 300, 31, 1);
  for (const auto& [x, y] : PixelsOf(surface, kWhite)) {
    // Offsets reach at most 14 from the click, and a disc extends 2 left or up and 1 right or down
    // of its centre.
    EXPECT_GE(x, 320 - 14 - 2);
    EXPECT_LE(x, 320 + 14 + 1);
    EXPECT_GE(y, 240 - 14 - 2);
    EXPECT_LE(y, 240 + 14 + 1);
  }
}

TEST(Spray, HugeSizeGivesFarReachingDiscsWithoutOverflow) {
  Random random;
  Canvas surface = FilledCanvas(kBackground);
  // The size -1 reaches Random as its unsigned value, giving radii in the billions. The three
  // discs must still cover every pixel, with no arithmetic wrapping around.
  SprayDots(surface, random, 320, 240, 2, 3, 30, -1);  // Random(4294967295) + 2
  // Discs billions across cover the surface with white.
  EXPECT_EQ(CountOf(surface, kWhite), 640u * 480u);
}

TEST(EraserPreview, PageColourWithABlackDiscInTheMiddle) {
  struct Case {
    int w, h, radius;
    ColorWord page;
  };
  const Case cases[] = {{129, 129, 50, 0x00FFFF}, {129, 129, 1, kWhite}, {100, 60, 20, 0x001100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    Canvas preview(c.w, c.h);
    DrawEraserPreview(preview, c.radius, c.page);
    const int cx = c.w / 2, cy = c.h / 2;
    int min_x = c.w, max_x = -1, min_y = c.h, max_y = -1;
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        const int a = 2 * (x - cx) + 1, b = 2 * (y - cy) + 1;
        // As for the eraser, the test is measured from (cx - 1/2, cy - 1/2), so the disc spans cx
        // - radius to cx + radius - 1 across and down.
        const bool in = a * a + b * b <= 4 * c.radius * c.radius;
        ASSERT_EQ(preview.Picture().Pixel(x, y), in ? 0x000000u : c.page) << x << "," << y;
        if (in) {
          min_x = std::min(min_x, x);
          max_x = std::max(max_x, x);
          min_y = std::min(min_y, y);
          max_y = std::max(max_y, y);
        }
      }
    }
    EXPECT_EQ(min_x, cx - c.radius);
    EXPECT_EQ(max_x, cx + c.radius - 1);
    EXPECT_EQ(min_y, cy - c.radius);
    EXPECT_EQ(max_y, cy + c.radius - 1);
  }
}

TEST(EraserPreview, SizeFiftyCoversFourteenToOneHundredThirteen) {
  Canvas preview(129, 129);
  DrawEraserPreview(preview, 50, kWhite);
  const Raster& r = preview.Picture();
  // For 129 pixels cx is 64, and radius 50 gives 64 - 50 = 14 and 64 + 50 - 1 = 113; one pixel
  // beyond either end keeps the page colour.
  EXPECT_EQ(r.Pixel(14, 64), 0x000000u);
  EXPECT_EQ(r.Pixel(113, 64), 0x000000u);
  EXPECT_EQ(r.Pixel(64, 14), 0x000000u);
  EXPECT_EQ(r.Pixel(64, 113), 0x000000u);
  EXPECT_EQ(r.Pixel(13, 64), kWhite);
  EXPECT_EQ(r.Pixel(114, 64), kWhite);
  EXPECT_EQ(r.Pixel(64, 13), kWhite);
  EXPECT_EQ(r.Pixel(64, 114), kWhite);
  EXPECT_EQ(r.Pixel(0, 0), kWhite);
}

}  // namespace
}  // namespace kestrin

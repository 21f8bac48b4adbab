// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/surface.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

namespace kestrin {
namespace {

// White differs from every background colour and from black, so any pixel the clear misses shows
// up in the checks.
constexpr ColorWord kWhite = 0xFFFFFF;

TEST(SurfaceColors, BackgroundTable) {
  // Only indices 1 and 2 give a colour; 0, 3, negative and the largest int all expect black.
  const std::pair<int, ColorWord> cases[] = {
      {0, 0x000000}, {1, RgbWord(0, 17, 0)}, {2, RgbWord(0, 0, 17)},
      {3, 0x000000}, {-1, 0x000000},         {std::numeric_limits<int>::max(), 0x000000},
  };
  for (const auto& [index, want] : cases) EXPECT_EQ(BackgroundColor(index), want) << index;
  // These literals fix the byte order: RgbWord's third argument lands in the highest byte, so
  // RgbWord(0, 0, 17) is 0x110000.
  EXPECT_EQ(BackgroundColor(1), 0x001100u);
  EXPECT_EQ(BackgroundColor(2), 0x110000u);
}

TEST(SurfaceColors, PaletteTable) {
  const ColorWord want[16] = {
      0x000000, 0xFF0000, 0x0000FF, 0xFF00FF, 0x00FF00, 0xFFFF00, 0x00FFFF, 0xFFFFFF,
      0x777777, 0x880000, 0x008800, 0x888800, 0x000088, 0x880088, 0x008888, 0xCCCCCC,
  };
  for (int i = 0; i < 16; ++i) EXPECT_EQ(PaletteColor(i), want[i]) << i;
  // Indices past either end, including the int extremes, must give black and never wrap into the
  // table.
  for (int i :
       {-1, 16, 17, 1000, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
    EXPECT_EQ(PaletteColor(i), 0x000000u) << i;
  }
  // Index 1 is blue and 2 red: the colour word keeps red in its lowest byte.
  EXPECT_EQ(BlueOf(PaletteColor(1)), 255);
  EXPECT_EQ(RedOf(PaletteColor(2)), 255);
}

TEST(SurfaceColors, SelectPaletteColorSetsPenOnly) {
  Canvas surface(10, 10);
  // The brush is set first so the test can show that selecting a palette colour leaves it alone.
  surface.SetBrush(0x123456);
  SelectPaletteColor(surface, 6);
  EXPECT_EQ(surface.Pen(), 0x00FFFFu);
  EXPECT_EQ(surface.Brush(), 0x123456u);
  // An index outside 0..15 sets the pen to black.
  SelectPaletteColor(surface, 99);
  EXPECT_EQ(surface.Pen(), 0x000000u);
}

Raster Filled(int w, int h, ColorWord c) {
  Raster r(w, h);
  for (int y = 0; y < h; ++y) r.FillSpan(y, 0, w, c);
  return r;
}

// The clear paints the fixed 640 x 480 box whatever the picture's size.
TEST(SurfaceClear, FillsTheFixedBoxOnAnyPictureSize) {
  struct Case {
    const char* name;
    int w, h;
    int bg;
    bool overlay;
  };
  const Case cases[] = {
      {"surface size, RT-200", 640, 480, 1, false}, {"larger, R-25", 700, 500, 2, false},
      {"smaller, black", 300, 200, 0, false},       {"odd index is black", 640, 480, 7, false},
      {"overlay, larger", 650, 490, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(640, 480);
    // A white picture shows exactly which pixels the clear painted.
    canvas.ReplacePicture(Filled(c.w, c.h, kWhite));
    if (c.overlay) {
      ClearOverlay(canvas);
    } else {
      ClearSurface(canvas, c.bg);
    }
    const ColorWord bg = c.overlay ? 0x000000 : BackgroundColor(c.bg);
    EXPECT_EQ(canvas.Pen(), bg);
    EXPECT_EQ(canvas.Brush(), bg);
    const Raster& r = canvas.Picture();
    // The clear must not resize the picture.
    ASSERT_EQ(r.Width(), c.w);
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        // In the 700 x 500 case, pixel (650, 10) stays white, while a 300 x 200 picture is painted
        // entirely.
        const ColorWord want = (x < 640 && y < 480) ? bg : kWhite;
        ASSERT_EQ(r.Pixel(x, y), want) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace kestrin

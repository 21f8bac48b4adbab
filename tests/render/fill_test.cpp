// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/ink_share.h"
#include "platform/random.h"
#include "render/even_pen.h"
#include "render/surface.h"
#include "render/tools.h"
#include "support/pixels.h"

namespace kestrin {
namespace {

using kestrin::testing::FilledCanvas;

constexpr ColorWord kBack = 0x000000;
constexpr ColorWord kLine = 0xFFFFFF;
constexpr ColorWord kPaint = 0x0000FF;  // red

// A ring of the even pen around (cx, cy), leaving out an arc `gap` pixels
// long (measured along the circle) at the right.
void Ring(Raster& r, double cx, double cy, double radius, int width, double gap, bool smooth) {
  std::vector<PenPoint> points;
  const double skip = gap > 0 ? (gap + width) / radius / 2 : 0;
  for (double a = skip; a <= 2 * std::numbers::pi - skip + 1e-9; a += 0.02) {
    points.push_back({static_cast<std::int32_t>(std::lround((cx + radius * std::cos(a)) * 16)),
                      static_cast<std::int32_t>(std::lround((cy + radius * std::sin(a)) * 16)),
                      width * 8});
  }
  if (gap > 0) {
    const double a = 2 * std::numbers::pi - skip;
    points.push_back({static_cast<std::int32_t>(std::lround((cx + radius * std::cos(a)) * 16)),
                      static_cast<std::int32_t>(std::lround((cy + radius * std::sin(a)) * 16)),
                      width * 8});
  }
  PenStroke stroke;
  PaintPenStroke(r, stroke, points, kLine, smooth);
}

TEST(Fill, PlainSurfaceFillsWhole) {
  Canvas c = FilledCanvas(kBack, 640, 480);
  Filler filler;
  const PixelBox box = filler.Fill(c.Picture(), {300, 200, kPaint, 0, 0});
  EXPECT_EQ(box, (PixelBox{0, 0, 640, 480}));
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) ASSERT_EQ(c.Picture().Pixel(x, y), kPaint) << x << "," << y;
  }
}

// The paint stays inside a closed outline (no smoothing: hard lines), with
// and without tolerance and gap closing, from any point inside.
TEST(Fill, StaysInsideAClosedOutline) {
  for (const int tolerance : {0, 40}) {
    for (const int gap : {0, 5}) {
      SCOPED_TRACE(::testing::Message() << "tolerance " << tolerance << " gap " << gap);
      Canvas c = FilledCanvas(kBack, 200, 160);
      Ring(c.Picture(), 100, 80, 50, 3, 0, false);
      Filler filler;
      filler.Fill(c.Picture(), {100, 80, kPaint, tolerance, gap});
      const Raster& r = c.Picture();
      for (int y = 0; y < 160; ++y) {
        for (int x = 0; x < 200; ++x) {
          const double d = std::hypot(x - 100, y - 80);
          if (d < 47) {
            EXPECT_EQ(r.Pixel(x, y), kPaint) << x << "," << y;
          } else if (d > 53) {
            EXPECT_EQ(r.Pixel(x, y), kBack) << x << "," << y;
          }
        }
      }
    }
  }
}

// Colours within the tolerance of the first pixel join the region; others
// bound it.
TEST(Fill, ToleranceTakesNearColours) {
  for (const int tolerance : {0, 15, 16}) {
    Canvas c = FilledCanvas(0x404040, 60, 20);
    for (int y = 0; y < 20; ++y) c.Picture().FillSpan(y, 30, 60, 0x505050);
    Filler filler;
    filler.Fill(c.Picture(), {5, 5, kPaint, tolerance, 0});
    EXPECT_EQ(c.Picture().Pixel(50, 5), tolerance >= 16 ? kPaint : 0x505050u) << tolerance;
    EXPECT_EQ(c.Picture().Pixel(29, 5), kPaint);
  }
}

// A ring with a gap holds the paint when gap closing covers the gap and
// lets it out when it does not. (A gap drawn `ring_gap` long along the
// ring's middle is about one pixel wider between the lines' round ends.)
TEST(Fill, GapClosingHoldsThePaintAtTheGap) {
  struct Case {
    double ring_gap;
    int closing;
    bool leaks;
  };
  const Case cases[] = {{4, 0, true},   {4, 2, true},  {4, 6, false},  {8, 5, true},
                        {8, 10, false}, {2, 4, false}, {12, 16, false}};
  for (const Case& k : cases) {
    for (const bool smooth : {false, true}) {
      SCOPED_TRACE(::testing::Message()
                   << "gap " << k.ring_gap << " closing " << k.closing << " smooth " << smooth);
      Canvas c = FilledCanvas(kBack, 240, 200);
      Ring(c.Picture(), 100, 100, 60, 3, k.ring_gap, smooth);
      Filler filler;
      filler.Fill(c.Picture(), {100, 100, kPaint, 0, k.closing});
      const Raster& r = c.Picture();
      EXPECT_EQ(r.Pixel(5, 5) == kPaint, k.leaks);
      EXPECT_EQ(r.Pixel(100, 100), kPaint);
      // Held, the paint still reaches the line all round, and at the gap
      // goes no further out than the line.
      if (!k.leaks) {
        EXPECT_EQ(r.Pixel(100 + 56, 100), kPaint);
        EXPECT_EQ(r.Pixel(100, 100 - 56), kPaint);
        for (int x = 100 + 64; x < 240; ++x) EXPECT_NE(r.Pixel(x, 100), kPaint) << x;
      }
    }
  }
}

// Smoothed lines: inside the ring every pixel is the paint, the line, or a
// mix of the two, never of the background (no dark ring along the line).
TEST(Fill, NoHaloAlongSmoothedLines) {
  for (const int gap : {0, 4}) {
    Canvas c = FilledCanvas(kBack, 200, 200);
    Ring(c.Picture(), 100, 100, 60, 4, 0, true);
    Filler filler;
    filler.Fill(c.Picture(), {100, 100, kPaint, 0, gap});
    const Raster& r = c.Picture();
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 200; ++x) {
        if (std::hypot(x - 100, y - 100) > 60) continue;
        // On the way from the paint (red) to the line (white): red whole,
        // green and blue alike.
        const ColorWord p = r.Pixel(x, y);
        EXPECT_EQ(RedOf(p), 255) << x << "," << y << " gap " << gap;
        EXPECT_NEAR(GreenOf(p), BlueOf(p), 2) << x << "," << y;
      }
    }
  }
}

// A plain fill (no tolerance, no gap closing) takes exactly the pixels of
// the pressed colour joined to the pressed one across edges: set against
// the plainest flood fill there is, on pictures of two colours (pure line
// pixels have no share of the background, so nothing beside the region
// changes). The table covers the ways a fill of open rows can stop: mid-row
// going down or up, at the first or last pixel of the picture, at a wall
// with a hole, rows not wholly open, padded rows, pictures narrower than a
// block of pixels, and scattered lines.
Raster Flooded(Raster r, int x, int y, ColorWord colour) {
  const ColorWord key = r.Pixel(x, y);
  if (key == colour) return r;
  std::vector<std::pair<int, int>> todo{{x, y}};
  r.SetPixel(x, y, colour);
  while (!todo.empty()) {
    const auto [px, py] = todo.back();
    todo.pop_back();
    const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& step : steps) {
      const int nx = px + step[0], ny = py + step[1];
      if (!r.Contains(nx, ny) || r.Pixel(nx, ny) != key) continue;
      r.SetPixel(nx, ny, colour);
      todo.push_back({nx, ny});
    }
  }
  return r;
}

TEST(Fill, PlainFillTakesTheJoinedPixelsExactly) {
  struct Case {
    const char* name;
    int width, height;
    std::vector<std::pair<int, int>> lines;  // pixels of the line colour
    double scatter;                          // and this share of all, at random
    std::vector<std::pair<int, int>> presses;
  };
  std::vector<std::pair<int, int>> wall_with_hole, wall_closed, ledges;
  for (int x = 0; x < 640; ++x) {
    if (x != 500) wall_with_hole.push_back({x, 100});
    wall_closed.push_back({x, 300});
    // Below: open only under its left end; above: only over its right end.
    if (x >= 100) ledges.push_back({x, 300});
    if (x < 540) ledges.push_back({x, 100});
  }
  const std::vector<Case> cases = {
      {"blank", 640, 480, {}, 0, {{320, 240}, {0, 0}, {639, 479}, {5, 477}}},
      {"one pixel below, mid-row", 640, 480, {{200, 300}}, 0, {{320, 240}, {200, 301}}},
      {"one pixel above, mid-row", 640, 480, {{200, 100}}, 0, {{320, 240}, {0, 0}}},
      {"first and last pixels", 640, 480, {{0, 0}, {639, 479}}, 0, {{320, 240}, {1, 0}}},
      {"a wall with a hole", 640, 480, wall_with_hole, 0, {{320, 240}, {10, 10}}},
      {"ledges open at one end", 640, 480, ledges, 0, {{320, 240}, {320, 450}}},
      {"a closed wall", 640, 480, wall_closed, 0, {{320, 240}, {320, 400}, {320, 300}}},
      {"the pressed row not open whole", 640, 480, {{3, 240}, {600, 240}}, 0, {{320, 240}}},
      {"padded rows", 333, 97, {{100, 50}, {332, 96}}, 0, {{5, 5}, {200, 60}}},
      {"narrower than a block", 7, 5, {{3, 2}}, 0, {{0, 0}}},
      {"one pixel", 1, 1, {}, 0, {{0, 0}}},
      {"sparse lines", 640, 480, {}, 0.002, {{320, 240}, {17, 400}}},
      {"dense lines", 640, 480, {}, 0.3, {{320, 240}, {100, 100}}},
      {"lines everywhere", 200, 150, {}, 0.55, {{100, 75}, {3, 3}}},
  };
  std::uint32_t seed = 7;
  for (const Case& c : cases) {
    Raster picture = FilledCanvas(kBack, c.width, c.height).Picture();
    for (const auto& [x, y] : c.lines) picture.SetPixel(x, y, kLine);
    for (int y = 0; y < c.height && c.scatter > 0; ++y) {
      for (int x = 0; x < c.width; ++x) {
        seed = seed * 1664525u + 1013904223u;
        if ((seed >> 8) % 10000 < c.scatter * 10000) picture.SetPixel(x, y, kLine);
      }
    }
    Filler filler;
    for (const auto& [x, y] : c.presses) {
      // A line pixel pressed fills its own line.
      Raster filled = picture;
      const PixelBox box = filler.Fill(filled, {x, y, kPaint, 0, 0});
      const Raster expected = Flooded(picture, x, y, kPaint);
      ASSERT_EQ(filled, expected) << c.name << ", pressed at " << x << "," << y;
      for (int py = 0; py < c.height; ++py) {
        for (int px = 0; px < c.width; ++px) {
          if (picture.Pixel(px, py) == filled.Pixel(px, py)) continue;
          ASSERT_TRUE(px >= box.left && px < box.right && py >= box.top && py < box.bottom)
              << c.name << ": " << px << "," << py << " changed outside the box";
        }
      }
    }
  }
}

TEST(Fill, NothingToDo) {
  Canvas c = FilledCanvas(kPaint, 40, 30);
  const Raster before = c.Picture();
  Filler filler;
  EXPECT_TRUE(filler.Fill(c.Picture(), {10, 10, kPaint, 0, 0}).Empty());
  EXPECT_TRUE(filler.Fill(c.Picture(), {40, 10, kBack, 0, 0}).Empty());
  EXPECT_TRUE(filler.Fill(c.Picture(), {-1, 10, kBack, 0, 0}).Empty());
  EXPECT_EQ(c.Picture(), before);
}

// The share of ink in a pixel over the background, found from its
// neighbours.
TEST(InkShare, FromTheNeighbours) {
  const ColorWord key = 0x000000;
  const ColorWord ink = 0x80FF40;
  const ColorWord half = Over(key, ink, 128);
  const ColorWord around[] = {key, ink, half};
  EXPECT_EQ(ShareOverKey(key, key, around), (InkShare{0, key}));
  EXPECT_EQ(ShareOverKey(half, key, around), (InkShare{128, ink}));
  EXPECT_EQ(ShareOverKey(ink, key, around), (InkShare{255, ink}));
  // A colour on no way from the key to a neighbour is ink of its own.
  EXPECT_EQ(ShareOverKey(0x00FF00, key, around), (InkShare{255, 0x00FF00}));
  // Of two inks the pixel could be a share of, the stronger.
  const ColorWord grey = 0x808080, white = 0xFFFFFF;
  const ColorWord quarter_white = Over(key, white, 64);
  const ColorWord greys[] = {grey, white};
  EXPECT_EQ(ShareOverKey(quarter_white, key, greys), (InkShare{64, white}));
  // A channel exactly 2.5 off the way (here green, 2 x 29040 = 5 x 11616
  // in whole numbers) is still on it.
  EXPECT_EQ(ShareOverKey(0x62BC34, 0x70C63B, std::vector<ColorWord>{0x189A0F}),
            (InkShare{43, 0x189A0F}));
}

// Pictures of inks and their mixes over the key, each channel of a mix off
// by up to 3 (so some lie just off the way), a tenth of the pixels the key
// (so many have none beside them), of widths no multiple of eight.
struct MixedCase {
  ColorWord key;
  int width, height;
  std::uint32_t seed;
};
constexpr MixedCase kMixedCases[] = {
    {0x000000, 37, 11, 1}, {0xFFFFFF, 64, 9, 2}, {0x3070B0, 29, 6, 3}, {0xFFFFFF, 12, 3, 4}};

Raster MixedPicture(const MixedCase& c) {
  Raster picture(c.width, c.height);
  Random random;
  random.SetSeed(c.seed);
  const ColorWord inks[] = {0xFFFFFF, 0x1020E0, 0x00FF80, c.key ^ 0x404040u};
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      ColorWord colour = c.key;
      const ColorWord ink = inks[random(4)];
      const std::uint32_t kind = random(10);
      if (kind < 6) {
        colour = ink;
      } else if (kind < 9) {
        const ColorWord mix = Over(c.key, ink, static_cast<int>(random(256)));
        const auto off = [&](int v) {
          return std::clamp(v + static_cast<int>(random(7)) - 3, 0, 255);
        };
        colour = RgbWord(off(RedOf(mix)), off(GreenOf(mix)), off(BlueOf(mix)));
      }
      picture.SetPixel(x, y, colour);
    }
  }
  return picture;
}

// EdgesOfEight marks a pixel exactly where it is beside the key and ShareAt
// finds an ink among its neighbours other than the pixel itself, and gives
// its share as ShareAt does, eight pixels at a time inside the picture and
// one by one along its borders, looked at from any first pixel.
TEST(InkShare, EdgesOfEightAreThePixelsThatAreMixes) {
  int marked = 0, mixes_away_from_the_key = 0;
  for (const MixedCase& c : kMixedCases) {
    const Raster picture = MixedPicture(c);
    for (int y = 0; y < c.height; ++y) {
      for (const int first : {0, 1, 3}) {
        for (int x = first; x < c.width; x += 8) {
          InkShare shares[8];
          const unsigned bits = EdgesOfEight(picture, x, y, c.key, shares);
          for (int i = 0; i < 8 && x + i < c.width; ++i) {
            const ColorWord pixel = picture.Pixel(x + i, y);
            const InkShare share = ShareAt(picture, x + i, y, c.key);
            const bool mix = pixel != c.key && share.ink != pixel;
            const bool by_key = TouchesKey(picture, x + i, y, c.key);
            EXPECT_EQ((bits >> i & 1) != 0, mix && by_key)
                << "at " << x + i << "," << y << " key " << std::hex << c.key;
            if ((bits >> i & 1) != 0) {
              EXPECT_EQ(shares[i], share) << "at " << x + i << "," << y;
            }
            marked += mix && by_key ? 1 : 0;
            mixes_away_from_the_key += mix && !by_key ? 1 : 0;
          }
          EXPECT_EQ(bits >> std::min(8, c.width - x), 0u) << "past the row's end";
        }
      }
    }
  }
  // The pictures hold both kinds.
  EXPECT_GT(marked, 100);
  EXPECT_GT(mixes_away_from_the_key, 100);
}

// A see-through picture that cannot be partly see-through: smoothed edges
// become the line or the background, never a mix of the two; the click
// pen's strokes (palette colours, no mixes) are left as they are.
TEST(InkShare, SnapEdgesToKey) {
  Canvas c = FilledCanvas(kBack, 200, 200);
  Ring(c.Picture(), 100, 100, 60, 4, 0, true);
  SnapEdgesToKey(c.Picture(), kBack);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 200; ++x) {
      const ColorWord p = c.Picture().Pixel(x, y);
      EXPECT_TRUE(p == kBack || p == kLine) << x << "," << y << " " << std::hex << p;
    }
  }
  for (const int bg : {0, 1}) {
    Canvas clicked(640, 480);
    ClearSurface(clicked, bg);
    Random random;
    for (int i = 0; i < 40; ++i) {
      StrokeParams p{(i * 97) % 600, (i * 31) % 440, (i * 57) % 600, (i * 83) % 440, i % 6,
                     1 + i % 4,      1 + i % 7,      i % 9,          3 * (i % 10),   i % 2};
      DrawStroke(clicked, random, p);
      SprayDots(clicked, random, (i * 71) % 640, (i * 13) % 480, i % 6, 10, 40, 1 + i % 3);
    }
    const Raster before = clicked.Picture();
    SnapEdgesToKey(clicked.Picture(), BackgroundColor(bg));
    EXPECT_EQ(clicked.Picture(), before) << "background " << bg;
  }
}

}  // namespace
}  // namespace kestrin

// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/light_table.h"

#include <gtest/gtest.h>

#include <set>

#include "frames/frames.h"
#include "platform/bmp.h"
#include "support/temp_folder.h"

namespace kestrin::animation {
namespace {

std::vector<FrameEntry> Frames(std::initializer_list<long long> numbers) {
  std::vector<FrameEntry> frames;
  for (const long long n : numbers) frames.push_back({n, FrameFileName(n)});
  return frames;
}

std::vector<long long> Numbers(const std::vector<FrameEntry>& frames) {
  std::vector<long long> numbers;
  for (const FrameEntry& f : frames) numbers.push_back(f.number);
  return numbers;
}

TEST(LightTableTest, NeighboursAreTheNearestDrawingsOnEachSide) {
  const struct {
    long long number;
    int before, after;
    std::vector<long long> expected_before, expected_after;
  } cases[] = {
      {4, 2, 2, {2, 0}, {6, 8}},     // a drawing of its own at 4
      {5, 5, 5, {4, 2, 0}, {6, 8}},  // inside the hold of 4: 4 is the first before
      {0, 3, 1, {}, {2}},            // the first drawing
      {9, 1, 3, {8}, {}},            // past the last
      {4, 0, 0, {}, {}},             // switched to nothing
  };
  const auto frames = Frames({0, 2, 4, 6, 8});
  for (const auto& c : cases) {
    const Neighbours n = NeighboursOf(frames, c.number, c.before, c.after);
    EXPECT_EQ(Numbers(n.before), c.expected_before) << c.number;
    EXPECT_EQ(Numbers(n.after), c.expected_after) << c.number;
  }
}

// A 4 x 2 picture on a white background (its bottom-left pixel) with ink
// at the given columns of its first row.
Raster Inked(std::initializer_list<int> columns, ColorWord ink = 0x000000) {
  Raster r(4, 2);
  r.FillSpan(0, 0, 4, 0xFFFFFF);
  r.FillSpan(1, 0, 4, 0xFFFFFF);
  for (const int x : columns) r.SetPixel(x, 0, ink);
  return r;
}

TEST(LightTableTest, TintsFadeWithDistanceAndTheBackgroundIsSeeThrough) {
  const Raster near_before = Inked({0, 1});
  const Raster far_before = Inked({1, 2});
  const Raster near_after = Inked({3}, 0x123456);
  const LightLayer layer =
      BuildLightLayer({&near_before, &far_before}, {&near_after}, 100, 0x000000, 4, 3);
  ASSERT_EQ(layer.colour.size(), 12u);
  // Column 0: the nearest before at full strength: its tint.
  EXPECT_EQ(layer.ink[0], 1);
  EXPECT_EQ(layer.colour[0], kBeforeTint);
  // Column 2: the farther before alone, at half strength.
  EXPECT_EQ(layer.colour[2], 0x6C1818u);
  // Column 1: the nearer one on top of the farther one.
  EXPECT_EQ(layer.colour[1], kBeforeTint);
  // Column 3: the drawing after, whatever its ink's colour.
  EXPECT_EQ(layer.colour[3], kAfterTint);
  // The pictures' background and the row beyond them: background, no ink.
  for (std::size_t i = 4; i < 12; ++i) EXPECT_EQ(layer.ink[i], 0);
  EXPECT_EQ(layer.colour[9], 0u);
}

// An 80 x 60 photograph of light paper, every pixel a colour of its own,
// with a dark line down column 40 and a black letterbox row at the bottom
// (its see-through colour).
Raster Photograph() {
  Raster r(80, 60);
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 80; ++x) {
      const auto n = static_cast<std::uint32_t>(y * 80 + x);
      // Paper: light and nearly even, every pixel told apart in its low bits.
      ColorWord c = (0xE0u + (n & 0x1F)) << 16 | (0xE0u + ((n >> 5) & 0x1F)) << 8 |
                    (0xE0u + ((n >> 10) & 0x1F));
      if (x == 40) c = 0x101010u + (n & 0x0F);
      r.SetPixel(x, y, c);
    }
  }
  r.FillSpan(59, 0, 80, 0x000000);
  return r;
}

TEST(LightTableTest, APhotographShowsItsLinesAndADrawingItsWholeInk) {
  // A drawing, even with a smoothed edge of many shades: no weights.
  Raster drawing(80, 60);
  for (int y = 0; y < 60; ++y) drawing.FillSpan(y, 0, 80, 0x000000);
  for (int x = 0; x < 80; ++x) drawing.SetPixel(x, 10, static_cast<ColorWord>(x * 0x030303));
  EXPECT_TRUE(InkWeights(drawing).empty());
  const Raster photo = Photograph();
  ASSERT_EQ(InkWeights(photo).size(), 80u * 60u);
  const LightLayer layer = BuildLightLayer({&photo}, {}, 100, 0x000000, 80, 60);
  const auto at = [&layer](int x, int y) {
    return layer.colour[static_cast<std::size_t>(y) * 80 + x];
  };
  // The line strong, in the whole tint; the paper nearly clear; never one
  // colour over the picture's area.
  EXPECT_EQ(at(40, 20), kBeforeTint);
  const std::uint32_t paper = at(10, 20);
  EXPECT_LT((paper >> 16) & 0xFF, 0x30u);
  std::set<std::uint32_t> colours(layer.colour.begin(), layer.colour.end());
  EXPECT_GT(colours.size(), 2u);
  // The letterbox stays see-through.
  EXPECT_EQ(layer.ink[static_cast<std::size_t>(59) * 80 + 5], 0);
}

class LightTableFolderTest : public testing::TempFolderTest {};

TEST_F(LightTableFolderTest, TheLayerFollowsTheFolderAndIsEmptyWhenOff) {
  Write("000.bmp", EncodeBmp(Inked({0}), DefaultBmpLayout()));
  Write("002.bmp", EncodeBmp(Inked({2}), DefaultBmpLayout()));
  LightTable table(Dir());
  LightTableSettings settings;
  EXPECT_TRUE(table.Layer(1, settings, 0, 4, 2).Empty());
  settings.on = true;
  const LightLayer& layer = table.Layer(1, settings, 0, 4, 2);
  EXPECT_EQ(std::vector<std::uint8_t>(layer.ink),
            (std::vector<std::uint8_t>{1, 0, 1, 0, 0, 0, 0, 0}));
  // A drawing changed on the disk shows at the next look.
  Write("002.bmp", EncodeBmp(Inked({3}), DefaultBmpLayout()));
  EXPECT_EQ(table.Layer(1, settings, 0, 4, 2).ink,
            (std::vector<std::uint8_t>{1, 0, 0, 1, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace kestrin::animation

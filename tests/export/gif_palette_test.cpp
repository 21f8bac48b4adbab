// SPDX-License-Identifier: GPL-3.0-or-later
// The GIF's shared palette and each image's transparent index: the colours
// the frames' changes need come first, so images code with small codes,
// and an image's transparent index is a palette entry its changes do not
// use, never one more entry.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "export/export.h"
#include "support/decoders.h"
#include "support/temp_folder.h"

namespace kestrin::animation {
namespace {

class GifPaletteTest : public testing::TempFolderTest {
 protected:
  // Exports the frames and reads them back, each frame exactly as drawn.
  testing::DecodedGif ExportExactly(const std::vector<Raster>& frames) {
    const FrameSource source{static_cast<int>(frames.size()),
                             frames.front().Width(),
                             frames.front().Height(),
                             [&frames](int i) { return frames.at(i); },
                             {},
                             {},
                             {}};
    ExportOptions options;
    options.replace_existing = true;
    EXPECT_TRUE(ExportAnimation(source, P("a.gif"), options));
    testing::DecodedGif gif = testing::DecodeGif(P("a.gif"));
    EXPECT_TRUE(gif.global_palette);
    EXPECT_EQ(gif.frames.size(), frames.size());
    for (std::size_t i = 0; i < frames.size() && i < gif.frames.size(); ++i) {
      EXPECT_TRUE(gif.frames[i].picture == frames[i]) << "frame " << i;
    }
    return gif;
  }
};

const ColorWord kA = RgbWord(10, 10, 10), kB = RgbWord(200, 0, 0), kC = RgbWord(0, 200, 0),
                kD = RgbWord(0, 0, 200), kE = RgbWord(250, 250, 250);

TEST_F(GifPaletteTest, ListsFirstTheColoursTheFramesChangesNeed) {
  // The first frame shows E (first seen) and D only on its edges; every
  // later frame changes four whole rows into stripes of A and B or A and C.
  // Five colours: in the order first seen, C would be the fifth and its
  // images would need codes for eight indices.
  Raster first(16, 8);
  for (int y = 0; y < 8; ++y) first.FillSpan(y, 0, 16, kA);
  first.FillSpan(0, 0, 16, kE);
  first.FillSpan(7, 0, 16, kD);
  std::vector<Raster> frames{first};
  for (int f = 1; f <= 4; ++f) {
    Raster next = first;
    for (int y = 2; y < 6; ++y) {
      for (int x = 0; x < 16; ++x) {
        const bool stripe = (x + f) % 2 == 0;  // every pixel changes from frame to frame
        next.SetPixel(x, y, stripe ? (f % 2 ? kB : kC) : kA);
      }
    }
    frames.push_back(next);
  }
  const testing::DecodedGif gif = ExportExactly(frames);
  EXPECT_EQ(gif.global_colours, 8);
  const std::vector<int> code_sizes = testing::GifCodeSizes(P("a.gif"));
  ASSERT_EQ(code_sizes.size(), 5u);
  for (std::size_t i = 1; i < code_sizes.size(); ++i) {
    EXPECT_EQ(code_sizes[i], 2) << "image " << i;  // A and B or C among the first four
  }
}

TEST_F(GifPaletteTest, TakesAnIndexTheChangesDoNotUseForTransparency) {
  // Noise of three colours, then two corner pixels drawn over in a fourth:
  // the rectangle is the whole picture and is best left see-through, with a
  // palette of exactly four entries.
  const ColorWord three[] = {kA, kB, kC};
  Raster noise(64, 64);
  std::mt19937 random(3);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) noise.SetPixel(x, y, three[random() % 3]);
  }
  Raster drawn = noise;
  drawn.SetPixel(0, 0, kD);
  drawn.SetPixel(63, 63, kD);
  const testing::DecodedGif gif = ExportExactly({noise, drawn});
  EXPECT_EQ(gif.global_colours, 4);
  ASSERT_EQ(gif.transparent.size(), 2u);
  EXPECT_GE(gif.transparent[1], 0);
  EXPECT_LT(gif.transparent[1], 4);
}

TEST_F(GifPaletteTest, AnUnchangedPixelBeyondTheImagesCodesShowsThroughTheTransparentIndex) {
  // A column of eight colours in the first frame only; later frames change
  // two corners between A and B. The corners' rectangle covers the column,
  // whose indices lie beyond two-bit codes: the column must show through.
  Raster first(32, 32);
  for (int y = 0; y < 32; ++y) first.FillSpan(y, 0, 32, kA);
  for (int y = 0; y < 8; ++y) first.SetPixel(16, 4 + y, RgbWord(30 * y, 255 - 30 * y, 90));
  std::vector<Raster> frames{first};
  for (int f = 1; f <= 3; ++f) {
    Raster next = first;
    next.SetPixel(0, 0, f % 2 ? kB : kA);
    next.SetPixel(31, 31, f % 2 ? kB : kA);
    frames.push_back(next);
  }
  ExportExactly(frames);
  const std::vector<int> code_sizes = testing::GifCodeSizes(P("a.gif"));
  ASSERT_EQ(code_sizes.size(), 4u);
  for (std::size_t i = 1; i < code_sizes.size(); ++i) EXPECT_EQ(code_sizes[i], 2) << "image " << i;
}

}  // namespace
}  // namespace kestrin::animation

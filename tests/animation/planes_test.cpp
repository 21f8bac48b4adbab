// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/planes.h"

#include <gtest/gtest.h>

#include "animation/frame_steps.h"
#include "platform/bmp.h"
#include "support/temp_folder.h"

namespace kestrin::animation {
namespace {

Raster Plain(int width, int height, ColorWord colour) {
  Raster r(width, height);
  for (int y = 0; y < height; ++y) r.FillSpan(y, 0, width, colour);
  return r;
}

class PlanesTest : public testing::TempFolderTest {
 protected:
  void Picture(const std::string& name, const Raster& picture) {
    Write(name, EncodeBmp(picture, DefaultBmpLayout()));
  }
};

TEST_F(PlanesTest, APictureIsFittedKeepingItsShapeAndCentred) {
  // 100 x 25 into 40 x 30: 40 x 10, centred 10 rows down; only that is held.
  Picture("wide.bmp", Plain(100, 25, RgbWord(0, 200, 0)));
  const PlanePicture plane = ReadPlanePicture(P("wide.bmp"), 40, 30);
  EXPECT_EQ(plane.picture.Width(), 40);
  EXPECT_EQ(plane.picture.Height(), 30);
  EXPECT_EQ(plane.left, 0);
  EXPECT_EQ(plane.right, 40);
  EXPECT_EQ(plane.top, 10);
  EXPECT_EQ(plane.bottom, 20);
  EXPECT_EQ(plane.picture.Pixel(20, 15), RgbWord(0, 200, 0));
}

TEST_F(PlanesTest, AFolderShowsItsPictureOfTheNumberHeldUnderHoldTiming) {
  std::filesystem::create_directory(dir_ / "ref");
  Picture("ref/000.bmp", Plain(4, 3, RgbWord(10, 10, 10)));
  Picture("ref/002.bmp", Plain(4, 3, RgbWord(20, 20, 20)));
  PlaneStore store(Dir());
  const PlaneSettings plane{"ref", 50, true};
  const struct {
    long long number;
    Timing timing;
    int grey;  // -1: none
  } cases[] = {{0, Timing::kSkip, 10}, {1, Timing::kSkip, -1}, {1, Timing::kHold, 10},
               {2, Timing::kSkip, 20}, {7, Timing::kHold, 20}, {7, Timing::kSkip, -1}};
  for (const auto& c : cases) {
    const PlanePicture* shown = store.Picture(plane, c.number, c.timing, 4, 3);
    EXPECT_EQ(shown ? RedOf(shown->picture.Pixel(1, 1)) : -1, c.grey) << c.number;
  }
  // Hidden, at opacity 0, or no path: none.
  for (const PlaneSettings& off : {PlaneSettings{"ref", 50, false}, PlaneSettings{"ref", 0, true},
                                   PlaneSettings{"", 50, true}}) {
    EXPECT_EQ(store.Picture(off, 0, Timing::kHold, 4, 3), nullptr);
  }
}

TEST_F(PlanesTest, ABrokenPictureShowsNothingAndSaysWhyInOneLine) {
  Write("paper.bmp", {'B', 'M', 1, 2, 3});
  PlaneStore store(Dir());
  EXPECT_EQ(store.Picture({"paper.bmp", 100, true}, 0, Timing::kSkip, 4, 3), nullptr);
  EXPECT_NE(store.Problem().find("paper.bmp"), std::string::npos);
  EXPECT_EQ(store.Problem().find('\n'), std::string::npos);
  // Mended, it shows.
  Picture("paper.bmp", Plain(4, 3, RgbWord(1, 2, 3)));
  EXPECT_NE(store.Picture({"paper.bmp", 100, true}, 0, Timing::kSkip, 4, 3), nullptr);
  EXPECT_TRUE(store.Problem().empty());
}

TEST(PlanesComposeTest, TheDrawingLiesOverThePlanesByItsSeeThroughColour) {
  // A black drawing with one white pixel and a half-white edge beside it.
  Raster drawing = Plain(4, 3, 0);
  drawing.SetPixel(1, 1, RgbWord(255, 255, 255));
  drawing.SetPixel(2, 1, RgbWord(128, 128, 128));
  PlanePicture paper{Plain(4, 3, RgbWord(0, 0, 200)), 0, 0, 4, 3};
  UnderLayer under = BareUnder(0x000000, 4, 3);
  LayPlane(under, paper, 100);
  ComposeOver(drawing, under);
  EXPECT_EQ(drawing.Pixel(0, 0), RgbWord(0, 0, 200));      // the plane
  EXPECT_EQ(drawing.Pixel(1, 1), RgbWord(255, 255, 255));  // the line on top
  // The edge: half its ink over the plane, no ring of black.
  EXPECT_EQ(drawing.Pixel(2, 1), RgbWord(128, 128, 228));
  // At half opacity the plane is half over the drawing's see-through colour.
  UnderLayer half = BareUnder(0x000000, 4, 3);
  LayPlane(half, paper, 50);
  EXPECT_EQ(half.colour[0], 0x000064u);
  // Laid over another see-through colour: the drawing is left as it is.
  Raster white = Plain(4, 3, RgbWord(255, 255, 255));
  ComposeOver(white, under);
  EXPECT_EQ(white.Pixel(0, 0), RgbWord(255, 255, 255));
}

}  // namespace
}  // namespace kestrin::animation

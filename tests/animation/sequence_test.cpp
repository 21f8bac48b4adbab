// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/sequence.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include "support/frame_folder.h"

#include <filesystem>
#include <fstream>

#include "animation/folder_source.h"
#include "animation/packed_frame.h"
#include "platform/bmp.h"
#include "platform/files.h"

namespace kestrin::animation {
namespace {

namespace fs = std::filesystem;

using FolderTest = testing::FrameFolderTest;

TEST(FitToSizeTest, PlacesAtTheTopLeftOnBlack) {
  Raster small(2, 1);
  small.SetPixel(0, 0, 0x0000FF);
  small.SetPixel(1, 0, 0x00FF00);
  const Raster fitted = FitToSize(small, 3, 2);
  ASSERT_EQ(fitted.Width(), 3);
  ASSERT_EQ(fitted.Height(), 2);
  EXPECT_EQ(fitted.Pixel(0, 0), 0x0000FFu);
  EXPECT_EQ(fitted.Pixel(1, 0), 0x00FF00u);
  EXPECT_EQ(fitted.Pixel(2, 0), 0u);
  EXPECT_EQ(fitted.Pixel(0, 1), 0u);
  // A larger one is cut.
  const Raster cut = FitToSize(fitted, 1, 1);
  EXPECT_EQ(cut.Width(), 1);
  EXPECT_EQ(cut.Pixel(0, 0), 0x0000FFu);
}

TEST_F(FolderTest, AFolderRunTakesTheFirstFramesSize) {
  Frame("001.bmp", 4, 3, 0x112233);
  Frame("002.bmp", 2, 5, 0x445566);
  const FolderRun run = OpenFolderRun(Dir(), 0, 100);
  EXPECT_EQ(run.width, 4);
  EXPECT_EQ(run.height, 3);
  const FrameSource source = SourceOf(run);
  ASSERT_EQ(source.count, 2);
  const Raster second = source.frame(1);
  EXPECT_EQ(second.Width(), 4);
  EXPECT_EQ(second.Height(), 3);
  EXPECT_EQ(second.Pixel(1, 2), 0x445566u);
  EXPECT_EQ(second.Pixel(2, 0), 0u);
  EXPECT_THROW(OpenFolderRun(Dir(), 3, 100), Error);
}

TEST(PackedFrameTest, UnpacksToThePictureItWasMadeFrom) {
  // Runs of one colour, a run longer than a run can say, lone pixels, and
  // colours that differ in one channel only.
  Raster picture(300, 3);
  picture.FillSpan(0, 0, 300, 0x102030);
  picture.FillSpan(1, 0, 7, 0x000001);
  picture.FillSpan(1, 7, 300, 0x010000);
  for (int x = 0; x < 300; ++x) picture.SetPixel(x, 2, static_cast<ColorWord>(x * 0x010101 % 7));
  const PackedFrame packed(picture);
  EXPECT_EQ(packed.Width(), 300);
  EXPECT_EQ(packed.Height(), 3);
  EXPECT_EQ(packed.Unpacked(), picture);
  // Unpacking into a picture of another size gives it the frame's size.
  Raster into(2, 2);
  packed.UnpackInto(into);
  EXPECT_EQ(into, picture);
  // A frame that is mostly one colour takes little room.
  Raster frame(640, 480);
  frame.FillSpan(100, 10, 50, 0xFFFFFF);
  EXPECT_LT(PackedFrame(frame).Size(), 10'000u);
}

}  // namespace
}  // namespace kestrin::animation

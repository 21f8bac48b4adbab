// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/export_source.h"

#include <gtest/gtest.h>

#include "support/frame_folder.h"

namespace kestrin::animation {
namespace {

using FolderTest = testing::FrameFolderTest;

TEST_F(FolderTest, AFolderRunTakesTheFirstFramesSize) {
  Frame("001.bmp", 4, 3, 0x112233);
  Frame("002.bmp", 2, 5, 0x445566);
  const FolderRun run = OpenFolderRun(Dir(), 0, 100);
  EXPECT_EQ(run.width, 4);
  EXPECT_EQ(run.height, 3);
  const FrameSource source = SourceOf(run);
  ASSERT_EQ(source.count, 2);
  // The second file, 2 x 5, is fitted to the first frame's 4 x 3.
  const Raster second = source.frame(1);
  EXPECT_EQ(second.Width(), 4);
  EXPECT_EQ(second.Height(), 3);
  // Pixel 1,2 lies inside both sizes and keeps its colour; pixel 2,0 lies past the file's width of
  // 2 and comes back 0.
  EXPECT_EQ(second.Pixel(1, 2), 0x445566u);
  EXPECT_EQ(second.Pixel(2, 0), 0u);
  // With only two frames, a run starting at frame 3 throws.
  EXPECT_THROW(OpenFolderRun(Dir(), 3, 100), Error);
}

}  // namespace
}  // namespace kestrin::animation

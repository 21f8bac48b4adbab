// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/packed_frame.h"

#include <gtest/gtest.h>

namespace kestrin::animation {
namespace {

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

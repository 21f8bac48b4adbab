// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/frame_steps.h"

#include <gtest/gtest.h>

namespace kestrin::animation {
namespace {

// FitToSize copies into a new raster of the asked size from the top-left: a 2×1 picture in 3×2
// leaves column 2 and row 1 at 0, and a larger one loses what lies outside.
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

}  // namespace
}  // namespace kestrin::animation

// SPDX-License-Identifier: GPL-3.0-or-later
// A test folder that takes frames: one-colour BMP files of any size.
#pragma once

#include <string>

#include "platform/bmp.h"
#include "platform/raster.h"
#include "support/temp_folder.h"

namespace kestrin::testing {

class FrameFolderTest : public TempFolderTest {
 protected:
  // A frame of the given size filled with one colour.
  void Frame(const std::string& name, int width, int height, ColorWord colour) const {
    Raster raster(width, height);
    for (int y = 0; y < height; ++y) raster.FillSpan(y, 0, width, colour);
    Write(name, EncodeBmp(raster, DefaultBmpLayout()));
  }
};

}  // namespace kestrin::testing

// SPDX-License-Identifier: GPL-3.0-or-later
// Frames for the Qt tests' folders: a picture of one colour with a small
// square that tells where it came from, written as the program writes its
// frames; and a folder emptied for the next test.
#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <fstream>

#include "platform/bmp.h"
#include "platform/raster.h"

namespace kestrin::testing {

// width x height of `fill`, with a 10 x 10 square of `square` at (x, 100)
// when x is not negative.
inline Raster FramePicture(int width, int height, ColorWord fill, int x = -1,
                           ColorWord square = 0xFFFFFF) {
  Raster r(width, height);
  for (int y = 0; y < height; ++y) r.FillSpan(y, 0, width, fill);
  if (x >= 0) {
    for (int y = 100; y < 110 && y < height; ++y) r.FillSpan(y, x, x + 10, square);
  }
  return r;
}

inline void WriteFramePicture(const QString& path, const Raster& picture) {
  const auto bytes = EncodeBmp(picture, DefaultBmpLayout());
  std::ofstream(path.toStdString(), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// The folder as the next test finds it: there and empty.
inline bool EmptyFolder(const QTemporaryDir& dir) {
  return dir.isValid() && QDir(dir.path()).removeRecursively() && QDir().mkpath(dir.path());
}

}  // namespace kestrin::testing

// SPDX-License-Identifier: GPL-3.0-or-later
// A frame kept compactly while the player holds it: each row as runs of one
// colour. A frame drawn in Kestrin is mostly its background with some
// strokes, so a 900 KB picture packs into a few KB, and a thousand frames
// read ahead fit in a few MB. A picture whose colours change from pixel to
// pixel would take more room as runs (four bytes a run) than as itself
// (three bytes a pixel): such a frame is kept as the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/raster.h"

namespace kestrin::animation {

class PackedFrame {
 public:
  // Takes the picture over when it is kept as it is.
  explicit PackedFrame(Raster picture);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Bytes held.
  std::size_t Size() const { return runs_.size() * sizeof(runs_[0]) + raw_.ByteSize(); }
  // Whether it is kept as the picture itself rather than as runs; then the
  // picture can be shown as it is, without unpacking a copy.
  bool Raw() const { return !raw_.Empty(); }
  const Raster& RawPicture() const { return raw_; }

  // Unpacks into `into`, which takes the frame's size (its buffer is kept
  // when it has that size already, so showing frame after frame allocates
  // nothing).
  void UnpackInto(Raster& into) const;
  Raster Unpacked() const;

 private:
  int width_;
  int height_;
  // Per run: its length (1 to 255) in the top byte, its colour word below.
  std::vector<std::uint32_t> runs_;
  Raster raw_;  // the picture, when runs would take more room
};

}  // namespace kestrin::animation

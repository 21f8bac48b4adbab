// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/packed_frame.h"

#include <algorithm>
#include <cstring>

namespace kestrin::animation {

namespace {

constexpr int kLongestRun = 255;

// The length of the run that starts at column x of a row.
int RunAt(const std::uint8_t* row, int x, int width) {
  const std::uint8_t* first = row + 3 * x;
  int n = 1;
  while (x + n < width && n < kLongestRun && std::memcmp(first + 3 * n, first, 3) == 0) ++n;
  return n;
}

std::size_t CountRuns(const Raster& picture) {
  std::size_t runs = 0;
  for (int y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* row = picture.Row(y);
    for (int x = 0; x < picture.Width(); ++runs) x += RunAt(row, x, picture.Width());
  }
  return runs;
}

}  // namespace

PackedFrame::PackedFrame(Raster picture) : width_(picture.Width()), height_(picture.Height()) {
  // Counted first, so that the runs take exactly their room and a picture
  // that packs badly never holds both forms at once.
  const std::size_t runs = CountRuns(picture);
  if (runs * sizeof(std::uint32_t) >= picture.ByteSize() && !picture.Empty()) {
    raw_ = std::move(picture);
    return;
  }
  runs_.reserve(runs);
  for (int y = 0; y < height_; ++y) {
    const std::uint8_t* row = picture.Row(y);
    for (int x = 0; x < width_;) {
      const std::uint8_t* first = row + 3 * x;
      const int n = RunAt(row, x, width_);
      runs_.push_back(static_cast<std::uint32_t>(n) << 24 | RgbWord(first[2], first[1], first[0]));
      x += n;
    }
  }
}

void PackedFrame::UnpackInto(Raster& into) const {
  if (into.Width() != width_ || into.Height() != height_) into = Raster(width_, height_);
  if (Raw()) {
    std::copy_n(raw_.Data(), raw_.ByteSize(), into.Data());
    return;
  }
  std::size_t run = 0;
  for (int y = 0; y < height_; ++y) {
    // Runs never cross a row end.
    for (int x = 0; x < width_; ++run) {
      const int n = static_cast<int>(runs_[run] >> 24);
      into.FillSpan(y, x, x + n, runs_[run] & 0xFFFFFF);
      x += n;
    }
  }
}

Raster PackedFrame::Unpacked() const {
  Raster picture;
  UnpackInto(picture);
  return picture;
}

}  // namespace kestrin::animation

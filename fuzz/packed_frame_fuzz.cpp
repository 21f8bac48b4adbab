// SPDX-License-Identifier: GPL-3.0-or-later
// A picture made from arbitrary bytes, packed as the player keeps it, must
// unpack to the very same picture: into a new raster, into one of another
// size (which must take the frame's size) and into one of the frame's size
// holding another picture (whose buffer is reused).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/raster.h"
#include "playback/packed_frame.h"

namespace {

using kestrin::ColorWord;
using kestrin::Raster;

// Runs of colours from a small palette, so that long runs (past the 255 a
// run holds) and runs that end at a row's end both come up; a flag in front
// switches to one colour per pixel straight from the bytes.
Raster PictureOf(FuzzedDataProvider& in) {
  const int width = in.ConsumeIntegralInRange(0, 700);
  const int height = in.ConsumeIntegralInRange(0, 40);
  Raster picture(width, height);
  const bool noisy = in.ConsumeBool();
  std::vector<ColorWord> palette(in.ConsumeIntegralInRange<std::size_t>(1, 4));
  for (ColorWord& c : palette) c = in.ConsumeIntegral<std::uint32_t>() & 0xFFFFFF;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width;) {
      if (noisy) {
        picture.SetPixel(x++, y, in.ConsumeIntegral<std::uint32_t>() & 0xFFFFFF);
        continue;
      }
      const int run = in.ConsumeIntegralInRange(1, 600);
      const ColorWord c = palette[in.ConsumeIntegralInRange<std::size_t>(0, palette.size() - 1)];
      const int end = run < width - x ? x + run : width;
      picture.FillSpan(y, x, end, c);
      x = end;
    }
  }
  return picture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const int other_width = in.ConsumeIntegralInRange(0, 50);
  const int other_height = in.ConsumeIntegralInRange(0, 50);
  const Raster picture = PictureOf(in);
  const kestrin::animation::PackedFrame packed(picture);
  if (packed.Width() != picture.Width() || packed.Height() != picture.Height()) std::abort();
  if (!(packed.Unpacked() == picture)) std::abort();

  Raster into(other_width, other_height);
  for (int y = 0; y < into.Height(); ++y) into.FillSpan(y, 0, into.Width(), 0x123456);
  packed.UnpackInto(into);
  if (!(into == picture)) std::abort();

  // Showing another frame of the same size over it leaves nothing behind.
  Raster other(picture.Width(), picture.Height());
  for (int y = 0; y < other.Height(); ++y) other.FillSpan(y, 0, other.Width(), 0xABCDEF);
  const kestrin::animation::PackedFrame packed_other(other);
  packed_other.UnpackInto(into);
  if (!(into == other)) std::abort();
  packed.UnpackInto(into);
  if (!(into == picture)) std::abort();
  return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Replays an arbitrary stroke log through Undo. Most lines are well-formed
// presses with extreme values (any typed spinner value, pointer positions
// anywhere on a screen); some are raw text. Undo must end, paint only the
// surface, and keep the log's lines.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/form.h"
#include "input/stroke_log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  kestrin::TForm1 form(".", [](const std::string&) {});
  std::vector<std::string> lines;
  const int count = in.ConsumeIntegralInRange(0, 12);
  for (int i = 0; i < count && in.remaining_bytes() > 0; ++i) {
    if (in.ConsumeIntegralInRange(0, 7) == 0) {
      lines.push_back(in.ConsumeRandomLengthString(40));
      continue;
    }
    kestrin::PressValues v;
    v.tool = in.ConsumeIntegralInRange(0, 2);
    // Pointer positions come from the screen, held while dragging off the
    // surface: far, but not billions of pixels away.
    v.x = in.ConsumeIntegralInRange(-20000, 20000);
    v.y = in.ConsumeIntegralInRange(-20000, 20000);
    v.edge = in.ConsumeIntegral<int>();
    v.dim = in.ConsumeIntegral<int>();
    v.width = in.ConsumeIntegral<int>();
    v.wave = in.ConsumeIntegral<int>();
    v.bend = in.ConsumeIntegral<int>();
    v.turn = in.ConsumeIntegral<int>();
    v.eraser_size = in.ConsumeIntegral<int>();
    // "Numbers" takes at most two typed characters.
    v.numbers = in.ConsumeIntegralInRange(-9, 99);
    v.area = in.ConsumeIntegral<int>();
    v.dot_size = in.ConsumeIntegral<int>();
    lines.push_back(kestrin::FormatLogLine(in.ConsumeIntegralInRange(0, 1), v));
  }
  form.Memo2.lines = lines;
  form.Run([&] { form.Undo1Click(); });
  if (form.Memo2.lines.size() != (lines.empty() ? 0 : lines.size() - 1)) std::abort();
  const kestrin::Raster& surface = form.Image1.canvas.Picture();
  if (surface.Width() != 640 || surface.Height() != 480) std::abort();
  return 0;
}

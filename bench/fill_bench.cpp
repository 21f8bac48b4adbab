// SPDX-License-Identifier: GPL-3.0-or-later
// The bucket against the least a fill can do.
//
// BM_FillWhole fills the whole plain 640 x 480 surface (each iteration
// with the other of two colours, so every one fills it all); its floor,
// BM_MemsetFloor, is one memset of the surface's bytes. Goal: within 2x.
// BM_FillGapClosing5 fills the inside of a ring drawn with the even pen
// whose gap the 5-pixel gap closing holds, on a frame with more lines
// about it; goal: under 10 ms. BM_FillTolerance is the same fill without
// gap closing but with a tolerance (the masked path), for comparison.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "ratio_reporter.h"
#include "render/even_pen.h"
#include "render/fill.h"
#include "render/surface.h"

namespace kestrin {
namespace {

Raster Plain(ColorWord colour) {
  Raster r(kSurfaceWidth, kSurfaceHeight);
  for (int y = 0; y < r.Height(); ++y) r.FillSpan(y, 0, r.Width(), colour);
  return r;
}

// A frame of sketchy lines: a ring of radius 150 with a 4-pixel gap, and
// strokes crossing the rest of the surface.
Raster Sketch() {
  Raster r = Plain(0x000000);
  PenStroke stroke;
  std::vector<PenPoint> ring;
  for (double a = 0.05; a < 2 * std::numbers::pi - 0.05; a += 0.02) {
    ring.push_back({static_cast<std::int32_t>(std::lround((320 + 150 * std::cos(a)) * 16)),
                    static_cast<std::int32_t>(std::lround((240 + 150 * std::sin(a)) * 16)), 24});
  }
  PaintPenStroke(r, stroke, ring, 0xFFFFFF, true);
  for (int i = 0; i < 12; ++i) {
    PaintPenStroke(r, stroke, {{(i * 53 % 640) * 16, 0, 20}, {(i * 97 % 640) * 16, 479 * 16, 20}},
                   0xFFFFFF, true);
  }
  return r;
}

void BM_FillWhole(benchmark::State& state) {
  Raster r = Plain(0x000000);
  Filler filler;
  ColorWord colour = 0x0000FF;
  for (auto _ : state) {
    filler.Fill(r, {320, 240, colour, 0, 0});
    colour ^= 0x00FFFF;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FillWhole);

void BM_MemsetFloor(benchmark::State& state) {
  Raster r = Plain(0x000000);
  int value = 0;
  for (auto _ : state) {
    std::memset(r.Data(), ++value & 0xFF, r.ByteSize());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemsetFloor);

void FillSketch(benchmark::State& state, int tolerance, int gap) {
  const Raster sketch = Sketch();
  Raster r = sketch;
  Filler filler;
  {
    // The gap holds: the corner outside the ring stays unfilled.
    filler.Fill(r, {320, 240, 0x0000FF, tolerance, gap});
    if (gap > 0 && r.Pixel(2, 2) == 0x0000FFu) state.SkipWithError("the paint ran out");
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(r.Data(), sketch.Data(), r.ByteSize());
    state.ResumeTiming();
    filler.Fill(r, {320, 240, 0x0000FF, tolerance, gap});
    benchmark::ClobberMemory();
  }
}
void BM_FillGapClosing5(benchmark::State& state) { FillSketch(state, 0, 5); }
BENCHMARK(BM_FillGapClosing5)->Unit(benchmark::kMillisecond);
void BM_FillTolerance(benchmark::State& state) { FillSketch(state, 10, 0); }
BENCHMARK(BM_FillTolerance)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrin

int main(int argc, char** argv) {
  kestrin::bench::RatioReporter reporter;
  reporter.CompareTime("BM_FillWhole", "BM_MemsetFloor", 2.0);
  reporter.Bound("BM_FillGapClosing5", 0.010);
  return kestrin::bench::RunWithDefaults(argc, argv, {"--benchmark_repetitions=5"}, reporter);
}

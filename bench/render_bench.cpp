// SPDX-License-Identifier: GPL-3.0-or-later
// The tool renderers against their floors.
//
// Each renderer is timed on the 640 x 480 surface: the longest stroke
// (corner (0,0) to (639,479), default pen: edge 5, dim 1, width 2, wave 1,
// bend 0, turn 0), a default stroke 40 pixels long, a default spray (count
// 10, area 30, size 1) and an eraser disc of size 50. Its floor is a bare
// loop doing the same work that call does, counted by an instrumented run
// (MeasureStroke and friends): that many pixel writes and that many sines.
// Every iteration replays the same call (the random source is reset), so
// both sides do the same work. Each renderer reports its pixel writes, sines
// and ratio to the floor as counters; the summary sets the medians against
// the goal of 2x, and the long stroke against 1 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>

#include "floor.h"
#include "ratio_reporter.h"
#include "render/surface.h"
#include "render/tools.h"

namespace kestrin {
namespace {

using Clock = std::chrono::steady_clock;
using bench::FloorWork;

Canvas ClearedSurface() {
  Canvas surface(kSurfaceWidth, kSurfaceHeight);
  ClearSurface(surface, 0);
  return surface;
}

StrokeParams DefaultPen(int x0, int y0, int x1, int y1) {
  StrokeParams p;  // edge 5, dim 1, width 2, wave 1, bend 0, turn 0
  p.x0 = x0;
  p.y0 = y0;
  p.x1 = x1;
  p.y1 = y1;
  return p;
}

double SecondsPer(const std::function<void()>& run) {
  // Best of a few batches of at least 20 ms.
  double best = 1e9;
  for (int batch = 0; batch < 5; ++batch) {
    std::int64_t n = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
      run();
      ++n;
      elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < 0.02);
    best = std::min(best, elapsed / static_cast<double>(n));
  }
  return best;
}

// Times `render` (after `reset`) and reports the work and the in-run ratio
// to the floor of that work.
void RunRenderer(benchmark::State& state, const RenderWork& work,
                 const std::function<void()>& reset, const std::function<void()>& render) {
  Raster scratch(kSurfaceWidth, kSurfaceHeight);
  const double floor = SecondsPer([&] { FloorWork(scratch, work); });
  double total = 0;
  for (auto _ : state) {
    reset();
    const auto start = Clock::now();
    render();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
  }
  const double per_call = total / static_cast<double>(state.iterations());
  state.counters["pixel_writes"] = static_cast<double>(work.pixel_writes);
  state.counters["sines"] = static_cast<double>(work.sines);
  state.counters["floor_us"] = floor * 1e6;
  state.counters["ratio_to_floor"] = per_call / floor;
}

void RunFloor(benchmark::State& state, const RenderWork& work) {
  Raster scratch(kSurfaceWidth, kSurfaceHeight);
  for (auto _ : state) {
    const auto start = Clock::now();
    FloorWork(scratch, work);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["pixel_writes"] = static_cast<double>(work.pixel_writes);
  state.counters["sines"] = static_cast<double>(work.sines);
}

RenderWork StrokeWork(const StrokeParams& p) {
  return MeasureStroke(ClearedSurface(), Random(), p);
}

const StrokeParams kLongStroke = DefaultPen(0, 0, 639, 479);
const StrokeParams kShortStroke = DefaultPen(300, 240, 340, 240);

void BM_StrokeCornerToCorner(benchmark::State& state) {
  Canvas surface = ClearedSurface();
  Random random;
  RunRenderer(
      state, StrokeWork(kLongStroke), [&] { random.SetSeed(0); },
      [&] { DrawStroke(surface, random, kLongStroke); });
}
BENCHMARK(BM_StrokeCornerToCorner)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_StrokeCornerToCornerFloor(benchmark::State& state) {
  RunFloor(state, StrokeWork(kLongStroke));
}
BENCHMARK(BM_StrokeCornerToCornerFloor)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_Stroke40(benchmark::State& state) {
  Canvas surface = ClearedSurface();
  Random random;
  RunRenderer(
      state, StrokeWork(kShortStroke), [&] { random.SetSeed(0); },
      [&] { DrawStroke(surface, random, kShortStroke); });
}
BENCHMARK(BM_Stroke40)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_Stroke40Floor(benchmark::State& state) { RunFloor(state, StrokeWork(kShortStroke)); }
BENCHMARK(BM_Stroke40Floor)->UseManualTime()->Unit(benchmark::kMicrosecond);

RenderWork SprayWork() { return MeasureSpray(ClearedSurface(), Random(), 320, 240, 5, 10, 30, 1); }

void BM_Spray(benchmark::State& state) {
  Canvas surface = ClearedSurface();
  Random random;
  RunRenderer(
      state, SprayWork(), [&] { random.SetSeed(0); },
      [&] { SprayDots(surface, random, 320, 240, 5, 10, 30, 1); });
}
BENCHMARK(BM_Spray)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SprayFloor(benchmark::State& state) { RunFloor(state, SprayWork()); }
BENCHMARK(BM_SprayFloor)->UseManualTime()->Unit(benchmark::kMicrosecond);

RenderWork EraserWork() { return MeasureDisc(ClearedSurface(), 320, 240, 50, -1, -1); }

void BM_Eraser(benchmark::State& state) {
  Canvas surface = ClearedSurface();
  RunRenderer(
      state, EraserWork(), [] {}, [&] { DrawDisc(surface, 320, 240, 50, -1, -1); });
}
BENCHMARK(BM_Eraser)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_EraserFloor(benchmark::State& state) { RunFloor(state, EraserWork()); }
BENCHMARK(BM_EraserFloor)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrin

int main(int argc, char** argv) {
  kestrin::bench::RatioReporter reporter;
  for (const char* name : {"BM_StrokeCornerToCorner", "BM_Stroke40", "BM_Spray", "BM_Eraser"}) {
    reporter.CompareTime(name, std::string(name) + "Floor", 2.0);
  }
  reporter.Bound("BM_StrokeCornerToCorner", 1e-3);
  return kestrin::bench::RunWithDefaults(
      argc, argv,
      {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
       "--benchmark_min_time=0.2"},
      reporter);
}

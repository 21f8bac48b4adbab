// SPDX-License-Identifier: GPL-3.0-or-later
// The bucket against the least a fill can do, on the pictures it meets.
//
// Each benchmark times single fills of one picture (the picture is put
// back, untimed, between them: only the rows the fill changed) and reports
// the median and the 99th percentile of one fill as counters p50_us and
// p99_us. The floor, BM_MemsetFloor, is one memset of the surface's bytes
// timed the same way; every fill is set against it in the summary.
//
// Goals: BM_FillWhole, filling the whole plain 640 x 480 surface, within
// 2x the floor; BM_FillGapClosing5, the inside of a ring drawn with the
// even pen whose gap the 5-pixel gap closing holds, on a frame with more
// lines about it, under 10 ms. The rest show how the fill fares elsewhere:
// the whole surface with gap closing, a surface full of replayed click-pen
// strokes or of freehand strokes (filling the background), full-colour
// noise with a tolerance, a closed ring with smoothed or hard edges, and a
// small closed shape on a full surface (which must not cost a whole one).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "render/even_pen.h"
#include "render/fill.h"
#include "render/surface.h"
#include "sequences.h"

namespace kestrin {
namespace {

using Clock = std::chrono::steady_clock;
constexpr ColorWord kBlack = 0x000000, kWhite = 0xFFFFFF, kRed = 0x0000FF;

Raster Plain(ColorWord colour) {
  Raster r(kSurfaceWidth, kSurfaceHeight);
  for (int y = 0; y < r.Height(); ++y) r.FillSpan(y, 0, r.Width(), colour);
  return r;
}

PenPoint At(double x, double y, double radius) {
  return {static_cast<std::int32_t>(std::lround(x * kPenSubpixel)),
          static_cast<std::int32_t>(std::lround(y * kPenSubpixel)),
          static_cast<std::int32_t>(std::lround(radius * kPenSubpixel))};
}

// A ring of the even pen 3 pixels wide, leaving out `gap` radians at the
// right (none: closed).
void Ring(Raster& r, double cx, double cy, double radius, double gap, bool smooth) {
  PenStroke stroke;
  std::vector<PenPoint> ring;
  for (double a = gap / 2; a < 2 * std::numbers::pi - gap / 2; a += 0.02) {
    ring.push_back(At(cx + radius * std::cos(a), cy + radius * std::sin(a), 1.5));
  }
  ring.push_back(ring.front());
  if (gap > 0) ring.pop_back();
  PaintPenStroke(r, stroke, ring, kWhite, smooth);
}

// A frame of sketchy lines: a ring of radius 150 with a 4-pixel gap, and
// strokes crossing the rest of the surface.
Raster Sketch(bool smooth) {
  Raster r = Plain(kBlack);
  Ring(r, 320, 240, 150, 0.1, smooth);
  PenStroke stroke;
  for (int i = 0; i < 12; ++i) {
    PaintPenStroke(r, stroke, {{(i * 53 % 640) * 16, 0, 20}, {(i * 97 % 640) * 16, 479 * 16, 20}},
                   kWhite, smooth);
  }
  return r;
}

// 300 freehand strokes wandering over the surface, smoothed, 1 to 4 pixels
// wide.
Raster Freehand() {
  Raster r = Plain(kBlack);
  std::mt19937 random(2024);
  std::uniform_real_distribution<double> unit(0, 1);
  PenStroke stroke;
  for (int s = 0; s < 300; ++s) {
    double x = unit(random) * 640, y = unit(random) * 480, a = unit(random) * 6.3;
    const double radius = 0.5 + unit(random) * 1.5;
    std::vector<PenPoint> points;
    for (int k = 0; k < 30; ++k) {
      points.push_back(At(std::clamp(x, 0.0, 639.0), std::clamp(y, 0.0, 479.0), radius));
      a += (unit(random) - 0.5) * 0.8;
      x += 4 * std::cos(a);
      y += 4 * std::sin(a);
    }
    PaintPenStroke(r, stroke, points, kWhite, true);
  }
  return r;
}

// 600 presses of the click pen (lines, eraser discs, sprays) replayed
// through the form's press handler.
Raster Replayed() {
  const std::string scratch =
      (std::filesystem::temp_directory_path() / ("kestrin-fill-bench-" + std::to_string(getpid())))
          .string();
  Raster r;
  bench::PressedPicture(scratch, 600, 4711, 0, nullptr, 0, r);
  std::filesystem::remove_all(scratch);
  return r;
}

Raster Noise() {
  Raster r = Plain(kBlack);
  std::mt19937 random(99);
  for (int y = 0; y < r.Height(); ++y) {
    for (int x = 0; x < r.Width(); ++x) r.SetPixel(x, y, random() & 0xFFFFFF);
  }
  return r;
}

Raster ClosedRing(bool smooth) {
  Raster r = Plain(kBlack);
  Ring(r, 320, 240, 150, 0, smooth);
  return r;
}

// The freehand frame with a small closed ring (radius 8) drawn over it.
Raster SmallShape() {
  Raster r = Freehand();
  for (int y = 200; y < 240; ++y) r.FillSpan(y, 300, 340, kBlack);
  Ring(r, 320, 220, 8, 0, true);
  return r;
}

// The pixel of the picture's background (its bottom-left colour) nearest
// the centre, to press on.
FillRequest OnBackground(const Raster& r, int tolerance, int gap) {
  const ColorWord background = r.Pixel(0, r.Height() - 1);
  for (int d = 0; d < 240; ++d) {
    for (int y = 240 - d; y <= 240 + d; ++y) {
      for (int x = 320 - d; x <= 320 + d; ++x) {
        if (r.Pixel(x, y) == background) return {x, y, kRed, tolerance, gap};
      }
    }
  }
  return {320, 240, kRed, tolerance, gap};
}

struct Samples {
  std::vector<double> seconds;
  void Report(benchmark::State& state) {
    if (seconds.empty()) return;
    std::sort(seconds.begin(), seconds.end());
    const auto at = [this](double q) {
      return seconds[std::min(seconds.size() - 1, static_cast<std::size_t>(q * seconds.size()))];
    };
    state.counters["p50_us"] = at(0.5) * 1e6;
    state.counters["p99_us"] = at(0.99) * 1e6;
  }
};

void TimeFills(benchmark::State& state, const Raster& picture, const FillRequest& request) {
  Raster r = picture;
  Filler filler;
  Samples samples;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const PixelBox box = filler.Fill(r, request);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::ClobberMemory();
    state.SetIterationTime(seconds);
    samples.seconds.push_back(seconds);
    for (int y = box.top; y < box.bottom; ++y) {
      std::memcpy(r.Row(y) + 3 * box.left, picture.Row(y) + 3 * box.left,
                  static_cast<std::size_t>(box.right - box.left) * 3);
    }
  }
  samples.Report(state);
}

void BM_MemsetFloor(benchmark::State& state) {
  Raster r = Plain(kBlack);
  Samples samples;
  int value = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    std::memset(r.Data(), ++value & 0xFF, r.ByteSize());
    benchmark::ClobberMemory();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    samples.seconds.push_back(seconds);
  }
  samples.Report(state);
}

struct Case {
  const char* name;
  Raster (*picture)();
  // The press; none: on the background nearest the centre.
  bool on_background;
  FillRequest request;
};

Raster Empty() { return Plain(kBlack); }
Raster SketchSmooth() { return Sketch(true); }
Raster SketchHard() { return Sketch(false); }
Raster RingSmooth() { return ClosedRing(true); }
Raster RingHard() { return ClosedRing(false); }

const Case kCases[] = {
    {"BM_FillWhole", Empty, false, {320, 240, kRed, 0, 0}},
    {"BM_FillWholeGap5", Empty, false, {320, 240, kRed, 0, 5}},
    {"BM_FillGapClosing5", SketchSmooth, false, {320, 240, kRed, 0, 5}},
    {"BM_FillGapClosing5Hard", SketchHard, false, {320, 240, kRed, 0, 5}},
    {"BM_FillGapClosing32", SketchSmooth, false, {320, 240, kRed, 0, 32}},
    {"BM_FillTolerance", SketchSmooth, false, {320, 240, kRed, 10, 0}},
    {"BM_FillReplayed", Replayed, true, {0, 0, kRed, 0, 0}},
    {"BM_FillReplayedGap5", Replayed, true, {0, 0, kRed, 0, 5}},
    {"BM_FillFreehand", Freehand, true, {0, 0, kRed, 0, 0}},
    {"BM_FillFreehandGap5", Freehand, true, {0, 0, kRed, 0, 5}},
    {"BM_FillNoiseTolerance40", Noise, false, {320, 240, kRed, 40, 0}},
    {"BM_FillNoiseTolerance120", Noise, false, {320, 240, kRed, 120, 0}},
    {"BM_FillNoiseTolerance120Gap5", Noise, false, {320, 240, kRed, 120, 5}},
    {"BM_FillRingSmooth", RingSmooth, false, {320, 240, kRed, 0, 0}},
    {"BM_FillRingHard", RingHard, false, {320, 240, kRed, 0, 0}},
    {"BM_FillSmall", SmallShape, false, {320, 220, kRed, 0, 0}},
    {"BM_FillSmallGap5", SmallShape, false, {320, 220, kRed, 0, 5}},
};

}  // namespace
}  // namespace kestrin

int main(int argc, char** argv) {
  using namespace kestrin;
  benchmark::RegisterBenchmark("BM_MemsetFloor", BM_MemsetFloor)->UseManualTime();
  bench::RatioReporter reporter;
  for (const Case& c : kCases) {
    const Raster picture = c.picture();
    const FillRequest request =
        c.on_background ? OnBackground(picture, c.request.tolerance, c.request.gap) : c.request;
    benchmark::RegisterBenchmark(c.name, [picture, request](benchmark::State& state) {
      TimeFills(state, picture, request);
    })->UseManualTime();
    const bool whole = std::string(c.name) == "BM_FillWhole";
    reporter.CompareTime(c.name, "BM_MemsetFloor", whole ? 2.0 : 0, false);
    reporter.CompareCounter(c.name, "BM_MemsetFloor", "p99_us", 0);
  }
  reporter.Bound("BM_FillGapClosing5", 0.010);
  return bench::RunWithDefaults(argc, argv, {"--benchmark_repetitions=5"}, reporter);
}

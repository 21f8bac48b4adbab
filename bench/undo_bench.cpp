// SPDX-License-Identifier: GPL-3.0-or-later
// Undo on long stroke logs against the floor of the very drawing work that
// log replays.
//
// A log of 1,000 or 10,000 presses is made through the real press handler:
// a realistic mix of pen lines (strokes of 20 to 80 pixels, the default
// pen), eraser discs and dot sprays spread over the surface. Each iteration
// times one Undo (remove the last line, clear, replay everything else) and
// then puts the removed line back, untimed, so every Undo replays the same
// log. The floor is a bare loop of as many pixel writes and sines as that
// replay does, counted line by line with the instrumented renderers; the
// clear of the surface counts as 640 x 480 writes. Goal: within 1.5x of the
// floor, growing linearly with the log.
//
// BM_UndoFreehand1000 draws 1,000 freehand strokes (20 to 60 pointer moves
// each, the even pen at 4 pixels, smoothed, with now and then a fill) with
// the Draw menu's model, as a long session leaves the log, and times Undo
// as above: the replay starts from its checkpoints. BM_UndoFreehandFirst
// times the first Undo after drawing them, before any checkpoint exists.
// Goal for both: under 100 ms.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/draw_tools.h"
#include "app/form.h"
#include "click_log.h"
#include "floor.h"
#include "platform/text.h"
#include "ratio_reporter.h"
#include "render/surface.h"
#include "render/tools.h"

namespace kestrin {
namespace {

using bench::Fields;
using bench::MakeLog;
using Clock = std::chrono::steady_clock;

std::string TempFolder() {
  const auto dir =
      std::filesystem::temp_directory_path() / ("kestrin-undo-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return dir.string();
}

// The pixel writes and sines a replay of `lines` does, walked line by line
// the way the replay walks it, on a scratch surface with its own random
// source at `seed`.
RenderWork CountReplay(const std::vector<std::string>& lines, std::uint32_t seed) {
  RenderWork total{static_cast<std::uint64_t>(kSurfaceWidth) * kSurfaceHeight, 0};
  Canvas surface(kSurfaceWidth, kSurfaceHeight);
  ClearSurface(surface, 0);
  Random random;
  random.SetSeed(seed);
  PenLine line;
  for (const std::string& text : lines) {
    const std::vector<int> f = Fields(text);
    line.LineState = f[0];
    const int tool = f[1];
    PressValues v;
    v.tool = tool;
    v.x = f[2];
    v.y = f[3];
    RenderWork work;
    if (line.LineState == 1) {
      if (tool == kToolPen) {
        StrokeParams p{line.Anchor.x, line.Anchor.y, v.x, v.y, f[4], f[5], f[6], f[7], f[8], f[9]};
        work = MeasureStroke(surface, random, p);
      } else if (tool == kToolErase) {
        work = MeasureDisc(surface, v.x, v.y, f[4], -1, -1);
      } else {
        work = MeasureSpray(surface, random, v.x, v.y, f[4], f[5], f[6], f[7]);
      }
    }
    total.pixel_writes += work.pixel_writes;
    total.sines += work.sines;
    // Advance the scratch surface and random source exactly as the replay does.
    if (tool == kToolPen) {
      v.edge = f[4], v.dim = f[5], v.width = f[6], v.wave = f[7], v.bend = f[8], v.turn = f[9];
    } else if (tool == kToolErase) {
      v.eraser_size = f[4];
    } else {
      v.edge = f[4], v.numbers = f[5], v.area = f[6], v.dot_size = f[7];
    }
    ActOnLeftPress(line, surface, random, v);
  }
  return total;
}

double SecondsPer(const std::function<void()>& run) {
  double best = 1e9;
  for (int batch = 0; batch < 3; ++batch) {
    const auto start = Clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

void BM_Undo(benchmark::State& state, int presses) {
  TForm1 form(TempFolder(), [](const std::string&) {});
  form.FormCreate();
  MakeLog(form, presses);
  const std::string last = form.Memo2.lines.back();
  std::vector<std::string> remaining = form.Memo2.lines;
  remaining.pop_back();
  const RenderWork work = CountReplay(remaining, form.Rand.Seed());
  Raster scratch(kSurfaceWidth, kSurfaceHeight);
  const double floor = SecondsPer([&] { bench::FloorWork(scratch, work); });
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    form.Undo1Click();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
    form.Memo2.lines.push_back(last);
  }
  const double per_undo = total / static_cast<double>(state.iterations());
  state.counters["presses"] = presses;
  state.counters["us_per_press"] = per_undo * 1e6 / presses;
  state.counters["pixel_writes"] = static_cast<double>(work.pixel_writes);
  state.counters["sines"] = static_cast<double>(work.sines);
  state.counters["floor_ms"] = floor * 1e3;
  state.counters["ratio_to_floor"] = per_undo / floor;
}
void BM_UndoFloor(benchmark::State& state, int presses) {
  TForm1 form(TempFolder(), [](const std::string&) {});
  form.FormCreate();
  MakeLog(form, presses);
  std::vector<std::string> remaining = form.Memo2.lines;
  remaining.pop_back();
  const RenderWork work = CountReplay(remaining, form.Rand.Seed());
  Raster scratch(kSurfaceWidth, kSurfaceHeight);
  for (auto _ : state) {
    const auto start = Clock::now();
    bench::FloorWork(scratch, work);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["pixel_writes"] = static_cast<double>(work.pixel_writes);
  state.counters["sines"] = static_cast<double>(work.sines);
}
// 1,000 freehand strokes drawn with the pointer through the Draw menu's
// model; every 50th press fills instead.
void DrawFreehand(TForm1& form, DrawTools& tools, int strokes) {
  std::mt19937 gen(777);
  std::uniform_real_distribution<double> where(20, 620), turn(0, 6.2831853);
  std::uniform_int_distribution<int> moves(20, 60);
  tools.SetFreehand(true);
  for (int i = 0; i < strokes; ++i) {
    double x = where(gen), y = std::fmod(where(gen), 440) + 20;
    if (i % 50 == 49) {
      tools.SetTool(PressTool::kBucket);
      tools.SetColour(static_cast<ColorWord>(gen()) & 0xFFFFFF);
      tools.Press({x, y, PointerButton::kLeft});
      tools.SetTool(PressTool::kDraw);
      continue;
    }
    tools.Press({x, y, PointerButton::kLeft});
    double a = turn(gen);
    const int n = moves(gen);
    for (int k = 0; k < n; ++k) {
      a += 0.15;
      x = std::clamp(x + 3 * std::cos(a), 0.0, 639.0);
      y = std::clamp(y + 3 * std::sin(a), 0.0, 479.0);
      tools.Move({x, y});
    }
    tools.Release({x, y, PointerButton::kLeft});
  }
  (void)form;
}

void BM_UndoFreehand(benchmark::State& state, bool first) {
  for (auto _ : state) {
    state.PauseTiming();
    TForm1 form(TempFolder(), [](const std::string&) {});
    form.FormCreate();
    DrawTools tools(form);
    DrawFreehand(form, tools, 1000);
    state.ResumeTiming();
    form.Undo1Click();
    if (!first) {
      // Undo as the session goes on: the checkpoints of the first replay
      // stand; the line comes back and is undone again.
      state.PauseTiming();
      form.Redo1Click();
      state.ResumeTiming();
      const auto start = Clock::now();
      form.Undo1Click();
      state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
  }
}

void Register() {
  benchmark::RegisterBenchmark("BM_UndoFreehandFirst", BM_UndoFreehand, true)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  benchmark::RegisterBenchmark("BM_UndoFreehand1000", BM_UndoFreehand, false)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  for (int presses : {1000, 10000}) {
    const std::string n = std::to_string(presses);
    benchmark::RegisterBenchmark(("BM_Undo" + n).c_str(), BM_Undo, presses)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_UndoFloor" + n).c_str(), BM_UndoFloor, presses)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace
}  // namespace kestrin

int main(int argc, char** argv) {
  kestrin::Register();
  kestrin::bench::RatioReporter reporter;
  reporter.CompareTime("BM_Undo1000", "BM_UndoFloor1000", 1.5);
  reporter.CompareTime("BM_Undo10000", "BM_UndoFloor10000", 1.5);
  reporter.Bound("BM_UndoFreehandFirst", 0.100);
  reporter.Bound("BM_UndoFreehand1000", 0.100);
  const int status = kestrin::bench::RunWithDefaults(
      argc, argv, {"--benchmark_repetitions=3", "--benchmark_min_time=0.5"}, reporter);
  std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                              ("kestrin-undo-bench-" + std::to_string(getpid())));
  return status;
}

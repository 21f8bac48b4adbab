// SPDX-License-Identifier: GPL-3.0-or-later
// One pointer event of a freehand stroke, painted and shown, in the real
// window on Qt's offscreen platform (unless QT_QPA_PLATFORM says otherwise).
//
// BM_FreehandEvent100 and BM_FreehandEvent400 drag the even pen (4 pixels,
// smoothed, the stabiliser low) at 100 % and at 400 %: each iteration is
// one mouse move of 3 window pixels sent to the surface, followed by the
// event loop's repaint, timed together. The 50th and 99th percentiles of
// the single events are the counters p50_us and p99_us; the goal is a 99th
// percentile under 1 ms (a 240 Hz tablet sends one every 4.2 ms). The
// floor, BM_BareLine, draws the same 3-pixel segment into the same raster
// with the canvas's one-pixel line and nothing else.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "gui/draw_view.h"
#include "gui/look.h"
#include "gui/program.h"
#include "ratio_reporter.h"

namespace kestrin {
namespace {

using Clock = std::chrono::steady_clock;

void Send(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButton button,
          Qt::MouseButtons held) {
  QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

// The pointer's way: loops over the box, 3 window pixels a move.
QPointF Along(long long step) {
  const double a = step * 0.01;
  return {320 + 250 * std::cos(a) * std::sin(a * 0.37), 240 + 200 * std::sin(a * 1.3)};
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

void BM_FreehandEvent(benchmark::State& state, double zoom) {
  QTemporaryDir dir;
  gui::Program program(dir.path().toStdString(), "kestrin", [](const std::string&) {});
  gui::MainWindow& window = program.Window();
  window.show();
  QApplication::processEvents();
  DrawTools& tools = window.Draw()->Tools();
  tools.SetFreehand(true);
  DrawChoices choices = tools.Choices();
  choices.pen = {4, 1, 0, Stabiliser::kLow};
  choices.smooth = true;
  tools.SetChoices(choices);
  while (tools.View().Zoom() < zoom) tools.Wheel(320, 240, 120, true);
  QWidget* surface = window.Surface();
  std::vector<double> seconds;
  long long step = 0;
  Send(surface, QEvent::MouseButtonPress, Along(step), Qt::LeftButton, Qt::LeftButton);
  for (auto _ : state) {
    ++step;
    if (step % 400 == 0) {
      // A new stroke now and then, as a hand draws.
      state.PauseTiming();
      Send(surface, QEvent::MouseButtonRelease, Along(step - 1), Qt::LeftButton, Qt::NoButton);
      Send(surface, QEvent::MouseButtonPress, Along(step), Qt::LeftButton, Qt::LeftButton);
      QApplication::processEvents();
      state.ResumeTiming();
    }
    const auto start = Clock::now();
    Send(surface, QEvent::MouseMove, Along(step), Qt::NoButton, Qt::LeftButton);
    QApplication::processEvents();
    seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  Send(surface, QEvent::MouseButtonRelease, Along(step), Qt::LeftButton, Qt::NoButton);
  state.counters["p50_us"] = Percentile(seconds, 0.5) * 1e6;
  state.counters["p99_us"] = Percentile(seconds, 0.99) * 1e6;
}

void BM_BareLine(benchmark::State& state) {
  Canvas canvas(640, 480);
  canvas.SetPen(0xFFFFFF);
  long long step = 0;
  for (auto _ : state) {
    const QPointF from = Along(step++);
    const QPointF to = Along(step);
    canvas.MoveTo(std::lround(from.x()), std::lround(from.y()));
    canvas.LineTo(std::lround(to.x()), std::lround(to.y()));
    benchmark::ClobberMemory();
  }
}

void Register() {
  benchmark::RegisterBenchmark("BM_FreehandEvent100", BM_FreehandEvent, 1.0)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_FreehandEvent400", BM_FreehandEvent, 4.0)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_BareLine", BM_BareLine)->Unit(benchmark::kMicrosecond);
}

}  // namespace
}  // namespace kestrin

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  kestrin::gui::ApplyLook(app);
  kestrin::Register();
  kestrin::bench::RatioReporter reporter;
  reporter.CompareTime("BM_FreehandEvent100", "BM_BareLine", 0);
  reporter.CompareTime("BM_FreehandEvent400", "BM_BareLine", 0);
  // The 99th percentiles are the p99_us counters in the table above.
  reporter.Bound("BM_FreehandEvent100", 0.001);
  reporter.Bound("BM_FreehandEvent400", 0.001);
  return kestrin::bench::RunWithDefaults(argc, argv, {"--benchmark_repetitions=3"}, reporter);
}

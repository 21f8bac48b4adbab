// SPDX-License-Identifier: GPL-3.0-or-later
// The latency from a pointer event to its pixels on the screen, in the real
// window on an X server: the pointer is moved with the XTEST extension
// (as a tablet's or mouse's driver moves it) with the button held, and the
// screen is read back (XGetImage of the root window) until the pixel under
// the pointer shows the stroke. BM_LatencyFreehand draws freehand in the
// program's window at 100 %, BM_LatencyFreehand400 at 400 %; the floor,
// BM_LatencyBareWidget, is a bare Qt widget that paints a dot where the
// pointer moves, through the same X server, event loop and readback.
//
// Runs on $DISPLAY when set, otherwise starts Xvfb for the run.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gui/draw_view.h"
#include "gui/look.h"
#include "gui/program.h"
#include "ratio_reporter.h"

// Xlib's macros (Bool, Status, None…) after every Qt header.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
// clang-format on

namespace kestrin {
namespace {

using Clock = std::chrono::steady_clock;

// A white dot where the pointer moves with a button held: the least a
// window can do to show a stroke.
class DotWidget : public QWidget {
 public:
  DotWidget() : picture_(640, 480, QImage::Format_RGB32) {
    picture_.fill(Qt::black);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    resize(640, 480);
  }

 protected:
  void mouseMoveEvent(QMouseEvent* event) override {
    if (event->buttons() == Qt::NoButton) return;
    const QPoint p = event->position().toPoint();
    QPainter(&picture_).fillRect(QRect(p - QPoint(2, 2), QSize(5, 5)), Qt::white);
    update(QRect(p - QPoint(2, 2), QSize(5, 5)));
  }
  void paintEvent(QPaintEvent* event) override {
    QPainter(this).drawImage(event->rect(), picture_, event->rect());
  }

 private:
  QImage picture_;
};

bool Lit(Display* display, int x, int y) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return (pixel & 0xFFFFFF) != 0;
}

// Moves the pointer along a path over `widget` with the left button held
// and times each move until the screen shows it.
void Measure(benchmark::State& state, QWidget* widget, int inset) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    state.SkipWithError("no X display");
    return;
  }
  const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
  int step = 0;
  auto where = [&](int i) {
    return QPoint(
        origin.x() + inset + (i * 7) % (widget->width() - 2 * inset),
        origin.y() + inset +
            ((i * 7) / (widget->width() - 2 * inset) * 9) % (widget->height() - 2 * inset));
  };
  XTestFakeMotionEvent(display, -1, where(0).x(), where(0).y(), CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XFlush(display);
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  for (auto _ : state) {
    const QPoint to = where(++step);
    const auto start = Clock::now();
    XTestFakeMotionEvent(display, -1, to.x(), to.y(), CurrentTime);
    XFlush(display);
    bool shown = false;
    while (!shown && Clock::now() - start < std::chrono::seconds(2)) {
      QApplication::processEvents();
      shown = Lit(display, to.x(), to.y());
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (!shown) state.SkipWithError("the stroke did not show");
  }
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
  QApplication::processEvents();
  XCloseDisplay(display);
}

void BM_LatencyFreehand(benchmark::State& state, double zoom) {
  QTemporaryDir dir;
  gui::Program program(dir.path().toStdString(), "kestrin", [](const std::string&) {});
  gui::MainWindow& window = program.Window();
  window.show();
  window.activateWindow();
  for (int i = 0; i < 50; ++i) QApplication::processEvents();
  DrawTools& tools = window.Draw()->Tools();
  tools.SetFreehand(true);
  DrawChoices choices = tools.Choices();
  choices.pen = {6, 1, 0, Stabiliser::kOff};
  tools.SetChoices(choices);
  while (tools.View().Zoom() < zoom) tools.Wheel(320, 240, 120, true);
  window.Refresh();
  Measure(state, window.Surface(), 20);
}

void BM_LatencyBareWidget(benchmark::State& state) {
  DotWidget widget;
  widget.show();
  for (int i = 0; i < 50; ++i) QApplication::processEvents();
  Measure(state, &widget, 20);
}

// Starts Xvfb on a free display when there is none; returns its process.
pid_t StartDisplay() {
  if (std::getenv("DISPLAY") != nullptr) return 0;
  int number = 90;
  while (access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) == 0 ||
         access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0) {
    ++number;
  }
  const std::string name = ":" + std::to_string(number);
  const pid_t pid = fork();
  if (pid == 0) {
    execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  setenv("DISPLAY", name.c_str(), 1);
  for (int tries = 0; tries < 200; ++tries) {
    if (Display* display = XOpenDisplay(nullptr)) {
      XCloseDisplay(display);
      return pid;
    }
    usleep(50000);
  }
  std::fprintf(stderr, "Xvfb did not start on %s\n", name.c_str());
  return pid;
}

}  // namespace
}  // namespace kestrin

int main(int argc, char** argv) {
  const pid_t xvfb = kestrin::StartDisplay();
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  int status = 0;
  {
    QApplication app(argc, argv);
    kestrin::gui::ApplyLook(app);
    benchmark::RegisterBenchmark("BM_LatencyFreehand", kestrin::BM_LatencyFreehand, 1.0)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(300);
    benchmark::RegisterBenchmark("BM_LatencyFreehand400", kestrin::BM_LatencyFreehand, 4.0)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(300);
    benchmark::RegisterBenchmark("BM_LatencyBareWidget", kestrin::BM_LatencyBareWidget)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(300);
    kestrin::bench::RatioReporter reporter;
    reporter.CompareTime("BM_LatencyFreehand", "BM_LatencyBareWidget", 0, false);
    reporter.CompareTime("BM_LatencyFreehand400", "BM_LatencyBareWidget", 0, false);
    status = kestrin::bench::RunWithDefaults(argc, argv, {"--benchmark_repetitions=3"}, reporter);
  }
  if (xvfb > 0) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
  }
  return status;
}

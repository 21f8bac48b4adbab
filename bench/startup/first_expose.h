// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by the two start-up probes: each prints, on one clock with the
// benchmark that spawned it, when it reached each step of its start and
// when its window was first shown, then quits.
//
// "Shown" is taken like this: an application-wide event filter, installed
// before any window exists, waits for the first Expose event that leaves a
// top-level window exposed. It queues a zero timer there; the timer runs
// once the event loop has finished with that Expose, i.e. after Qt painted
// the window and flushed it to the screen, and prints the time stamp.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <ctime>

namespace kestrin::bench {

// CLOCK_MONOTONIC is one clock for every process of the machine, so the
// benchmark can subtract its own spawn time from these stamps.
inline long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// One line "<step> <nanoseconds>" on stdout, which is the benchmark's pipe.
inline void Mark(const char* step) {
  std::printf("%s %lld\n", step, MonotonicNs());
  std::fflush(stdout);
}

class QuitWhenFirstShown : public QObject {
 public:
  explicit QuitWhenFirstShown(QCoreApplication& app) {
    app.installEventFilter(this);
    // A window that never shows must not hang the benchmark.
    QTimer::singleShot(30000, [] { QCoreApplication::exit(2); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!seen_ && event->type() == QEvent::Expose && watched->isWindowType() &&
        static_cast<QWindow*>(watched)->isExposed()) {
      seen_ = true;
      QTimer::singleShot(0, [] {
        Mark("shown");
        QCoreApplication::quit();
      });
    }
    return false;
  }

 private:
  bool seen_ = false;
};

}  // namespace kestrin::bench

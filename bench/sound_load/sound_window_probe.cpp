// SPDX-License-Identifier: GPL-3.0-or-later
// The windows with a long sound: in the frames folder given (whose
// Kestrin-animation.ini names the sound), opens the drawing window, the
// exposure sheet, the Sound window and the player, as a user would one
// after another, while a 5 ms heartbeat timer notes the longest time the
// event loop did not run. Prints "loaded <ms>" once the player and the
// sheet have the sound, "gap <ms>" and quits. With "close" as the second
// argument it closes everything 1 s after the start, loaded or not, and
// prints "closed <ns>" (CLOCK_MONOTONIC) just before, so the benchmark can
// time how long the process takes to end after it; with "floor" it waits
// for no sound and quits after 2 s (the windows' own cost, for a folder
// without a sound).
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <memory>

#include "gui/player_window.h"
#include "gui/program.h"
#include "gui/sheet_window.h"

namespace {

long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  QApplication app(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const bool close_early = argc > 2 && QByteArray(argv[2]) == "close";
  const bool floor = argc > 2 && QByteArray(argv[2]) == "floor";
  QElapsedTimer clock;
  clock.start();
  qint64 last_beat = 0;
  qint64 longest = 0;
  QTimer heartbeat;
  heartbeat.setTimerType(Qt::PreciseTimer);
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    longest = std::max(longest, now - last_beat);
    last_beat = now;
  });
  heartbeat.start(5);
  std::unique_ptr<kestrin::gui::Program> program;
  std::unique_ptr<kestrin::gui::PlayerWindow> player;
  QTimer::singleShot(0, [&] {
    program = std::make_unique<kestrin::gui::Program>(
        folder.toStdString(), "kestrin", [](const std::string&) {}, [](const std::string&) {});
    program->Window().OpenSheet();
    program->Window().OpenSound();
    player = std::make_unique<kestrin::gui::PlayerWindow>(folder, nullptr);
    player->show();
  });
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!player || !program || program->Window().Sheet() == nullptr) return;
    if (player->Sound() != nullptr && program->Window().Sheet()->ShowsSound()) {
      std::printf("loaded %lld\n", static_cast<long long>(clock.elapsed()));
      std::printf("gap %lld\n", static_cast<long long>(longest));
      std::fflush(stdout);
      QApplication::quit();
    }
  });
  watch.start(20);
  if (floor) {
    QTimer::singleShot(2000, [&] {
      std::printf("gap %lld\n", static_cast<long long>(longest));
      std::printf("loaded 0\n");
      std::fflush(stdout);
      QApplication::quit();
    });
  }
  if (close_early) {
    QTimer::singleShot(1000, [&] {
      std::printf("gap %lld\n", static_cast<long long>(longest));
      std::printf("closed %lld\n", MonotonicNs());
      std::fflush(stdout);
      player.reset();
      program.reset();
      QApplication::quit();
    });
  }
  return QApplication::exec();
}

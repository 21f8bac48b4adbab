// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for the program's start: a bare Qt Widgets program that
// opens one empty main window of the program's size and place, shown the
// same way, and quits once it is first shown.
#include <QApplication>
#include <QMainWindow>

#include "first_expose.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kestrin::bench::QuitWhenFirstShown quit(app);
  kestrin::bench::Mark("app");
  QMainWindow window;
  window.move(190, 151);
  window.resize(792, 551);
  window.show();
  kestrin::bench::Mark("window");
  return QApplication::exec();
}

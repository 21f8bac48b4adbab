// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own start, step for step as src/main.cpp does it (keep the
// two in line), in the current directory, which the benchmark makes an
// empty folder for every run. It quits once the window is first shown.
#include <QApplication>

#include "first_expose.h"
#include "gui/look.h"
#include "gui/program.h"
#include "platform/errors.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kestrin::bench::QuitWhenFirstShown quit(app);
  kestrin::bench::Mark("app");
  kestrin::gui::ApplyLook(app);
  kestrin::bench::Mark("look");
  const std::string title = kestrin::ProgramTitle(argc > 0 ? argv[0] : "kestrin");
  kestrin::gui::Program program(".", QString::fromStdString(title));
  kestrin::bench::Mark("program");
  return QApplication::exec();
}

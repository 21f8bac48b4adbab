// SPDX-License-Identifier: GPL-3.0-or-later
// Kestrin: starts the one window in the current directory, which holds the
// frame files and the settings file, and runs the event loop.
#include <QApplication>

#include "gui/look.h"
#include "gui/program.h"
#include "platform/errors.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kestrin::gui::ApplyLook(app);
  const std::string title = kestrin::ProgramTitle(argc > 0 ? argv[0] : "kestrin");
  kestrin::gui::Program program(".", QString::fromStdString(title));
  return QApplication::exec();
}

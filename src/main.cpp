// Kestrin: starts the one window in the current directory, which holds the
// frame files and the settings file, and runs the event loop. With one of
// its own options (--export, --help, --version) it works on the command
// line instead and opens no window.
#include <unistd.h>

#include <QApplication>
#include <iostream>
#include <string>
#include <vector>

#include "animation/command_line.h"
#include "gui/look.h"
#include "gui/program.h"
#include "platform/errors.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (kestrin::animation::WantsCommandLine(args)) {
    return kestrin::animation::RunCommandLine(args, std::cout, std::cerr, isatty(2) == 1);
  }
  QApplication app(argc, argv);
  kestrin::gui::ApplyLook(app);
  const std::string title = kestrin::ProgramTitle(argc > 0 ? argv[0] : "kestrin");
  kestrin::gui::Program program(".", QString::fromStdString(title));
  return QApplication::exec();
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Kestrin: starts the one window in the current directory, which holds the
// frame files and the settings file, and runs the event loop. With one of
// its own options (--export, --help, --version), or one it does not know,
// it works on the command line instead and opens no window.
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "gui/look.h"
#include "gui/program.h"
#include "platform/errors.h"

namespace {

// Set by Ctrl+C or a termination request during a command-line export,
// which then stops and removes what it had begun to write.
volatile std::sig_atomic_t interrupted = 0;

void Interrupt(int /*signal*/) { interrupted = 1; }

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const auto start = kestrin::animation::ChooseStart(args, [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value != nullptr ? value : "");
  });
  if (start == kestrin::animation::StartChoice::kNoDisplay) {
    std::cerr << kestrin::animation::kNoDisplay << "\n";
    return kestrin::animation::kExitUsage;
  }
  if (start == kestrin::animation::StartChoice::kCommandLine) {
    std::signal(SIGINT, Interrupt);
    std::signal(SIGTERM, Interrupt);
    return kestrin::animation::RunCommandLine(args, std::cout, std::cerr, isatty(2) == 1,
                                              &interrupted);
  }
  // The player reads each frame through two buffers of about a megabyte
  // that are let go at once. By default the allocator hands such memory
  // back to the system and takes it anew for the next frame, and the page
  // faults of taking it anew cost more than the read: keep up to 64 MB of
  // it for reuse.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  QApplication app(argc, argv);
  kestrin::gui::ApplyLook(app);
  const std::string title = kestrin::ProgramTitle(argc > 0 ? argv[0] : "kestrin");
  kestrin::gui::Program program(".", QString::fromStdString(title));
  return QApplication::exec();
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: `kestrin --export OUT [options] [FOLDER]` writes a run
// of frames as an animation without opening a window; `--help` and
// `--version` say what they say. Anything else starts the window.
#pragma once

#include <csignal>
#include <iosfwd>
#include <string>
#include <vector>

#include "animation/timing.h"

namespace kestrin::animation {

inline constexpr const char* kProgramVersion = "1.0.0";

struct CommandLine {
  enum class Action { kWindow, kExport, kHelp, kVersion };
  Action action = Action::kWindow;
  std::string output;
  std::string folder = ".";
  int fps = kDefaultFps;
  long long from = 0;
  long long to = -1;  // -1: up to the last frame
  bool loop = true;
  bool force = false;
};

// Exit statuses of a command-line run.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Whether the arguments (without the program name) ask for a command-line
// run rather than the window: any of our own options is there.
bool WantsCommandLine(const std::vector<std::string>& args);

// Reads the arguments (without the program name). Throws Error with one
// line saying what is wrong.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// Does what the arguments ask; `out` takes --help and --version, `err` the
// progress and the one line of a failure. An export stops, leaving nothing
// behind, once `*interrupted` is set (by a signal handler). Returns the
// exit status.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   bool progress_on_one_line = false,
                   const volatile std::sig_atomic_t* interrupted = nullptr);

std::string UsageText();

}  // namespace kestrin::animation

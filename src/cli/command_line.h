// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: `kestrin --export OUT [options] [FOLDER]` writes a run
// of frames as an animation (or a PNG sequence) without opening a window, `kestrin --import
// SOURCE... [--fps N] [--at NUMBER] [FOLDER]` brings pictures in as frames;
// `--help` and
// `--version` say what they say, and an option neither Kestrin nor Qt knows
// is refused in one line. Anything else starts the window.
#pragma once

#include <csignal>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "animation/timing.h"

namespace kestrin::animation {

inline constexpr const char* kProgramVersion = "1.0.0";

struct CommandLine {
  enum class Action { kWindow, kExport, kImport, kHelp, kVersion };
  Action action = Action::kWindow;
  std::string output;
  std::string folder = ".";
  // What the command line says; what it leaves out comes from the folder's
  // Kestrin-animation.ini, or the defaults.
  std::optional<int> fps;
  std::optional<Timing> timing;
  std::optional<long long> from;
  std::optional<long long> to;
  std::optional<bool> loop;
  std::optional<bool> transparent;  // --transparent or --opaque
  std::optional<int> scale;
  std::optional<std::string> audio;  // the sound file, as given
  std::optional<long long> audio_offset;
  bool force = false;
  bool background = false;  // --background: the folder's background under every frame
  // --import: the pictures and videos, and the first number to try.
  std::vector<std::string> sources;
  std::optional<long long> at;
  bool reference = false;  // --reference: into the folder's reference, not among the frames
};

// Exit statuses of a command-line run.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Whether the arguments (without the program name) ask for a command-line
// run rather than the window: any of our own options is there, or an
// option that is not Qt's (Qt's own, "-platform offscreen", "-style
// fusion", go to Qt with the window).
bool WantsCommandLine(const std::vector<std::string>& args);

enum class StartChoice { kWindow, kCommandLine, kNoDisplay };

// What main starts: the command line when WantsCommandLine; otherwise the
// window, unless nothing says where it could be shown (no DISPLAY, no
// WAYLAND_DISPLAY, no QT_QPA_PLATFORM in `environment`, which returns ""
// for an unset name, and no -platform or -display argument), where Qt
// would abort.
StartChoice ChooseStart(const std::vector<std::string>& args,
                        const std::function<std::string(const char*)>& environment);

inline constexpr const char* kNoDisplay =
    "kestrin: no display: DISPLAY and WAYLAND_DISPLAY are not set; use kestrin --export for the "
    "command line";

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

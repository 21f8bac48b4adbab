// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/command_line.h"

#include <algorithm>
#include <limits>
#include <ostream>

#include "animation/export.h"
#include "animation/folder_source.h"
#include "frames/frames.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace kestrin::animation {

namespace {

// Options that take a value, and flags.
constexpr const char* kValueOptions[] = {"--export", "--fps", "--from", "--to"};
// Only WantsCommandLine reads this list; ParseCommandLine tests each flag by name, so a new flag
// needs a branch there as well as an entry here.
constexpr const char* kFlags[] = {"--no-loop", "--force", "--help", "-h", "--version", "-V"};

// The auto parameter lets one function take either option array; matching is exact and
// case-sensitive, so "--FPS" is no option.
bool IsOneOf(const std::string& arg, const auto& options) {
  for (const char* option : options) {
    if (arg == option) return true;
  }
  return false;
}

// Splits "--fps=12" into "--fps" and "12".
std::pair<std::string, std::string> SplitOption(const std::string& arg) {
  // Only an argument starting with "--" and holding '=' is split, at its first '=':
  // "--export=a=b.gif" gives "--export" and "a=b.gif", while a folder named "x=y" or "-h=1" stays
  // whole.
  const std::size_t equals = arg.find('=');
  if (arg.rfind("--", 0) != 0 || equals == std::string::npos) return {arg, ""};
  return {arg.substr(0, equals), arg.substr(equals + 1)};
}

// Accepts only plain decimal digits: a sign, a space or an empty text fails, and "012" reads as
// 12.
long long ParseNumber(const std::string& option, const std::string& text, long long low,
                      long long high) {
  long long value = 0;
  // At most 12 digits keeps the value below 10^12, so the running sum cannot overflow a long long.
  bool ok = !text.empty() && text.size() <= 12;
  for (const char c : text) {
    if (c < '0' || c > '9') ok = false;
    // Accumulation stops at the first non-digit; the value is then never used, since the check
    // below throws.
    if (ok) value = value * 10 + (c - '0');
  }
  // Both bounds are inclusive: for --fps, kMinFps and kMaxFps themselves are accepted.
  if (!ok || value < low || value > high) {
    throw Error(option + " wants a whole number from " + std::to_string(low) + " to " +
                std::to_string(high) + ", not '" + text + "'");
  }
  return value;
}

// Called once per occurrence, so a repeated option overwrites the earlier one: "--fps 5 --fps 8"
// leaves 8.
void ApplyOption(CommandLine& line, const std::string& option, const std::string& value) {
  if (option == "--export") {
    // Reached by "--export=", whose inline value is empty.
    if (value.empty()) throw Error("--export wants the name of the file to write");
    line.action = CommandLine::Action::kExport;
    line.output = value;
  } else if (option == "--fps") {
    line.fps = static_cast<int>(ParseNumber(option, value, kMinFps, kMaxFps));
  } else if (option == "--from") {
    line.from = ParseNumber(option, value, 0, kHighestFrameNumber);
  } else if (option == "--to") {
    line.to = ParseNumber(option, value, 0, kHighestFrameNumber);
  }
}

// Progress on standard error: on a terminal one line that counts up, in a
// log a line at every tenth of the way.
class ProgressLine {
 public:
  ProgressLine(std::ostream& err, bool one_line) : err_(err), one_line_(one_line) {}
  void Show(int done, int total) {
    // On a terminal every frame is shown; in a log one line per tenth: 250 frames gives a step of
    // 25 and lines at 25, 50, ... 250, while 5 frames give total/10 = 0 and so a step of 1.
    const int step = one_line_ ? 1 : std::max(total / 10, 1);
    // A count already shown is skipped; since shown_ starts at 0, the zeros sent while the writer
    // surveys frames are never printed. The last frame is always shown, even off the step.
    if (done == shown_ || (done < shown_ + step && done != total)) return;
    shown_ = done;
    // "\r" sends the cursor back so each count overwrites the last; the line break comes only with
    // the last frame, so later output starts on a fresh line.
    err_ << (one_line_ ? "\r" : "") << "kestrin: frame " << done << " of " << total
         << (!one_line_ || done == total ? "\n" : "") << std::flush;
  }

 private:
  std::ostream& err_;
  bool one_line_;
  int shown_ = 0;
};

// The output is checked before the folder is read, so an existing file without --force fails at
// once, with no frame read.
int Export(const CommandLine& line, std::ostream& err, bool one_line,
           const volatile std::sig_atomic_t* interrupted) {
  if (!line.force && FileExists(line.output)) {
    throw Error(FormatMessage(kOutputExists, line.output) + " (--force replaces it)");
  }
  // A `to` of -1 means no upper bound, so the largest long long stands in for the end of the
  // range.
  const long long to = line.to < 0 ? std::numeric_limits<long long>::max() : line.to;
  const FolderRun run = OpenFolderRun(line.folder, line.from, to);
  // front() and back() are safe: OpenFolderRun throws rather than return an empty run.
  err << "kestrin: writing " << run.frames.size() << " frames (" << run.frames.front().name
      << " to " << run.frames.back().name << ", " << run.width << " x " << run.height << ") at "
      << line.fps << " fps to " << line.output << "\n";
  ExportOptions options;
  options.fps = line.fps;
  options.loop = line.loop;
  options.replace_existing = line.force;
  ProgressLine progress(err, one_line);
  const bool written = ExportAnimation(SourceOf(run), line.output, options,
                                       [&progress, interrupted](int done, int total) {
                                         progress.Show(done, total);
                                         // Returning false makes ExportAnimation stop and return
                                         // false; with no flag given the export always runs to the
                                         // end.
                                         return !(interrupted != nullptr && *interrupted != 0);
                                       });
  if (!written) {
    // On a terminal the leading line break ends the unfinished progress line before the message.
    err << (one_line ? "\n" : "") << "kestrin: interrupted; nothing was written\n";
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

// Any argument naming one of the known options, anywhere and even after "--", asks for the command
// line; {"frames"} alone, or an unknown option such as "--bogus", starts the window instead.
bool WantsCommandLine(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    const std::string option = SplitOption(arg).first;
    if (IsOneOf(option, kValueOptions) || IsOneOf(option, kFlags)) return true;
  }
  return false;
}

// Arguments are read left to right: "--" ends the options, so anything after it, "-x" included, is
// the folder. --help and --version return at once, but only if no earlier argument has already
// thrown.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  bool folder_given = false;
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto [option, inline_value] = SplitOption(args[i]);
    if (!options_done && option == "--") {
      options_done = true;
    } else if (!options_done && (option == "--help" || option == "-h")) {
      line.action = CommandLine::Action::kHelp;
      return line;
    } else if (!options_done && (option == "--version" || option == "-V")) {
      line.action = CommandLine::Action::kVersion;
      return line;
    } else if (!options_done && option == "--no-loop") {
      line.loop = false;
    } else if (!options_done && option == "--force") {
      line.force = true;
    } else if (!options_done && IsOneOf(option, kValueOptions)) {
      std::string value = inline_value;
      // Tested on the raw argument, not on the value, so "--export=" keeps its empty value rather
      // than taking the next argument.
      if (args[i].find('=') == std::string::npos) {
        if (i + 1 >= args.size()) throw Error(option + " wants a value");
        // The next argument is taken as is, even when it starts with a dash.
        value = args[++i];
      }
      ApplyOption(line, option, value);
    } else if (!options_done && option.size() > 1 && option[0] == '-') {
      throw Error("unknown option '" + args[i] + "' (kestrin --help lists the options)");
    } else if (!folder_given) {
      line.folder = args[i];
      folder_given = true;
    } else {
      throw Error("one frames folder only, not also '" + args[i] + "'");
    }
  }
  // A run without --export, e.g. "kestrin --fps 12", ends here: every other option only makes
  // sense with an export.
  if (line.action != CommandLine::Action::kExport) {
    throw Error("the options --fps, --from, --to, --no-loop and --force go with --export OUT");
  }
  // Checked while parsing, so a wrong extension is a usage error (status 2) rather than a failed
  // export.
  if (!ExportFormatFor(line.output)) throw Error(FormatMessage(kUnknownFormat, line.output));
  // Skipped when `to` is -1, the open end.
  if (line.to >= 0 && line.to < line.from) throw Error("--from must not be above --to");
  return line;
}

std::string UsageText() {
  // The default rate is filled in from kDefaultFps, so the help text follows the constant.
  return "Usage: kestrin                 draw frames in the window, in the current folder\n"
         "       kestrin --export OUT [--fps N] [--from A] [--to B] [--no-loop] [--force] "
         "[FOLDER]\n"
         "\n"
         "Writes the numbered frames (000.bmp, 001.bmp, ...) of FOLDER, the current\n"
         "folder when none is given, as one animation file, without a window.\n"
         "The format follows OUT's extension: .gif (animated GIF), .webp (animated\n"
         "lossless WebP) or .mp4 (H.264 video).\n"
         "\n"
         "  --export OUT   the file to write\n"
         "  --fps N        frames per second, 1 to 60 (" +
         std::to_string(kDefaultFps) +
         ")\n"
         "  --from A       the first frame number (the lowest there is)\n"
         "  --to B         the last frame number (the highest there is)\n"
         "  --no-loop      play once instead of for ever (GIF, WebP)\n"
         "  --force        replace OUT when it exists\n"
         "  --help         show this text\n"
         "  --version      show the version\n"
         "\n"
         "Missing numbers in the range are skipped; frames of another size than the\n"
         "first are placed at its top left, on black. Progress goes to standard error.\n"
         "Exit status: 0 written, 1 the export failed, 2 the command line is wrong.\n"
         "Kestrin.ini and the frames are never written by an export.\n";
}

// Parse errors give status 2 before anything is done; --help and --version write to `out` and give
// 0; an export's failures give 1 with one line on `err`.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   bool progress_on_one_line, const volatile std::sig_atomic_t* interrupted) {
  CommandLine line;
  try {
    line = ParseCommandLine(args);
  } catch (const Error& e) {
    err << "kestrin: " << e.what() << "\n";
    return kExitUsage;
  }
  switch (line.action) {
    case CommandLine::Action::kHelp:
      out << UsageText();
      return kExitOk;
    case CommandLine::Action::kVersion:
      out << "kestrin " << kProgramVersion << "\n";
      return kExitOk;
    default:
      break;
  }
  try {
    return Export(line, err, progress_on_one_line, interrupted);
  } catch (const FrameError& e) {
    err << "kestrin: cannot read frame " << e.Name() << ": " << InEnglish(e.Reason()) << "\n";
  } catch (const Error& e) {
    err << "kestrin: " << InEnglish(e.what()) << "\n";
  } catch (const std::bad_alloc&) {
    err << "kestrin: not enough memory for the export\n";
  }
  return kExitFailed;
}

}  // namespace kestrin::animation

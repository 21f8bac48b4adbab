// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/command_line.h"

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <ostream>

#include "animation/animation_settings.h"
#include "animation/frame_steps.h"
#include "animation/sound.h"
#include "export/export.h"
#include "export/export_request.h"
#include "export/formats.h"
#include "export/name_pattern.h"
#include "frames/frames.h"
#include "frames/sheet.h"
#include "import/import.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"

namespace kestrin::animation {

namespace {

// Options that take a value, and flags; an alias follows its option.
constexpr const char* kValueOptions[] = {"--export", "--fps",   "--timing",       "--from",
                                         "--to",     "--audio", "--audio-offset", "--import",
                                         "--at",     "--scale"};
// Holds the short aliases -h and -V. CanonicalName maps them to their long names, so "-h --help"
// counts as the same option given twice.
constexpr const char* kFlags[] = {"--no-loop",    "--force",    "--help",        "-h",
                                  "--version",    "-V",         "--transparent", "--opaque",
                                  "--background", "--reference"};

// Qt's own options (QGuiApplication's and QApplication's, and those of its
// X11 plugin), which go to Qt with the window: with a value, and without.
// Qt takes each with one dash or two.
constexpr const char* kQtValueOptions[] = {"platform",        "platformpluginpath",
                                           "platformtheme",   "plugin",
                                           "qwindowgeometry", "qwindowicon",
                                           "qwindowtitle",    "geometry",
                                           "title",           "icon",
                                           "display",         "style",
                                           "stylesheet",      "session",
                                           "qmljsdebugger",   "name",
                                           "visual",          "dialogs",
                                           "fontengine"};
// These take no value. Only kQtValueOptions written without "=" make the parsers skip the next
// argument.
constexpr const char* kQtFlags[] = {"reverse", "widgetcount", "nograb",
                                    "dograb",  "sync",        "testability"};

// The `auto` parameter makes this a template over either table of C strings. The comparison is
// exact, so "--fps=12" must go through SplitOption first.
bool IsOneOf(const std::string& arg, const auto& options) {
  for (const char* option : options) {
    if (arg == option) return true;
  }
  return false;
}

// Splits "--fps=12" into "--fps" and "12".
std::pair<std::string, std::string> SplitOption(const std::string& arg) {
  const std::size_t equals = arg.find('=');
  // Only arguments starting with "--" are split: "--fps=12" gives {"--fps", "12"}, and "--fps"
  // gives {"--fps", ""}. Since the second part is empty both for "--fps=" and for no "=", callers
  // test the argument itself for '='.
  if (arg.rfind("--", 0) != 0 || equals == std::string::npos) return {arg, ""};
  return {arg.substr(0, equals), arg.substr(equals + 1)};
}

// The option's name without its dashes or an "=value" ("-style=fusion"
// is "style"), or "" for an argument that is no option.
std::string QtName(const std::string& arg) {
  if (arg.size() < 2 || arg[0] != '-') return "";
  // One dash or two: "--style" and "-style" both name "style". A lone "-" returns "" from the size
  // test, and "--" gives an empty name.
  const std::size_t dashes = arg[1] == '-' ? 2 : 1;
  // For "-style=fusion", '=' is at 6 and dashes is 1, so the length is 5 and the name is "style";
  // without '=' the rest of the argument is taken.
  return arg.substr(
      dashes, arg.find('=') == std::string::npos ? std::string::npos : arg.find('=') - dashes);
}

bool IsQtOption(const std::string& arg) {
  const std::string name = QtName(arg);
  return !name.empty() && (IsOneOf(name, kQtValueOptions) || IsOneOf(name, kQtFlags));
}

// The name an option's aliases share, for "given twice".
std::string CanonicalName(const std::string& option) {
  if (option == "-h") return "--help";
  if (option == "-V") return "--version";
  return option;
}

// Said from both sides, whichever of --export and --import comes second.
constexpr const char* kExportOrImport = "--export and --import go in separate runs";

long long ParseNumber(const std::string& option, const std::string& text, long long low,
                      long long high) {
  long long value = 0;
  // At most twelve digits, so the value fits in a long long before the range check. An empty text,
  // a sign, a space or a dot fails it.
  bool ok = !text.empty() && text.size() <= 12;
  for (const char c : text) {
    if (c < '0' || c > '9') ok = false;
    // After the first non-digit `ok` stays false and accumulation stops: "12" gives 12, "1.5"
    // fails.
    if (ok) value = value * 10 + (c - '0');
  }
  // The message quotes the text as given with the option's own bounds, so "--from x" names --from,
  // 0 and kHighestFrameNumber.
  if (!ok || value < low || value > high) {
    throw Error(option + " wants a whole number from " + std::to_string(low) + " to " +
                std::to_string(high) + ", not '" + text + "'");
  }
  return value;
}

// --at only records the first number to try. Each --import value is a source and turns the run
// into an import, refused when --export came first.
void ApplyImportOption(CommandLine& line, const std::string& option, const std::string& value) {
  if (option == "--at") {
    line.at = ParseNumber(option, value, 0, kHighestFrameNumber);
    return;
  }
  if (value.empty()) throw Error("--import wants a picture or a video to read");
  if (line.action == CommandLine::Action::kExport) throw Error(kExportOrImport);
  line.action = CommandLine::Action::kImport;
  line.sources.push_back(value);
}

// Every value is stored in an optional field, so StartingSettings can tell a given value from one
// to take from the folder's settings file.
void ApplyOption(CommandLine& line, const std::string& option, const std::string& value) {
  if (option == "--import" || option == "--at") {
    ApplyImportOption(line, option, value);
  } else if (option == "--export") {
    if (value.empty()) throw Error("--export wants the name of the file to write");
    // Refuses --export after --import; ApplyImportOption refuses the reverse order.
    if (line.action == CommandLine::Action::kImport) throw Error(kExportOrImport);
    line.action = CommandLine::Action::kExport;
    line.output = value;
  } else if (option == "--fps") {
    line.fps = static_cast<int>(ParseNumber(option, value, kMinFps, kMaxFps));
  } else if (option == "--timing") {
    line.timing = TimingNamed(value);
    // TimingNamed gives no value for anything but the known names, which turns into this error.
    if (!line.timing) throw Error("--timing wants hold or skip, not '" + value + "'");
  } else if (option == "--from") {
    line.from = ParseNumber(option, value, 0, kHighestFrameNumber);
  } else if (option == "--to") {
    line.to = ParseNumber(option, value, 0, kHighestFrameNumber);
  } else if (option == "--scale") {
    line.scale = static_cast<int>(ParseNumber(option, value, kMinScale, kMaxScale));
  } else if (option == "--audio") {
    if (value.empty()) throw Error("--audio wants the name of a sound file");
    line.audio = value;
  } else if (option == "--audio-offset") {
    line.audio_offset = ParseNumber(option, value, 0, kHighestFrameNumber);
  }
}

// The flags are tested one by one. The caller passes the canonical name, so -h arrives here as
// --help.
void ApplyFlag(CommandLine& line, const std::string& flag, bool& help, bool& version) {
  if (flag == "--help") help = true;
  if (flag == "--version") version = true;
  if (flag == "--no-loop") line.loop = false;
  if (flag == "--force") line.force = true;
  if (flag == "--background") line.background = true;
  if (flag == "--reference") line.reference = true;
  if (flag == "--transparent" || flag == "--opaque") {
    // `transparent` is optional, so the first of --transparent and --opaque sets it and the other
    // then throws. Repeating the same flag is caught earlier as "given twice".
    if (line.transparent) throw Error("--transparent and --opaque: give one of them");
    line.transparent = flag == "--transparent";
  }
}

// Every line said on standard error. Names and values come from the
// arguments, the folder and its files: their control characters are shown
// escaped, never sent to the terminal.
void Say(std::ostream& err, const std::string& line) {
  err << "kestrin: " << Printable(line) << "\n";
}

// Progress on standard error: on a terminal one line that counts up, in a
// log a line at every tenth of the way.
class ProgressLine {
 public:
  ProgressLine(std::ostream& err, bool one_line) : err_(err), one_line_(one_line) {}
  void Show(int done, int total) {
    // On a terminal every count is drawn. In a log the step is a tenth of the total, at least 1: a
    // total of 25 gives a step of 2, so lines appear at 2, 4, ... 24 and then 25.
    const int step = one_line_ ? 1 : std::max(total / 10, 1);
    // The last count is always shown unless it already was, and the same count twice prints
    // nothing.
    if (done == shown_ || (done < shown_ + step && done != total)) return;
    shown_ = done;
    // On a terminal "\r" rewrites one line, ended only at the total; in a log every count gets its
    // own line.
    err_ << (one_line_ ? "\r" : "") << "kestrin: frame " << done << " of " << total
         << (!one_line_ || done == total ? "\n" : "") << std::flush;
  }
  // Shows each step and goes on until `*interrupted` is set.
  std::function<bool(int, int)> Until(const volatile std::sig_atomic_t* interrupted) {
    // The function captures `this`, so it must not outlive the ProgressLine; Export and Import use
    // both in one scope. It returns false once the interrupt flag is set, asking the caller to
    // stop.
    return [this, interrupted](int done, int total) {
      Show(done, total);
      return !(interrupted != nullptr && *interrupted != 0);
    };
  }
  // Ends a line left open by a count.
  void Break() {
    // Called before another message, so that message starts on its own line.
    if (one_line_ && shown_ > 0) err_ << "\n";
  }

 private:
  std::ostream& err_;
  bool one_line_;
  int shown_ = 0;
};

// The folder's own settings with the command line's over them. A damaged
// settings file is said in one line, and the export goes on.
AnimationSettings StartingSettings(const CommandLine& line, std::ostream& err) {
  LoadedSettings loaded = LoadAnimationSettings(line.folder);
  // A problem with the settings file is said, and the settings loaded are used as they are.
  if (!loaded.problem.empty()) Say(err, loaded.problem);
  AnimationSettings& settings = loaded.settings;
  // Each command-line value replaces the folder's only when it was given.
  settings.fps = line.fps.value_or(settings.fps);
  settings.timing = line.timing.value_or(settings.timing);
  settings.loop = line.loop.value_or(settings.loop);
  settings.scale = line.scale.value_or(settings.scale);
  // Kept for the export window, the file's transparency goes only where a
  // format can hold it; asked here of one that cannot, it was refused.
  const std::optional<ExportFormat> format = ExportFormatFor(line.output);
  // Transparency stays only when OUT's extension names a format that can be see-through.
  // ParseCommandLine already refused an explicit --transparent otherwise, so this drops one
  // inherited from the folder's file.
  settings.transparent = line.transparent.value_or(settings.transparent) && format &&
                         SeeThroughProblem(*format).empty();
  // For example, --from 5 alone gives from 5 and to -1, not the file's own end.
  if (line.from || line.to) {
    // A range given here is the range; the file's other end does not mix in.
    settings.from = line.from.value_or(0);
    settings.to = line.to.value_or(-1);
  }
  return settings;
}

// "at 12 fps, skip timing, transparent, scaled by 2".
std::string HowWritten(const AnimationSettings& settings) {
  std::string how =
      "at " + std::to_string(settings.fps) + " fps, " + TimingName(settings.timing) + " timing";
  if (settings.transparent) how += ", transparent";
  if (settings.scale > 1) how += ", scaled by " + std::to_string(settings.scale);
  return how;
}

// The sound of the export: --audio's file, which must be read, or the
// settings' one, which the export goes on without. A format with no place
// for it says so once. False: --audio's file cannot be read.
bool ChooseSound(const CommandLine& line, const AnimationSettings& settings, std::ostream& err,
                 FolderExport& request, const volatile std::sig_atomic_t* interrupted) {
  // ExportFormatFor is dereferenced without a check: ParseCommandLine refused an unknown format
  // before an export gets here.
  const bool carries = InfoOf(*ExportFormatFor(line.output)).carries_sound;
  const bool given = line.audio.has_value();
  // With no --audio and no sound in the settings nothing changes, not even the offset.
  if (!given && settings.sound.empty()) return true;
  request.sound_offset = line.audio_offset.value_or(settings.sound_offset);
  try {
    // The settings' sound is read only when the format carries sound. --audio's file is always
    // read, so an unreadable one fails even for a silent format.
    if (given || carries) {
      const std::string path = given ? *line.audio : SoundPathIn(line.folder, settings.sound);
      // A long sound is read through before anything is written; Ctrl+C
      // stops that too.
      request.sound = OpenSound(path, given ? *line.audio : settings.sound, 0, [interrupted] {
                        return interrupted != nullptr && *interrupted != 0;
                      }).sound;
    }
  } catch (const SoundCancelled&) {
    Say(err, "interrupted; nothing was written");
    return false;
  } catch (const std::exception& e) {
    // A SoundError's own message is said; any other exception is taken as running out of memory.
    const std::string what = dynamic_cast<const SoundError*>(&e) != nullptr
                                 ? e.what()
                                 : "not enough memory for the sound";
    Say(err, what + (given ? "" : "; the video is written without it"));
    // Only a failing --audio file stops the export; the settings' sound is just left out, with a
    // note.
    if (given) return false;
  }
  // For a format without sound, request.sound is reset whether or not it was read, so nothing
  // reaches such an export.
  if (!carries) {
    Say(err, line.output + ": this format has no sound; the sound is left out");
    request.sound.reset();
  }
  return true;
}

int Export(const CommandLine& line, std::ostream& err, bool one_line,
           const volatile std::sig_atomic_t* interrupted) {
  // A sequence's names are known once the frames are: the export checks them.
  const bool sequence = InfoOf(*ExportFormatFor(line.output)).sequence;
  // For a single-file format an existing OUT stops the run before any frame is read. A sequence's
  // files are checked by the export itself.
  if (!sequence && !line.force && FileExists(line.output)) {
    Say(err, FormatMessage(kOutputExists, line.output) + " (--force replaces it)");
    return kExitFailed;
  }
  const AnimationSettings settings = StartingSettings(line, err);
  FolderExport request = MakeFolderExport(line.folder, settings, line.output, line.force);
  // AddFolderBackground is false when the folder has no background picture set.
  if (line.background && !AddFolderBackground(request, settings)) {
    Say(err, line.folder + ": no background picture is set (the window's Animation menu sets one)");
    return kExitFailed;
  }
  if (!ChooseSound(line, settings, err, request, interrupted)) return kExitFailed;
  ProgressLine progress(err, one_line);
  const ExportResult result =
      ExportFolder(request, progress.Until(interrupted), [&](const FolderRun& run) {
        Say(err, "writing " + std::to_string(run.frames.size()) +
                     (run.frames.size() == 1 ? " frame (" : " frames (") + run.frames.front().name +
                     " to " + run.frames.back().name + ", " + std::to_string(run.width) + " x " +
                     std::to_string(run.height) + ") " + HowWritten(settings) + ", to " +
                     line.output);
      });
  switch (result.outcome) {
    case ExportOutcome::kWritten:
      // The file is written, but its picture is shorter than its sound. Break ends an open
      // progress line before that is said.
      if (result.short_picture) {
        progress.Break();
        Say(err, result.short_picture->InEnglish());
      }
      return kExitOk;
    case ExportOutcome::kCancelled:
      progress.Break();
      Say(err, "interrupted; nothing was written");
      return kExitFailed;
    case ExportOutcome::kFailed:
      // A failure falls through to the message below, which adds the --force hint when OUT already
      // exists.
      break;
  }
  progress.Break();
  Say(err, result.message + (result.output_exists ? " (--force replaces it)" : ""));
  return kExitFailed;
}

int Import(const CommandLine& line, std::ostream& err, bool one_line,
           const volatile std::sig_atomic_t* interrupted) {
  ImportRequest request;
  request.sources = line.sources;
  request.folder = line.folder;
  request.at = line.at;
  request.reference = line.reference;
  // Of the starting settings the import uses only the rate: --fps, else the folder's. Reading them
  // also says a damaged settings file.
  request.fps = StartingSettings(line, err).fps;
  ProgressLine progress(err, one_line);
  const ImportResult result =
      ImportFrames(request, progress.Until(interrupted), [&](int total, long long first) {
        Say(err, "importing about " + std::to_string(total) + (total == 1 ? " frame" : " frames") +
                     " at " + std::to_string(request.fps) + " fps into " +
                     (line.reference ? PathIn(line.folder, kReferenceFolder) : line.folder) +
                     ", from " + FrameFileName(first));
      });
  progress.Break();
  // Here what stops an import part-way is an interrupt.
  const bool stopped = result.outcome == ImportOutcome::kCancelled;
  Say(err, stopped ? StoppedLine(result, "interrupted") : result.message);
  // Only kImported gives kExitOk; every other outcome gives kExitFailed.
  return result.outcome == ImportOutcome::kImported ? kExitOk : kExitFailed;
}

std::string ImportText() {
  return "--import brings pictures in as new frames of FOLDER: a video or an animated\n"
         "GIF (sampled at --fps, else the folder's rate), or still pictures (PNG, JPEG,\n"
         "BMP, ...), one frame each, in the order given; of several names the last is\n"
         "FOLDER when it is a folder. Each is fitted into 640 x 480 keeping its shape,\n"
         "centred on black, and saved as a 24-bit frame. Frames take the first free\n"
         "numbers from --at NUMBER (after the folder's last frame when not given) and\n"
         "never replace a file. A failed import leaves the folder as it was; Ctrl+C\n"
         "keeps the frames written so far, each whole. With --reference they go into\n"
         "FOLDER/reference (made when missing), the reference the window shows under\n"
         "the drawing to trace over, never among the frames.\n";
}

std::string FormatLines() {
  std::string lines;
  for (const ExportFormatInfo& info : ExportFormats()) {
    std::string ext = std::string(".") + info.extension;
    // Pads the extension to at least seven characters, with one space after a longer one, so the
    // labels line up: ".gif" becomes ".gif   ".
    ext.resize(std::max<std::size_t>(ext.size() + 1, 7), ' ');
    // A sequence's note wins. A looping format has none unless it cannot be see-through, in which
    // case the "; never transparent" part keeps its leading "; ".
    std::string note = info.sequence ? "one file a frame, OUT a name pattern: see below"
                       : info.loops  ? ""
                                     : "plays once: it has no loop count";
    if (!info.see_through) note += "; never transparent";
    lines += "  " + ext + info.label + (note.empty() ? "" : " (" + note + ")") + "\n";
  }
  return lines;
}

}  // namespace

// True for "--", for any of our own options (with or without "=value") and for an unknown dash
// option. Bare names and Qt's own options keep the window.
bool WantsCommandLine(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") return true;
    const std::string option = SplitOption(arg).first;
    if (IsOneOf(option, kValueOptions) || IsOneOf(option, kFlags)) return true;
    // An empty QtName means no leading dash, or a lone "-": a folder name.
    if (QtName(arg).empty()) continue;  // a folder name: the window ignores it
    if (IsQtOption(arg)) {
      // A Qt option whose value is separate uses up the next argument, so in "-platform offscreen"
      // the value is never tested as an option.
      if (IsOneOf(QtName(arg), kQtValueOptions) && arg.find('=') == std::string::npos) ++i;
      continue;
    }
    // An option neither we nor Qt know: the command line says so in one
    // line, where Qt would start and complain about the display first.
    return true;
  }
  return false;
}

StartChoice ChooseStart(const std::vector<std::string>& args,
                        const std::function<std::string(const char*)>& environment) {
  // The command line comes first, then any display variable, then a -platform or -display
  // argument; only when all fail is there no display.
  if (WantsCommandLine(args)) return StartChoice::kCommandLine;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    if (!environment(name).empty()) return StartChoice::kWindow;
  }
  for (const std::string& arg : args) {
    const std::string qt = QtName(arg);
    if (qt == "platform" || qt == "display") return StartChoice::kWindow;
  }
  return StartChoice::kNoDisplay;
}

namespace {

// The export's options mean nothing to an import; of several names after
// --import, the last is the frames folder when it is one.
void CheckImport(CommandLine& line, bool folder_given) {
  // Each of these is optional, so any of them given at all refuses the import; `loop` is set only
  // by --no-loop, `transparent` by --transparent or --opaque.
  if (line.timing || line.from || line.to || line.loop || line.force || line.audio ||
      line.audio_offset || line.transparent || line.scale || line.background) {
    throw Error(
        "the options --timing, --from, --to, --no-loop, --force, --audio, --audio-offset, "
        "--transparent, --opaque, --scale and --background go with --export OUT");
  }
  for (const std::string& source : line.sources) {
    if (source.empty()) throw Error("--import wants pictures or videos, not an empty name");
  }
  // For "--import a.png b.png frames" with frames an existing folder, the folder becomes "frames"
  // and the sources a.png and b.png. This needs no other folder name and at least two names.
  if (!folder_given && line.sources.size() >= 2 && DirectoryExists(line.sources.back())) {
    line.folder = line.sources.back();
    line.sources.pop_back();
  }
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  bool folder_given = false;
  bool options_done = false;
  bool help = false;
  bool version = false;
  bool sources_follow = false;  // names after --import's first are sources too
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto [option, inline_value] = SplitOption(args[i]);
    const bool is_option =
        !options_done && (IsOneOf(option, kFlags) || IsOneOf(option, kValueOptions));
    if (is_option) {
      const std::string name = CanonicalName(option);
      // `seen` holds canonical names, so "-V --version" is refused as given twice.
      if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
        throw Error(name + " is given twice; give it once");
      }
      seen.push_back(name);
    }
    // Only the argument right after an --import value, or after a further source, can be a source.
    // Any option in between ends the run, so a later bare name is the folder.
    const bool was_following = sources_follow;
    sources_follow = false;
    if (!options_done && option == "--") {
      options_done = true;
    } else if (is_option && IsOneOf(option, kFlags)) {
      // A flag with "=", such as "--force=1", is refused.
      if (args[i].find('=') != std::string::npos) throw Error(option + " takes no value");
      ApplyFlag(line, CanonicalName(option), help, version);
    } else if (is_option) {
      std::string value = inline_value;
      // Without "=" the next argument is the value even when it starts with a dash: in "--export
      // --fps", "--fps" is the output name.
      if (args[i].find('=') == std::string::npos) {
        if (i + 1 >= args.size()) throw Error(option + " wants a value");
        value = args[++i];
      }
      ApplyOption(line, option, value);
      sources_follow = option == "--import";
    } else if (!options_done && IsQtOption(args[i])) {
      // Qt's options mean nothing without the window; a script may pass
      // them to every run.
      if (IsOneOf(QtName(args[i]), kQtValueOptions) && args[i].find('=') == std::string::npos) ++i;
    } else if (!options_done && option.size() > 1 && option[0] == '-') {
      throw Error("unknown option '" + args[i] + "' (kestrin --help lists the options)");
    } else if (was_following && !options_done) {
      line.sources.push_back(args[i]);
      sources_follow = true;
    } else if (!folder_given) {
      line.folder = args[i];
      folder_given = true;
    } else {
      throw Error("one frames folder only, not also '" + args[i] + "'");
    }
  }
  // Help and version win over the checks after the loop, but errors raised inside the loop, such
  // as repeats or unknown options, still come first.
  if (help || version) {
    line.action = help ? CommandLine::Action::kHelp : CommandLine::Action::kVersion;
    return line;
  }
  if (line.action == CommandLine::Action::kImport) {
    CheckImport(line, folder_given);
    return line;
  }
  // Outside an import, --at and --reference are refused; then a run with no action, such as "--fps
  // 12" alone, is refused.
  if (line.at) throw Error("--at goes with --import SOURCE");
  if (line.reference) throw Error("--reference goes with --import SOURCE");
  if (line.action != CommandLine::Action::kExport) {
    throw Error(
        "the options --fps, --timing, --from, --to, --no-loop, --audio, --audio-offset, "
        "--transparent, --opaque, --scale and --force go with --export OUT");
  }
  const std::optional<ExportFormat> format = ExportFormatFor(line.output);
  if (!format) throw Error(UnknownFormatMessage(line.output));
  // ParseNamePattern is called only for its throw on a bad pattern; its result is not kept.
  if (InfoOf(*format).sequence) ParseNamePattern(line.output);
  // value_or(false) lets --opaque through: only an explicit --transparent is checked against the
  // format.
  if (line.transparent.value_or(false) && !SeeThroughProblem(*format).empty()) {
    throw Error(SeeThroughProblem(*format) + "; leave out --transparent");
  }
  if (line.transparent.value_or(false) && line.background) {
    throw Error("--background and --transparent: a background is opaque; give one of them");
  }
  // Checked only when both ends are given: "--from 5 --to 3" is refused, while "--from 5" alone
  // passes.
  if (line.from && line.to && *line.to < *line.from) {
    throw Error("--from must not be above --to");
  }
  return line;
}

std::string UsageText() {
  // The format lines and the extension lists are built from the format table, so the help text
  // follows the formats there.
  return "Usage: kestrin                 draw frames in the window, in the current folder\n"
         "       kestrin --export OUT [--fps N] [--timing hold|skip] [--from A] [--to B]\n"
         "                      [--no-loop] [--transparent|--opaque|--background] [--scale N]\n"
         "                      [--audio FILE [--audio-offset N]]\n"
         "                      [--force] [FOLDER]\n"
         "       kestrin --import SOURCE... [--fps N] [--at NUMBER] [--reference] [FOLDER]\n"
         "\n"
         "Writes the numbered frames (000.bmp, 001.bmp, ...) of FOLDER, the current\n"
         "folder when none is given, as one animation file, without a window.\n"
         "The format follows OUT's extension:\n" +
         FormatLines() +
         "\n"
         "  --export OUT   the file to write\n"
         "  --fps N        frames per second, 1 to 60 (" +
         std::to_string(kDefaultFps) +
         ")\n"
         "  --timing hold  a frame number is a time: a missing number holds the\n"
         "                 drawing before it (000, 002, 004 play on twos)\n"
         "  --timing skip  every drawing one frame, missing numbers passed over\n"
         "  --from A       the first frame number (the lowest there is)\n"
         "  --to B         the last frame number (the highest there is)\n"
         "  --audio FILE   the sound (any file FFmpeg reads), carried by " +
         ExtensionsWith(&ExportFormatInfo::carries_sound, " and ") +
         " only\n"
         "  --audio-offset N  the frame number at which the sound starts (0)\n"
         "  --no-loop      play once instead of for ever (" +
         ExtensionsWith(&ExportFormatInfo::loops) +
         ")\n"
         "  --transparent  each frame's background, the colour of its bottom-left\n"
         "                 pixel, fully transparent (" +
         ExtensionsWith(&ExportFormatInfo::see_through) +
         ")\n"
         "  --opaque       no transparency, whatever FOLDER's settings say\n"
         "  --background   FOLDER's background picture (set in the window) under\n"
         "                 every frame; the frames come out opaque\n"
         "  --scale N      each pixel N x N, 1 to 8 (1), so strokes stay crisp\n"
         "  --force        replace OUT (or the sequence's files) when it exists\n"
         "  --help         show this text\n"
         "  --version      show the version\n"
         "Each option is given once at most.\n"
         "\n"
         "A PNG sequence's OUT has one number field, %d or %0Nd (%% is a percent\n"
         "sign), and each frame's file carries the frame's own number: with\n"
         "png/%03d.png, 002.bmp becomes png/002.png. The folder must exist. No file\n"
         "is replaced without --force, and an export that fails or is interrupted\n"
         "leaves none of its files.\n"
         "\n"
         "What is not given comes from FOLDER's Kestrin-animation.ini (the rate, timing,\n"
         "range, loop, transparency and scale the player and the export window keep,\n"
         "and the scene length set on the exposure sheet, to which the last drawing is\n"
         "held), else the defaults: hold timing, every frame, looping, opaque, scale 1.\n"
         "A video whose picture ends before its sound says so in one line.\n"
         "The command line never writes that file.\n"
         "Frames of another size than the first are placed at its top left, on black.\n"
         "A frame may be at most " +
         std::to_string(kMaxExportSide) + " x " + std::to_string(kMaxExportSide) +
         " pixels, scaled. Progress goes to standard error.\n"
         "\n" +
         ImportText() +
         "\n"
         "Exit status: 0 written, 1 the export or import failed or was interrupted,\n"
         "2 the command line is wrong.\n"
         "Kestrin.ini, Kestrin-animation.ini and the frames are never written by an\n"
         "export.\n";
}

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   bool progress_on_one_line, const volatile std::sig_atomic_t* interrupted) {
  CommandLine line;
  try {
    // A parse error is said on err with kExitUsage; help and version go to out with kExitOk.
    line = ParseCommandLine(args);
  } catch (const Error& e) {
    Say(err, e.what());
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
  // An exposure sheet operation cut short is finished before the frames
  // are read; the line says what was done. One still under way in a window
  // is waited for, so the frames are read whole.
  try {
    // The journal recovery's failure is said, and the run goes on to the import or export.
    if (const auto recovered = RecoverSheetJournal(line.folder, true)) {
      Say(err, recovered->line);
    }
  } catch (const std::exception& e) {
    Say(err, e.what());
  }
  if (line.action == CommandLine::Action::kImport) {
    // Any action left here is kImport or kExport, since ParseCommandLine refuses a run with
    // neither.
    return Import(line, err, progress_on_one_line, interrupted);
  }
  return Export(line, err, progress_on_one_line, interrupted);
}

}  // namespace kestrin::animation

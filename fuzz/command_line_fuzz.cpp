// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary arguments (the bytes split at every NUL and newline). The
// start chosen follows whether they ask for the command line; reading
// them throws nothing but Error; what it accepts keeps every value within
// its rules and is something only our own options ask for. A run that is
// not an export (a usage error, --help, --version) prints exactly its text,
// the failure as one line, and exits with its status; an export is only
// read, never run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "export/export.h"
#include "export/formats.h"
#include "export/name_pattern.h"
#include "frames/frames.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace {

using kestrin::animation::CommandLine;

std::vector<std::string> ArgumentsOf(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\0' || c == '\n') {
      args.emplace_back();
    } else {
      args.back() += c;
    }
  }
  if (size == 0) args.clear();
  return args;
}

void CheckExport(const CommandLine& line) {
  using kestrin::animation::kMaxFps;
  using kestrin::animation::kMinFps;
  if (line.output.empty() || !kestrin::animation::ExportFormatFor(line.output)) std::abort();
  // What the command line leaves out comes from the folder's settings.
  if (line.fps && (*line.fps < kMinFps || *line.fps > kMaxFps)) std::abort();
  if (line.from && *line.from < 0) std::abort();
  if (line.to && *line.to < 0) std::abort();
  if (line.from && line.to && *line.to < *line.from) std::abort();
  // A sequence's pattern was read whole: one field of a width it allows,
  // naming the highest frame within the digits frame numbers have.
  if (kestrin::animation::InfoOf(*kestrin::animation::ExportFormatFor(line.output)).sequence) {
    const kestrin::animation::NamePattern pattern =
        kestrin::animation::ParseNamePattern(line.output);
    if (pattern.width < 0 || pattern.width > kestrin::animation::kMaxFieldWidth) std::abort();
    const std::string name = kestrin::animation::NameFor(pattern, kestrin::kHighestFrameNumber);
    if (name.size() != pattern.before.size() + 9 + pattern.after.size()) std::abort();
  }
}

void CheckImport(const CommandLine& line) {
  using kestrin::animation::kMaxFps;
  using kestrin::animation::kMinFps;
  if (line.sources.empty() || !line.output.empty()) std::abort();
  for (const std::string& source : line.sources) {
    if (source.empty()) std::abort();
  }
  if (line.fps && (*line.fps < kMinFps || *line.fps > kMaxFps)) std::abort();
  if (line.at && (*line.at < 0 || *line.at > kestrin::kHighestFrameNumber)) std::abort();
  if (line.timing || line.from || line.to || line.loop || line.force || line.audio ||
      line.audio_offset) {
    std::abort();
  }
}

// Runs a command line that exports nothing; `message` is the usage error
// reading it gave, if any.
void CheckRun(const std::vector<std::string>& args, CommandLine::Action action,
              const std::optional<std::string>& message) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = kestrin::animation::RunCommandLine(args, out, err);
  if (message) {
    // One line, naming what is wrong, with its control characters escaped
    // as everything the command line writes.
    const std::string said = err.str();
    const bool one_line = !said.empty() && said.find('\n') == said.size() - 1;
    if (status != kestrin::animation::kExitUsage || !out.str().empty() || !one_line ||
        said.find(kestrin::Printable(*message)) == std::string::npos) {
      std::abort();
    }
    return;
  }
  const std::string expected =
      action == CommandLine::Action::kHelp
          ? kestrin::animation::UsageText()
          : std::string("kestrin ") + kestrin::animation::kProgramVersion + "\n";
  if (status != kestrin::animation::kExitOk || out.str() != expected || !err.str().empty()) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> args = ArgumentsOf(data, size);
  const bool wanted = kestrin::animation::WantsCommandLine(args);
  // The start follows it: the command line when wanted, else the window
  // wherever a display is named.
  using kestrin::animation::StartChoice;
  const auto none = [](const char*) { return std::string(); };
  const auto display = [](const char* name) { return std::string(name) == "DISPLAY" ? ":0" : ""; };
  const StartChoice bare = kestrin::animation::ChooseStart(args, none);
  const StartChoice shown = kestrin::animation::ChooseStart(args, display);
  if (wanted ? bare != StartChoice::kCommandLine || shown != StartChoice::kCommandLine
             : bare == StartChoice::kCommandLine || shown != StartChoice::kWindow) {
    std::abort();
  }
  CommandLine line;
  std::optional<std::string> message;
  try {
    line = kestrin::animation::ParseCommandLine(args);
  } catch (const kestrin::Error& e) {
    message = e.what();
    if (message->empty()) std::abort();
  }
  if (!message && !wanted) std::abort();
  if (!message && line.action == CommandLine::Action::kExport) {
    CheckExport(line);
    return 0;
  }
  // An import is read, not run: it would write frames where the fuzzer runs.
  if (!message && line.action == CommandLine::Action::kImport) {
    CheckImport(line);
    return 0;
  }
  if (!message && line.action == CommandLine::Action::kWindow) std::abort();
  CheckRun(args, line.action, message);
  return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/sheet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <set>

#include "frames/frames.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace kestrin {

namespace {

using Kind = SheetStep::Kind;

constexpr const char* kJournalHeader = "kestrin sheet journal 1";
constexpr const char* kJournalEnd = "end";

// The frames after `number` move `by` numbers: the highest first when they
// move up, the lowest first when they move down, so that no name is taken.
void ShiftFramesAfter(const std::vector<FrameEntry>& frames, long long number, long long by,
                      std::vector<SheetStep>& steps) {
  std::vector<FrameEntry> later;
  for (const FrameEntry& frame : frames) {
    if (frame.number > number) later.push_back(frame);
  }
  if (by > 0) std::reverse(later.begin(), later.end());
  for (const FrameEntry& frame : later) {
    if (frame.number + by > kHighestFrameNumber) {
      throw Error("no frame numbers are left above " + FrameFileName(frame.number));
    }
    steps.push_back({Kind::kRename, frame.name, FrameFileName(frame.number + by), {}});
  }
}

// Two drawings trade places through a hidden name of their own.
void Swap(const FrameEntry& a, const FrameEntry& b, std::vector<SheetStep>& steps) {
  const std::string parked = ".kestrin-swap-" + a.name;
  steps.push_back({Kind::kRename, a.name, parked, {}});
  steps.push_back({Kind::kRename, b.name, FrameFileName(a.number), {}});
  steps.push_back({Kind::kRename, parked, FrameFileName(b.number), {}});
}

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// ---- The journal: one line per step, fields percent-escaped. ----
//
// Names come back within one operation (a swap parks a drawing and brings
// it back; a shift moves 004 to 005 after 005 moved on), so whether a step
// ran cannot be told from its own names. Each line carries the inode of the
// file the step takes; the folder as it stands is then matched against the
// folder after 0, 1, 2 ... steps, which differ in where those files are.

using Inode = unsigned long long;
constexpr Inode kNewFile = 0;  // a copy or a file back from the trash

struct JournalStep {
  SheetStep step;
  Inode inode = kNewFile;  // of the file `from` names when the step runs
};

std::string Unescape(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      plain += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      plain += text[i];
    }
  }
  return plain;
}

constexpr const char* kKindNames[] = {"rename", "copy", "trash", "restore"};

std::optional<Inode> InodeOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<Inode>(st.st_ino);
}

// Which file each name of the operation holds after a step.
using NameMap = std::map<std::string, Inode>;
void Apply(NameMap& names, const SheetStep& step) {
  switch (step.kind) {
    case Kind::kRename: {
      const auto found = names.find(step.from);
      const Inode inode = found == names.end() ? kNewFile : found->second;
      if (found != names.end()) names.erase(found);
      names[step.to] = inode;
      break;
    }
    case Kind::kCopy:
    case Kind::kRestore:
      names[step.to] = kNewFile;
      break;
    case Kind::kTrash:
      names.erase(step.from);
      break;
  }
}

// The steps with the inodes of the files they take, from the folder as it
// is before the first runs.
std::vector<JournalStep> WithInodes(const std::string& directory,
                                    const std::vector<SheetStep>& steps) {
  NameMap names;
  std::vector<JournalStep> journal;
  for (const SheetStep& step : steps) {
    for (const std::string* name : {&step.from, &step.to}) {
      if (step.kind == Kind::kRestore && name == &step.from) continue;
      if (name->empty() || names.count(*name) != 0) continue;
      if (const auto inode = InodeOf(PathIn(directory, *name))) names[*name] = *inode;
    }
  }
  for (const SheetStep& step : steps) {
    const auto found = names.find(step.from);
    journal.push_back(
        {step, step.kind == Kind::kRestore || found == names.end() ? kNewFile : found->second});
    Apply(names, step);
  }
  return journal;
}

std::string JournalText(const std::vector<JournalStep>& steps) {
  std::string text = std::string(kJournalHeader) + "\n";
  for (const JournalStep& line : steps) {
    const SheetStep& step = line.step;
    text += kKindNames[static_cast<int>(step.kind)];
    for (const std::string* field :
         {&step.from, &step.to, &step.trashed.file, &step.trashed.info}) {
      text += " " + (field->empty() ? std::string("-") : TrashEscape(*field));
    }
    text += " " + std::to_string(line.inode) + "\n";
  }
  // The last line tells a whole journal from one cut short while it was
  // written, before any step ran.
  return text + kJournalEnd + "\n";
}

// The steps of a whole journal; nothing for one cut short.
std::optional<std::vector<JournalStep>> ParseJournal(const std::string& text) {
  const std::string last = std::string("\n") + kJournalEnd + "\n";
  if (text.size() < last.size() ||
      text.compare(text.size() - last.size(), last.size(), last) != 0) {
    return std::nullopt;
  }
  std::vector<JournalStep> steps;
  std::size_t at = text.find('\n');
  if (text.substr(0, at) != kJournalHeader) throw Error("the journal is not one of ours");
  while (at + last.size() < text.size()) {
    const std::size_t end = text.find('\n', at + 1);
    std::vector<std::string> fields;
    std::size_t start = at + 1;
    for (std::size_t i = start; i <= end; ++i) {
      if (i == end || text[i] == ' ') {
        const std::string field = text.substr(start, i - start);
        fields.push_back(field == "-" ? "" : Unescape(field));
        start = i + 1;
      }
    }
    const auto kind = std::find(std::begin(kKindNames), std::end(kKindNames), fields[0]);
    if (fields.size() != 6 || kind == std::end(kKindNames))
      throw Error("a journal line is damaged");
    steps.push_back({{static_cast<Kind>(kind - std::begin(kKindNames)),
                      fields[1],
                      fields[2],
                      {fields[3], fields[4]}},
                     std::stoull(fields[5])});
    at = end;
  }
  return steps;
}

// How many steps of the journal had run: the count after which the
// operation's names hold the files they hold now.
std::size_t StepsDone(const std::string& directory, const std::vector<JournalStep>& steps) {
  // A name first met as what a step takes held that step's file at the start.
  NameMap start;
  std::set<std::string> involved;
  for (const JournalStep& line : steps) {
    const SheetStep& step = line.step;
    if (step.kind != Kind::kRestore) {
      if (involved.insert(step.from).second && line.inode != kNewFile)
        start[step.from] = line.inode;
    }
    if (!step.to.empty()) involved.insert(step.to);
  }
  NameMap now;
  for (const std::string& name : involved) {
    if (const auto inode = InodeOf(PathIn(directory, name))) now[name] = *inode;
  }
  std::optional<std::size_t> matched;
  NameMap expected = start;
  for (std::size_t done = 0;; ++done) {
    const bool same = std::equal(
        expected.begin(), expected.end(), now.begin(), now.end(), [](const auto& e, const auto& n) {
          return e.first == n.first && (e.second == kNewFile || e.second == n.second);
        });
    if (same) matched = done;
    if (done == steps.size()) break;
    Apply(expected, steps[done].step);
  }
  if (!matched) throw Error("the frames were changed since, by hand or by another program");
  return *matched;
}

// ---- Running a step, and telling whether it ran. ----

void Run(const std::string& directory, SheetStep& step) {
  switch (step.kind) {
    case Kind::kRename:
      RenameNoReplace(PathIn(directory, step.from), PathIn(directory, step.to));
      break;
    case Kind::kCopy: {
      const FileTarget target{PathIn(directory, step.to), step.to};
      WriteNewFileSafely(
          target, [&]() -> FileTarget { throw Error(FormatMessage(kCannotCreate, step.to)); },
          ReadWholeFile(PathIn(directory, step.from), step.from));
      break;
    }
    case Kind::kTrash:
      step.trashed = MoveToTrash(PathIn(directory, step.from));
      break;
    case Kind::kRestore:
      RestoreFromTrash(step.trashed, PathIn(directory, step.to));
      break;
  }
}

// The journal is made new, never over another's: a second operation in
// the folder (another Kestrin's, or one whose journal is not yet finished)
// waits for that one. It is on the disk before the first step runs.
void WriteJournal(const std::string& directory, const std::string& text) {
  const std::string path = PathIn(directory, kSheetJournalName);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0 && errno == EEXIST) {
    throw Error("another frame operation is under way in this folder");
  }
  if (fd < 0) throw Error(FormatMessage(kCannotCreate, kSheetJournalName));
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const bool synced = done == text.size() && fdatasync(fd) == 0;
  if (close(fd) != 0 || !synced) {
    unlink(path.c_str());
    throw Error(kStreamWriteError);
  }
}

void RemoveJournal(const std::string& directory) {
  unlink(PathIn(directory, kSheetJournalName).c_str());
}

}  // namespace

std::vector<SheetStep> PlanSheetAction(const std::vector<FrameEntry>& frames, SheetAction action,
                                       long long number) {
  const auto at = std::find_if(frames.begin(), frames.end(),
                               [number](const FrameEntry& f) { return f.number == number; });
  if (at == frames.end()) throw Error("there is no drawing at " + FrameFileName(number));
  const bool first = at == frames.begin();
  const bool last = std::next(at) == frames.end();
  std::vector<SheetStep> steps;
  switch (action) {
    case SheetAction::kHoldLonger:
      ShiftFramesAfter(frames, number, 1, steps);
      break;
    case SheetAction::kHoldShorter:
      if (last || std::next(at)->number == number + 1) {
        throw Error(at->name + " is held for one frame only");
      }
      ShiftFramesAfter(frames, number, -1, steps);
      break;
    case SheetAction::kDuplicate:
      ShiftFramesAfter(frames, number, 1, steps);
      steps.push_back({Kind::kCopy, at->name, FrameFileName(number + 1), {}});
      break;
    case SheetAction::kDelete:
      steps.push_back({Kind::kTrash, at->name, "", {}});
      break;
    case SheetAction::kMoveEarlier:
      if (first) throw Error(at->name + " is the first drawing");
      Swap(*at, *std::prev(at), steps);
      break;
    case SheetAction::kMoveLater:
      if (last) throw Error(at->name + " is the last drawing");
      Swap(*at, *std::next(at), steps);
      break;
  }
  return steps;
}

std::vector<SheetStep> UndoSteps(const std::vector<SheetStep>& done) {
  std::vector<SheetStep> undo;
  for (auto it = done.rbegin(); it != done.rend(); ++it) {
    switch (it->kind) {
      case Kind::kRename:
        undo.push_back({Kind::kRename, it->to, it->from, {}});
        break;
      case Kind::kCopy:
        // The copy goes where every deleted drawing goes: nothing is unlinked.
        undo.push_back({Kind::kTrash, it->to, "", {}});
        break;
      case Kind::kTrash:
        undo.push_back({Kind::kRestore, "", it->from, it->trashed});
        break;
      case Kind::kRestore:
        undo.push_back({Kind::kTrash, it->to, "", {}});
        break;
    }
  }
  return undo;
}

std::vector<SheetStep> RunSheetSteps(const std::string& directory,
                                     const std::vector<SheetStep>& steps,
                                     const std::function<void(std::size_t)>& before_step) {
  std::vector<SheetStep> done = steps;
  if (steps.empty()) return done;
  WriteJournal(directory, JournalText(WithInodes(directory, steps)));
  try {
    for (std::size_t i = 0; i < done.size(); ++i) {
      if (before_step) before_step(i);
      Run(directory, done[i]);
    }
    if (before_step) before_step(done.size());
  } catch (...) {
    RemoveJournal(directory);
    throw;
  }
  RemoveJournal(directory);
  return done;
}

std::optional<std::string> RecoverSheetJournal(const std::string& directory) {
  const std::string path = PathIn(directory, kSheetJournalName);
  if (!Exists(path)) return std::nullopt;
  std::size_t finished = 0;
  try {
    const std::vector<std::uint8_t> bytes = ReadFileHead(path, kSheetJournalName, 1 << 20);
    const auto journal = ParseJournal(std::string(bytes.begin(), bytes.end()));
    if (!journal) {
      // Cut short while it was written: no step had run.
      RemoveJournal(directory);
      return std::nullopt;
    }
    std::vector<JournalStep> steps = *journal;
    for (std::size_t i = StepsDone(directory, steps); i < steps.size(); ++i) {
      Run(directory, steps[i].step);
      ++finished;
    }
  } catch (const std::exception& e) {
    const std::string kept = std::string(kSheetJournalName) + ".failed";
    std::rename(path.c_str(), PathIn(directory, kept).c_str());
    return "an interrupted frame operation could not be finished (" + std::string(e.what()) +
           "); its journal is kept as " + kept;
  }
  RemoveJournal(directory);
  return "an interrupted frame operation was finished (" + std::to_string(finished) +
         (finished == 1 ? " step" : " steps") + " left)";
}

}  // namespace kestrin

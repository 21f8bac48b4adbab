// SPDX-License-Identifier: GPL-3.0-or-later
// Running a sheet operation through its journal, and the start's recovery
// of one a kill or a power cut left half done.
//
// The order that makes every state after a power cut one the next start
// handles: the journal is whole on the disk, and its name in the folder,
// before the first step; a trash step says in the journal where its file
// goes before it makes the description in the trash; after the last step
// the folder (and the trash) are flushed before the journal goes. While an
// operation runs its journal is locked, so a start in another process
// waits for it (or leaves it alone) instead of taking it for a dead one.
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "frames/frames.h"
#include "frames/sheet.h"
#include "frames/sheet_journal.h"
#include "platform/descriptor.h"
#include "platform/files.h"
#include "platform/safe_output.h"

namespace kestrin {

namespace {

using Kind = SheetStep::Kind;
using What = SheetProblem::What;
using journal::Inode;

std::string JournalPath(const std::string& directory) {
  return PathIn(directory, kSheetJournalName);
}

// A step that could not be done (or undone): which, and why.
struct StepFailure {
  std::size_t index;
  SheetProblem problem;
  std::string line;
};

// The journal of a running operation, held open and locked.
class OpenJournal {
 public:
  explicit OpenJournal(Descriptor fd) : fd_(std::move(fd)) {}

  // Writes a new journal whole, flushed, under its name: never over
  // another's (SheetError kBusy then), and locked before its name shows.
  static OpenJournal Create(const std::string& directory, const std::string& text) {
    const std::string path = JournalPath(directory);
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) Busy();
    try {
      SafeOutput output({path, kSheetJournalName},
                        {.replace = false, .may_rewrite_in_place = false});
      output.Write(text.data(), text.size());
      // The temporary file's lock is the journal's: a second descriptor
      // keeps it once the output lets its own go.
      Descriptor held(dup(output.Fd()));
      if (!held.Valid()) throw OutputError(OutputError::Stage::kCreate, errno, "");
      output.Commit();
      return OpenJournal(std::move(held));
    } catch (const OutputError& e) {
      if (e.GetStage() == OutputError::Stage::kExists) Busy();
      throw SheetError({What::kStepFailed, kSheetJournalName, e.ErrorCode()},
                       std::string("cannot write the journal ") + kSheetJournalName + ": " +
                           std::strerror(e.ErrorCode()));
    }
  }

  // Says where a trash step's file goes, on the disk before it goes there.
  void Append(const std::string& line) const {
    if (lseek(fd_.Get(), 0, SEEK_END) < 0 ||
        write(fd_.Get(), line.data(), line.size()) != static_cast<ssize_t>(line.size()) ||
        fdatasync(fd_.Get()) != 0) {
      const int error = errno;
      throw Error(std::string("cannot write the journal: ") + std::strerror(error));
    }
  }

 private:
  [[noreturn]] static void Busy() {
    throw SheetError({What::kBusy, "", 0}, "another frame operation is under way in this folder");
  }
  Descriptor fd_;
};

std::string StepWords(const SheetStep& step) {
  switch (step.kind) {
    case Kind::kRename:
      return "cannot rename " + step.from + " to " + step.to;
    case Kind::kCopy:
      return "cannot copy " + step.from + " to " + step.to;
    case Kind::kTrash:
      return "cannot move " + step.from + " to the trash";
    case Kind::kRestore:
      return "cannot bring " + step.to + " back from the trash";
    case Kind::kLink:
      return "cannot expose " + step.from + " as " + step.to;
    case Kind::kUnlink:
      return "cannot let the name " + step.from + " go";
  }
  return "";
}

// Runs a journal's steps forward, or takes done ones back, each on the file
// the journal recorded for it and nothing else.
class Runner {
 public:
  Runner(std::string directory, journal::Text& text, const OpenJournal& open)
      : directory_(std::move(directory)), text_(text), open_(open) {}

  // Steps [from, end); throws StepFailure at the first that fails.
  void Forward(std::size_t from, const std::function<void(std::size_t)>& before_step = {}) {
    for (std::size_t i = from; i < text_.steps.size(); ++i) {
      if (before_step) before_step(i);
      Do(i);
    }
  }

  // Takes steps [0, done) back, the last first.
  void Back(std::size_t done) {
    for (std::size_t i = done; i-- > 0;) Undo(i);
  }

  std::vector<SheetStep> Ran() const {
    std::vector<SheetStep> ran;
    for (std::size_t i = 0; i < text_.steps.size(); ++i) {
      ran.push_back(text_.steps[i].step);
      if (ran.back().kind == Kind::kTrash) {
        ran.back().trashed = journal::PlaceOf(text_, i).value_or(TrashEntry{});
      }
    }
    return ran;
  }

 private:
  std::string In(const std::string& name) const { return PathIn(directory_, name); }

  [[noreturn]] void Fail(std::size_t i, What what, const std::string& name, int error,
                         const std::string& line) const {
    throw StepFailure{i, {what, name, error}, line};
  }

  // The step's file is the one the journal recorded (kNewFile: any).
  void Expect(std::size_t i, const std::string& path, const std::string& name, Inode inode) const {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
      const int error = errno;
      Fail(i, What::kStepFailed, name, error,
           StepWords(text_.steps[i].step) + ": " + std::strerror(error));
    }
    if (inode != journal::kNewFile && static_cast<Inode>(st.st_ino) != inode) {
      Fail(i, What::kFileChanged, name, 0,
           StepWords(text_.steps[i].step) + ": " + name + " is not the file it was");
    }
  }

  void Rename(std::size_t i, const std::string& from, const std::string& to) const {
    const int error = RenameNoReplaceError(In(from), In(to));
    if (error != 0) {
      Fail(i, What::kStepFailed, from, error,
           StepWords(text_.steps[i].step) + ": " + std::strerror(error));
    }
  }

  void Trash(std::size_t i, const std::string& name) {
    try {
      MoveToTrash(In(name), [&](const TrashEntry& entry) {
        open_.Append(journal::PlacedLine(i, entry));
        text_.placed.emplace_back(i, entry);
      });
    } catch (const Error& e) {
      Fail(i, What::kStepFailed, name, 0, e.what());
    }
  }

  void Restore(std::size_t i, const std::string& to) const {
    const TrashEntry entry = *journal::PlaceOf(text_, i);
    Expect(i, entry.file, to, text_.steps[i].inode);
    const int error = RestoreFromTrash(entry, In(to));
    if (error != 0) {
      Fail(i, What::kStepFailed, to, error,
           "cannot bring " + to + " back from the trash: " + std::strerror(error));
    }
  }

  // `to` made another name of the file at `from`, which must be `inode`.
  void Link(std::size_t i, const std::string& from, const std::string& to, Inode inode) const {
    Expect(i, In(from), from, inode);
    const int error = link(In(from).c_str(), In(to).c_str()) == 0 ? 0 : errno;
    if (error != 0) {
      Fail(i, What::kStepFailed, to, error,
           StepWords(text_.steps[i].step) + ": " + std::strerror(error));
    }
  }

  // The name `name` let go of a file that `keeps` still names: nothing is
  // lost, whatever the journal says.
  void Unlink(std::size_t i, const std::string& name, const std::string& keeps, Inode inode) const {
    Expect(i, In(name), name, inode);
    Expect(i, In(keeps), keeps, inode);
    struct stat st {};
    if (lstat(In(name).c_str(), &st) != 0 || st.st_nlink < 2 || !S_ISREG(st.st_mode)) {
      Fail(i, What::kFileChanged, name, 0,
           StepWords(text_.steps[i].step) + ": " + name + " has no other name");
    }
    if (unlink(In(name).c_str()) != 0) {
      const int error = errno;
      Fail(i, What::kStepFailed, name, error,
           StepWords(text_.steps[i].step) + ": " + std::strerror(error));
    }
  }

  void Copy(std::size_t i, const SheetStep& step) const;
  void Do(std::size_t i);
  void Undo(std::size_t i);

  std::string directory_;
  journal::Text& text_;
  const OpenJournal& open_;
};

// A copy reads the very file recorded, never through a link, and makes a
// new file that replaces nothing (not even a link of that name).
void Runner::Copy(std::size_t i, const SheetStep& step) const {
  const auto fail = [&](int error) {
    Fail(i, What::kStepFailed, step.from, error, StepWords(step) + ": " + std::strerror(error));
  };
  const Descriptor source(
      open(In(step.from).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!source.Valid() || fstat(source.Get(), &st) != 0) fail(errno);
  if (!S_ISREG(st.st_mode) || static_cast<Inode>(st.st_ino) != text_.steps[i].inode) {
    Fail(i, What::kFileChanged, step.from, 0,
         StepWords(step) + ": " + step.from + " is not the file it was");
  }
  struct stat there {};
  if (lstat(In(step.to).c_str(), &there) == 0) fail(EEXIST);
  try {
    SafeOutput output({In(step.to), step.to}, {.replace = false, .may_rewrite_in_place = false});
    std::vector<std::uint8_t> chunk(kWriteChunk);
    for (;;) {
      const ssize_t n = read(source.Get(), chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail(errno);
      if (n == 0) break;
      output.Write(chunk.data(), static_cast<std::size_t>(n));
    }
    output.Commit();
  } catch (const OutputError& e) {
    fail(e.ErrorCode());
  }
}

void Runner::Do(std::size_t i) {
  const SheetStep& step = text_.steps[i].step;
  const Inode inode = text_.steps[i].inode;
  switch (step.kind) {
    case Kind::kRename:
      Expect(i, In(step.from), step.from, inode);
      Rename(i, step.from, step.to);
      break;
    case Kind::kCopy:
      Copy(i, step);
      break;
    case Kind::kTrash:
      Expect(i, In(step.from), step.from, inode);
      Trash(i, step.from);
      break;
    case Kind::kRestore:
      Restore(i, step.to);
      break;
    case Kind::kLink:
      Link(i, step.from, step.to, inode);
      break;
    case Kind::kUnlink:
      Unlink(i, step.from, step.to, inode);
      break;
  }
}

void Runner::Undo(std::size_t i) {
  const SheetStep& step = text_.steps[i].step;
  const Inode inode = text_.steps[i].inode;
  switch (step.kind) {
    case Kind::kRename:
      Expect(i, In(step.to), step.to, inode);
      Rename(i, step.to, step.from);
      break;
    case Kind::kCopy: {
      // The operation's own new copy: its drawing is still at `from`.
      Expect(i, In(step.to), step.to, journal::kNewFile);
      if (unlink(In(step.to).c_str()) != 0) {
        const int error = errno;
        Fail(i, What::kStepFailed, step.to, error, "cannot remove " + step.to);
      }
      break;
    }
    case Kind::kTrash: {
      const TrashEntry entry = *journal::PlaceOf(text_, i);
      Expect(i, entry.file, step.from, inode);
      const int error = RestoreFromTrash(entry, In(step.from));
      if (error != 0) {
        Fail(i, What::kStepFailed, step.from, error,
             "cannot bring " + step.from + " back from the trash: " + std::strerror(error));
      }
      break;
    }
    case Kind::kRestore:
      Expect(i, In(step.to), step.to, inode);
      Trash(i, step.to);
      break;
    case Kind::kLink:
      Unlink(i, step.to, step.from, inode);
      break;
    case Kind::kUnlink:
      Link(i, step.to, step.from, inode);
      break;
  }
}

// After the last step: the folder's renames on the disk before the journal
// that could finish them goes.
void Close(const std::string& directory) {
  SyncFolder(directory);
  unlink(JournalPath(directory).c_str());
}

std::string Steps(std::size_t n) { return std::to_string(n) + (n == 1 ? " step" : " steps"); }

// A journal that is not run goes aside under a name of its own, never over
// another file (a ".failed" of the user's own included), and the line says
// where it went, or that it could not go.
SheetRecovery SetAside(const std::string& directory, const SheetProblem& problem,
                       const std::string& why) {
  const std::string start = "an interrupted frame operation could not be finished (" + why + ")";
  int error = EEXIST;
  for (int n = 1; n <= 1000 && error == EEXIST; ++n) {
    const std::string kept =
        std::string(kSheetJournalName) + ".failed" + (n == 1 ? "" : "." + std::to_string(n));
    error = RenameNoReplaceError(JournalPath(directory), PathIn(directory, kept));
    if (error == 0) {
      SyncFolder(directory);
      std::string line = start;
      line.append("; its journal is kept as ").append(kept);
      return {SheetRecovery::Kind::kSetAside, 0, problem, kept, line};
    }
  }
  return {SheetRecovery::Kind::kStuck, 0, problem, "",
          start + "; its journal " + kSheetJournalName + " cannot be set aside (" +
              std::strerror(error) + "): remove it to use the exposure sheet in this folder"};
}

// The journal's bytes, at most one more than the longest journal any
// operation writes.
std::optional<std::string> ReadJournal(int fd) {
  const std::size_t limit = journal::LongestJournal();
  std::string text;
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return text;
    text.append(chunk, static_cast<std::size_t>(n));
    if (text.size() > limit) return text;
  }
}

Descriptor OpenForRecovery(const std::string& path) {
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  const int fd = open(path.c_str(), O_RDWR | flags);
  if (fd >= 0 || (errno != EACCES && errno != EROFS)) return Descriptor(fd);
  // A folder the user may not change: read it to say what it holds.
  return Descriptor(open(path.c_str(), O_RDONLY | flags));
}

std::optional<SheetRecovery> Recover(const std::string& directory, const std::string& bytes,
                                     const OpenJournal& open) {
  journal::Text text;
  std::size_t done = 0;
  try {
    text = journal::Parse(bytes);
    journal::CheckSteps(directory, text);
    done = journal::StepsDone(directory, text.steps);
  } catch (const SheetError& e) {
    return SetAside(directory, e.Problem(), e.what());
  }
  if (!text.whole) {
    // Cut short while it was written: when the files it names are where
    // they were, no step had run.
    if (done == 0) {
      unlink(JournalPath(directory).c_str());
      return std::nullopt;
    }
    return SetAside(directory, {What::kDamaged, "", 0}, "its journal was cut short");
  }
  // Descriptions whose files never reached the trash, or were brought back.
  for (const auto& placed : text.placed) ForgetEmptyTrashEntry(placed.second);
  for (const journal::Step& line : text.steps) {
    if (line.step.kind == Kind::kRestore) ForgetEmptyTrashEntry(line.step.trashed);
  }
  Runner run(directory, text, open);
  try {
    run.Forward(done);
  } catch (const StepFailure& failure) {
    try {
      run.Back(failure.index);
    } catch (const StepFailure& again) {
      return SetAside(directory, again.problem,
                      failure.line + "; taking it back failed too: " + again.line);
    }
    Close(directory);
    return SheetRecovery{SheetRecovery::Kind::kTakenBack, 0, failure.problem, "",
                         "an interrupted frame operation could not be finished (" + failure.line +
                             ") and was taken back"};
  }
  Close(directory);
  const std::size_t left = text.steps.size() - done;
  return SheetRecovery{SheetRecovery::Kind::kFinished,
                       left,
                       {},
                       "",
                       "an interrupted frame operation was finished (" + Steps(left) + " left)"};
}

}  // namespace

std::vector<SheetStep> RunSheetSteps(const std::string& directory,
                                     const std::vector<SheetStep>& steps,
                                     const std::function<void(std::size_t)>& before_step,
                                     OnFailure on_failure) {
  if (steps.empty()) return steps;
  if (!KeepsInodes(directory)) {
    throw SheetError({What::kNoLastingNames, "", 0},
                     "frames cannot be renumbered safely on this disk (FAT or exFAT): its files "
                     "have no lasting identity to finish an operation by after a crash");
  }
  journal::Text text{journal::WithInodes(directory, steps), {}, true};
  // What the program plans keeps the rules a journal is read by.
  journal::CheckSteps(directory, text);
  const OpenJournal open = OpenJournal::Create(directory, journal::Format(text.steps));
  Runner run(directory, text, open);
  try {
    run.Forward(0, before_step);
  } catch (const StepFailure& failure) {
    if (on_failure == OnFailure::kKeepDone) {
      Close(directory);
      std::vector<SheetStep> done = run.Ran();
      done.resize(failure.index);
      throw SheetStepError(failure.problem, failure.line, false, std::move(done));
    }
    try {
      run.Back(failure.index);
    } catch (const StepFailure& again) {
      throw SheetStepError(failure.problem,
                           failure.line + "; taking it back failed too (" + again.line +
                               "): the next start finishes or takes back the operation",
                           false);
    }
    Close(directory);
    throw SheetStepError(failure.problem, failure.line + "; nothing was changed", true);
  }
  if (before_step) before_step(steps.size());
  Close(directory);
  return run.Ran();
}

std::optional<SheetRecovery> RecoverSheetJournal(const std::string& directory, bool wait) {
  const std::string path = JournalPath(directory);
  struct stat named {};
  if (lstat(path.c_str(), &named) != 0) return std::nullopt;
  Descriptor fd = OpenForRecovery(path);
  const int open_error = errno;
  struct stat held {};
  if (!fd.Valid() || fstat(fd.Get(), &held) != 0 || !S_ISREG(held.st_mode)) {
    return SetAside(directory, {What::kUnreadable, kSheetJournalName, fd.Valid() ? 0 : open_error},
                    "its journal is not a file this program wrote");
  }
  if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    // Under way in another process: it finishes (or dies, and the lock
    // goes with it).
    if (!wait) return std::nullopt;
    while (flock(fd.Get(), LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat now {};
    if (lstat(path.c_str(), &now) != 0 || now.st_ino != held.st_ino || now.st_dev != held.st_dev) {
      return std::nullopt;
    }
  }
  const std::optional<std::string> bytes = ReadJournal(fd.Get());
  if (!bytes) {
    return SetAside(directory, {What::kUnreadable, kSheetJournalName, errno},
                    std::string("its journal cannot be read: ") + std::strerror(errno));
  }
  if (bytes->size() > journal::LongestJournal()) {
    return SetAside(directory, {What::kTooLong, kSheetJournalName, 0},
                    "its journal is longer than any operation writes");
  }
  const OpenJournal open(std::move(fd));
  return Recover(directory, *bytes, open);
}

}  // namespace kestrin

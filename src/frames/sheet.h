// SPDX-License-Identifier: GPL-3.0-or-later
// The exposure sheet's operations on a folder of numbered frames, where a
// frame number is a time and a missing number holds the drawing before it:
// hold a drawing longer or shorter, duplicate it, delete it (to the desktop
// trash), move it earlier or later, and undo the last of these. Each
// operation is a list of steps that never replace a file and touch nothing
// but numbered frame files. The steps are written to a journal in the
// folder before the first one runs, so that an operation cut short by a
// kill or a power cut is finished at the next start, and one that fails
// part-way is taken back: the folder is always as it was before or after.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "frames/frame_folder.h"
#include "platform/errors.h"
#include "platform/trash.h"

namespace kestrin {

enum class SheetAction { kHoldLonger, kHoldShorter, kDuplicate, kDelete, kMoveEarlier, kMoveLater };

// One step of an operation. Names are bare names in the frames folder; a
// trashed file's places are the trash's own paths.
struct SheetStep {
  enum class Kind {
    kRename,   // `from` becomes `to`
    kCopy,     // `to` is made a copy of `from`
    kTrash,    // `from` goes to the trash, as `trashed`
    kRestore,  // `trashed` comes back from the trash as `to`
    kLink,     // `to` is made another name of `from`'s file (an exposure)
    kUnlink,   // the name `from` goes; its file keeps the name `to`
  };
  Kind kind = Kind::kRename;
  std::string from;
  std::string to;
  TrashEntry trashed;
  bool operator==(const SheetStep&) const = default;
};

// Why an action is not planned, as an identity and the name it is about,
// for a window to say in its own language; what() is the English line.
struct SheetRefusal {
  enum class Why {
    kNoDrawing,      // no drawing at that number (`name`: its frame name)
    kOneFrameOnly,   // a hold of one frame cannot be shorter
    kFirstDrawing,   // the first drawing cannot move earlier
    kLastDrawing,    // the last drawing cannot move later
    kNumbersRunOut,  // no frame numbers are left above `name`
    kTooManyToMove,  // too many drawings after `name` to move at once
    kOwnDrawing,     // `name` holds a drawing of its own, so it cannot expose another
    kNoSuchNumber,   // no frame can have that number (`name`: the number)
  };
  Why why = Why::kNoDrawing;
  std::string name;
};

class SheetRefused : public Error {
 public:
  SheetRefused(SheetRefusal refusal, const std::string& line)
      : Error(line), refusal_(std::move(refusal)) {}
  const SheetRefusal& Refusal() const { return refusal_; }

 private:
  SheetRefusal refusal_;
};

// The most steps one operation may have: its journal must stay readable at
// the next start, whatever the size of the folder.
inline constexpr std::size_t kMostSheetSteps = 250'000;

// The steps of an action on the drawing numbered `number`, in the order
// they run. Throws SheetRefused with a one-line reason when the action does not
// apply there (no drawing of that number; a hold of one frame cannot be
// shorter; the first drawing cannot move earlier; the numbers run out; two
// files share a number the action moves; too many frames to move at once).
// Trash steps get their place in the trash only when they run.
std::vector<SheetStep> PlanSheetAction(const std::vector<FrameEntry>& frames, SheetAction action,
                                       long long number);

// Exposing drawing `drawing` at frame `at` as well: the frame becomes
// another name of the drawing's file (a hard link), so that an edit of one
// shows at both. `at` must hold no file. Throws SheetRefused otherwise.
std::vector<SheetStep> PlanExposure(const std::vector<FrameEntry>& frames, long long drawing,
                                    long long at);

// The drawing at `number`, which shares its file with frame `shared_with`,
// made a file of its own (a copy): later edits of one no longer show at
// the other. Throws SheetRefused when either frame has no file.
std::vector<SheetStep> PlanIndependent(const std::vector<FrameEntry>& frames, long long number,
                                       long long shared_with);

// The same steps with each exposure (kLink) made a copy instead, for a disk
// that cannot link.
std::vector<SheetStep> CopiesInstead(std::vector<SheetStep> steps);

// For each frame that shares its file with an earlier frame (an exposure),
// the earliest such frame's number.
std::map<long long, long long> SharedDrawings(const std::string& directory,
                                              const std::vector<FrameEntry>& frames);

// A frame that shares its file with `number` (the earliest other one), or
// -1 when none does; from SharedDrawings' map.
long long SharingPartner(const std::map<long long, long long>& shared, long long number);

// Whether a link step failed because the disk gives no file a second name
// there (the error a step's SheetProblem carries), so that a copy may do.
bool LinkRefusedByDisk(int error_code);

// The steps that undo steps that ran, in the order they must run.
std::vector<SheetStep> UndoSteps(const std::vector<SheetStep>& done);

// The hidden journal of the operation in progress.
inline constexpr const char* kSheetJournalName = ".kestrin-sheet-journal";

// What went wrong with an operation or a journal, as an identity and the
// values a window needs to say it in its own language; what() is the
// English line.
struct SheetProblem {
  enum class What {
    kBusy,            // another operation is under way in the folder
    kStepFailed,      // a step could not be done (`name`, `error_code`)
    kFileChanged,     // a file is not the one the journal recorded (`name`)
    kUnreadable,      // the journal cannot be read (`error_code` when known)
    kDamaged,         // a journal line is damaged
    kTooLong,         // the journal is longer than any operation writes
    kForeign,         // the journal names a file it may not act on (`name`)
    kFolderChanged,   // the frames no longer match any point of the operation
    kNoLastingNames,  // the disk gives files no lasting identity (FAT, exFAT)
  };
  What what = What::kDamaged;
  std::string name;
  int error_code = 0;
};

class SheetError : public Error {
 public:
  SheetError(SheetProblem problem, const std::string& line)
      : Error(line), problem_(std::move(problem)) {}
  const SheetProblem& Problem() const { return problem_; }

 private:
  SheetProblem problem_;
};

// An operation that failed part-way: what failed, and whether the steps
// before it were taken back. Where they were kept (OnFailure::kKeepDone),
// Done() lists them as they ran, for UndoSteps; where taking them back
// failed too, the journal stays for the next start.
class SheetStepError : public SheetError {
 public:
  SheetStepError(SheetProblem problem, const std::string& line, bool taken_back,
                 std::vector<SheetStep> done = {})
      : SheetError(std::move(problem), line), taken_back_(taken_back), done_(std::move(done)) {}
  bool TakenBack() const { return taken_back_; }
  const std::vector<SheetStep>& Done() const { return done_; }

 private:
  bool taken_back_;
  std::vector<SheetStep> done_;
};

// What a step that fails leaves: the steps before it taken back, as the
// sheet's operations do, or kept, as inbetweening's Execute always has.
enum class OnFailure { kTakeBack, kKeepDone };

// Runs the steps in `directory`, journalled. Returns them as they ran (the
// trash steps with their places), for UndoSteps. A step that fails throws
// SheetStepError, the steps before it taken back (the folder then as it
// was) or kept, as `on_failure` says. Throws SheetError (kBusy) when
// another operation holds the folder, or (kNoLastingNames) on a disk whose
// files have no lasting identity. `before_step` (a test seam) is called
// with each step's index before it runs, and with the count of steps once
// all ran, before the journal goes.
std::vector<SheetStep> RunSheetSteps(const std::string& directory,
                                     const std::vector<SheetStep>& steps,
                                     const std::function<void(std::size_t)>& before_step = {},
                                     OnFailure on_failure = OnFailure::kTakeBack);

// Inbetweening's Execute in `directory`: the renames InbetweenPlan gives
// for the listed names, run through the journal, so that a kill never
// leaves the run half renumbered and the sheet can undo it. A rename that
// fails stops there, the ones before it kept, and throws Error with the
// rename's own message (RenameErrorMessage), as a plain rename would; its
// renames so far are then in `done` too. On a disk without lasting inodes
// the renames run plainly, as they always did. Returns the renames that
// ran, for UndoSteps.
std::vector<SheetStep> RunInbetweening(const std::string& directory,
                                       const std::vector<std::string>& listed, int begin, int last,
                                       std::vector<SheetStep>& done);

// What the start found of an operation a journal left behind.
struct SheetRecovery {
  enum class Kind {
    kFinished,   // the steps not yet done were done
    kTakenBack,  // a step could not be done, so the done ones were undone
    kSetAside,   // not run: the journal is kept under `kept_as`
    kStuck,      // not run, and the journal could not be set aside
  };
  Kind kind = Kind::kFinished;
  std::size_t steps = 0;  // kFinished: how many steps were left
  SheetProblem problem;   // kTakenBack, kSetAside, kStuck: why
  std::string kept_as;    // kSetAside: the journal's new name in the folder
  std::string line;       // all of it as one English line
};

// Finishes an operation a journal left half done: the steps not yet done
// are done, or, when one cannot be, the done ones are undone. Returns what
// happened, or nothing when there was no journal (or one cut short while
// it was written, before any step ran). A journal that cannot be read,
// names anything but the folder's frames and the user's trash, or does not
// match the folder is not run: it is kept under a new name, never deleted.
// An operation still under way in another process is waited for when
// `wait` is set (and nothing is said), else left alone.
std::optional<SheetRecovery> RecoverSheetJournal(const std::string& directory, bool wait = false);

}  // namespace kestrin

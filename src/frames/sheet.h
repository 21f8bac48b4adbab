// SPDX-License-Identifier: GPL-3.0-or-later
// The exposure sheet's operations on a folder of numbered frames, where a
// frame number is a time and a missing number holds the drawing before it:
// hold a drawing longer or shorter, duplicate it, delete it (to the desktop
// trash), move it earlier or later, and undo the last of these. Each
// operation is a list of steps that never replace a file and touch nothing
// but numbered frame files. The steps are written to a journal in the
// folder before the first one runs, so that an operation cut short by a
// kill or a power cut is finished at the next start and no drawing is lost.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frames/frame_folder.h"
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
  };
  Kind kind = Kind::kRename;
  std::string from;
  std::string to;
  TrashEntry trashed;
  bool operator==(const SheetStep&) const = default;
};

// The steps of an action on the drawing numbered `number`, in the order
// they run. Throws Error with a one-line reason when the action does not
// apply there (no drawing of that number; a hold of one frame cannot be
// shorter; the first drawing cannot move earlier; the numbers run out).
// Trash steps get their place in the trash only when they run.
std::vector<SheetStep> PlanSheetAction(const std::vector<FrameEntry>& frames, SheetAction action,
                                       long long number);

// The steps that undo steps that ran, in the order they must run.
std::vector<SheetStep> UndoSteps(const std::vector<SheetStep>& done);

// The hidden journal of the operation in progress.
inline constexpr const char* kSheetJournalName = ".kestrin-sheet-journal";

// Runs the steps in `directory`, journalled. Returns them as they ran (the
// trash steps with their places), for UndoSteps. A step that fails stops
// the operation with its message; the steps before it stay done and the
// journal is removed, so the folder is as a user sees it. `before_step`
// (a test seam) is called with each step's index before it runs, and with
// the count of steps once all ran, before the journal goes.
std::vector<SheetStep> RunSheetSteps(const std::string& directory,
                                     const std::vector<SheetStep>& steps,
                                     const std::function<void(std::size_t)>& before_step = {});

// Finishes an operation a journal left half done: the steps not yet done
// are done. Returns one line saying what was finished (for the user), or
// nothing when there was no journal. A journal that cannot be read or a
// step that can no longer be done is reported the same way, the journal
// then kept for the user to look at under the name in the message.
std::optional<std::string> RecoverSheetJournal(const std::string& directory);

}  // namespace kestrin

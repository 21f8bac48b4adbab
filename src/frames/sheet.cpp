// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/sheet.h"

#include <algorithm>

#include "frames/frames.h"
#include "frames/sheet_journal.h"
#include "platform/errors.h"

namespace kestrin {

namespace {

using Kind = SheetStep::Kind;

// The frames after `number` move `by` numbers: the highest first when they
// move up, the lowest first when they move down, so that no name is taken.
void ShiftFramesAfter(const std::vector<FrameEntry>& frames, long long number, long long by,
                      std::vector<SheetStep>& steps) {
  std::vector<FrameEntry> later;
  for (const FrameEntry& frame : frames) {
    if (frame.number > number) later.push_back(frame);
  }
  // Two more steps at most join a shift (a copy, a swap's parking).
  if (later.size() + 3 > kMostSheetSteps) {
    throw Error("too many drawings after " + FrameFileName(number) + " to move at once");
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
  const std::string parked = journal::ParkedName(a.name);
  steps.push_back({Kind::kRename, a.name, parked, {}});
  steps.push_back({Kind::kRename, b.name, FrameFileName(a.number), {}});
  steps.push_back({Kind::kRename, parked, FrameFileName(b.number), {}});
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

}  // namespace kestrin

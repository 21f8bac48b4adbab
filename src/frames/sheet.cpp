// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/sheet.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "frames/frames.h"
#include "frames/sheet_journal.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace kestrin {

namespace {

using Kind = SheetStep::Kind;
using Why = SheetRefusal::Why;

[[noreturn]] void Refuse(Why why, const std::string& name, const std::string& line) {
  throw SheetRefused({why, name}, line);
}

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
    Refuse(Why::kTooManyToMove, FrameFileName(number),
           "too many drawings after " + FrameFileName(number) + " to move at once");
  }
  if (by > 0) std::reverse(later.begin(), later.end());
  for (const FrameEntry& frame : later) {
    if (frame.number + by > kHighestFrameNumber) {
      Refuse(Why::kNumbersRunOut, FrameFileName(frame.number),
             "no frame numbers are left above " + FrameFileName(frame.number));
    }
    steps.push_back({Kind::kRename, frame.name, FrameFileName(frame.number + by), {}});
  }
}

[[noreturn]] void NoDrawing(long long number) {
  Refuse(Why::kNoDrawing, FrameFileName(number), "there is no drawing at " + FrameFileName(number));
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
  if (at == frames.end()) NoDrawing(number);
  const bool first = at == frames.begin();
  const bool last = std::next(at) == frames.end();
  std::vector<SheetStep> steps;
  switch (action) {
    case SheetAction::kHoldLonger:
      ShiftFramesAfter(frames, number, 1, steps);
      break;
    case SheetAction::kHoldShorter:
      if (last || std::next(at)->number == number + 1) {
        Refuse(Why::kOneFrameOnly, at->name, at->name + " is held for one frame only");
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
      if (first) Refuse(Why::kFirstDrawing, at->name, at->name + " is the first drawing");
      Swap(*at, *std::prev(at), steps);
      break;
    case SheetAction::kMoveLater:
      if (last) Refuse(Why::kLastDrawing, at->name, at->name + " is the last drawing");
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
      case Kind::kLink:
        undo.push_back({Kind::kUnlink, it->to, it->from, {}});
        break;
      case Kind::kUnlink:
        undo.push_back({Kind::kLink, it->to, it->from, {}});
        break;
    }
  }
  return undo;
}

std::vector<SheetStep> PlanExposure(const std::vector<FrameEntry>& frames, long long drawing,
                                    long long at) {
  const auto source = std::find_if(frames.begin(), frames.end(),
                                   [drawing](const FrameEntry& f) { return f.number == drawing; });
  if (source == frames.end()) NoDrawing(drawing);
  if (at < 0 || at > kHighestFrameNumber) {
    Refuse(Why::kNoSuchNumber, std::to_string(at),
           "no frame can be numbered " + std::to_string(at));
  }
  for (const FrameEntry& frame : frames) {
    if (frame.number == at) {
      Refuse(Why::kOwnDrawing, frame.name, frame.name + " is a drawing of its own");
    }
  }
  return {{Kind::kLink, source->name, FrameFileName(at), {}}};
}

std::vector<SheetStep> PlanIndependent(const std::vector<FrameEntry>& frames, long long number,
                                       long long shared_with) {
  const auto find = [&frames](long long n) {
    const auto at = std::find_if(frames.begin(), frames.end(),
                                 [n](const FrameEntry& f) { return f.number == n; });
    if (at == frames.end()) NoDrawing(n);
    return *at;
  };
  const FrameEntry frame = find(number);
  const FrameEntry other = find(shared_with);
  // Parked, copied back under its own name, and the parked name let go: its
  // file keeps the other frame's name, so nothing is lost.
  const std::string parked = journal::ParkedName(frame.name);
  return {{Kind::kRename, frame.name, parked, {}},
          {Kind::kCopy, parked, frame.name, {}},
          {Kind::kUnlink, parked, other.name, {}}};
}

std::vector<SheetStep> CopiesInstead(std::vector<SheetStep> steps) {
  for (SheetStep& step : steps) {
    if (step.kind == Kind::kLink) step.kind = Kind::kCopy;
  }
  return steps;
}

std::map<long long, long long> SharedDrawings(const std::string& directory,
                                              const std::vector<FrameEntry>& frames) {
  std::map<std::pair<dev_t, ino_t>, long long> first;
  std::map<long long, long long> shared;
  for (const FrameEntry& frame : frames) {
    struct stat st {};
    if (lstat(PathIn(directory, frame.name).c_str(), &st) != 0 || st.st_nlink < 2) continue;
    const auto [at, fresh] = first.emplace(std::make_pair(st.st_dev, st.st_ino), frame.number);
    if (!fresh) shared[frame.number] = at->second;
  }
  return shared;
}

long long SharingPartner(const std::map<long long, long long>& shared, long long number) {
  const auto later = shared.find(number);
  if (later != shared.end()) return later->second;
  // The earliest of the frames that share it: its partner is the next one.
  for (const auto& [frame, earliest] : shared) {
    if (earliest == number) return frame;
  }
  return -1;
}

bool LinkRefusedByDisk(int error_code) {
  switch (error_code) {
    case EPERM:       // the file system gives no file two names (FAT through a driver, some FUSE)
    case EXDEV:       // two mounts, or a network share that will not
    case EMLINK:      // the file has as many names as the disk allows
    case EOPNOTSUPP:  // the file system has no hard links at all
      return true;
    default:
      return false;
  }
}

std::vector<SheetStep> RunInbetweening(const std::string& directory,
                                       const std::vector<std::string>& listed, int begin, int last,
                                       std::vector<SheetStep>& done) {
  std::vector<SheetStep> steps;
  for (const Rename& rename : InbetweenPlan(listed, begin, last)) {
    steps.push_back({Kind::kRename, rename.from, rename.to, {}});
  }
  done.clear();
  if (!KeepsInodes(directory)) {
    for (const SheetStep& step : steps) {
      RenameNoReplace(PathIn(directory, step.from), PathIn(directory, step.to));
      done.push_back(step);
    }
    return done;
  }
  try {
    done = RunSheetSteps(directory, steps, {}, OnFailure::kKeepDone);
  } catch (const SheetStepError& e) {
    done = e.Done();
    const SheetStep& failed = steps.at(done.size());
    // The rename's own message, as the window has always said it.
    const int error =
        e.Problem().what == SheetProblem::What::kStepFailed ? e.Problem().error_code : ENOENT;
    throw Error(
        RenameErrorMessage(error, PathIn(directory, failed.from), PathIn(directory, failed.to)));
  }
  return done;
}

}  // namespace kestrin

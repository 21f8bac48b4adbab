// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/sheet_model.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "animation/timing.h"
#include "frames/frames.h"

namespace kestrin::animation {

namespace {

// The name a file has after the renames among `steps`, from its name before.
std::string Followed(std::string name, const std::vector<SheetStep>& steps) {
  for (const SheetStep& step : steps) {
    if (step.kind == SheetStep::Kind::kRename && step.from == name) name = step.to;
  }
  return name;
}

// The listing as it will stand after rename steps (a move's steps are
// renames): each file under its new name and number.
std::vector<FrameEntry> AfterRenames(std::vector<FrameEntry> frames,
                                     const std::vector<SheetStep>& steps) {
  for (FrameEntry& frame : frames) {
    frame.name = Followed(frame.name, steps);
    frame.number = FrameNumberOf(frame.name);
  }
  std::sort(frames.begin(), frames.end(),
            [](const FrameEntry& a, const FrameEntry& b) { return a.number < b.number; });
  return frames;
}

std::ptrdiff_t IndexOf(const std::vector<FrameEntry>& frames, long long number) {
  return std::find_if(frames.begin(), frames.end(),
                      [number](const FrameEntry& f) { return f.number == number; }) -
         frames.begin();
}

}  // namespace

std::vector<SheetRow> SheetRows(const std::vector<FrameEntry>& frames) {
  std::vector<SheetRow> rows;
  if (frames.empty()) return rows;
  const long long first = frames.front().number;
  const bool every_number = frames.back().number - first < kMostSheetRows;
  // With hold timing each drawing lasts up to the next one's number.
  const Timeline timeline = TimeRun(frames, first, -1, Timing::kHold);
  for (const Timeline::Shot& shot : timeline.Shots()) {
    const FrameEntry& drawing = shot.drawing;
    rows.push_back({drawing.number, drawing.number, drawing.number, drawing.name, false});
    const long long end = first + shot.start + shot.length;  // the next drawing's number
    for (long long held = drawing.number + 1; held < end; ++held) {
      const long long last = every_number ? held : end - 1;
      rows.push_back({held, last, drawing.number, drawing.name, true});
      held = last;
    }
  }
  return rows;
}

std::string SheetModel::Rescan() {
  std::string failure;
  try {
    frames_ = ListFrames(directory_);
  } catch (const std::exception& e) {
    frames_.clear();
    failure = e.what();
  }
  rows_ = SheetRows(frames_);
  return failure;
}

int SheetModel::RowAt(long long number) const {
  const auto after =
      std::upper_bound(rows_.begin(), rows_.end(), number,
                       [](long long n, const SheetRow& row) { return n < row.number; });
  return static_cast<int>(after - rows_.begin()) - 1;
}

SheetOutcome SheetModel::Act(SheetAction action, long long drawing) {
  std::vector<SheetStep> steps;
  try {
    steps = PlanSheetAction(ListFrames(directory_), action, drawing);
  } catch (const std::exception& e) {
    // Nothing ran: the last operation can still be undone.
    return {false, false, e.what(), -1};
  }
  return Run(steps, drawing);
}

SheetOutcome SheetModel::MoveTo(long long drawing, int row) {
  const long long onto = rows_.at(static_cast<std::size_t>(row)).drawing;
  const std::ptrdiff_t distance = IndexOf(frames_, onto) - IndexOf(frames_, drawing);
  const SheetAction way = distance < 0 ? SheetAction::kMoveEarlier : SheetAction::kMoveLater;
  // Each move past one drawing is planned on the listing the moves before
  // it leave; they all run as one operation.
  std::vector<FrameEntry> frames = ListFrames(directory_);
  std::string moving = FrameFileName(drawing);
  for (const FrameEntry& frame : frames) {
    if (frame.number == drawing) moving = frame.name;
  }
  std::vector<SheetStep> steps;
  long long at = drawing;
  try {
    for (auto i = std::abs(distance); i > 0; --i) {
      const std::vector<SheetStep> move = PlanSheetAction(frames, way, at);
      steps.insert(steps.end(), move.begin(), move.end());
      frames = AfterRenames(std::move(frames), move);
      moving = Followed(moving, move);
      at = FrameNumberOf(moving);
    }
  } catch (const std::exception& e) {
    return {false, false, e.what(), -1};
  }
  return Run(steps, drawing);
}

SheetOutcome SheetModel::Undo(long long selected) {
  const std::vector<SheetStep> undo = UndoSteps(last_done_);
  SheetOutcome outcome = Run(undo, selected);
  last_done_.clear();
  return outcome;
}

SheetOutcome SheetModel::Run(const std::vector<SheetStep>& steps, long long select) {
  // The drawing stays selected where its renames take it.
  std::string followed = FrameFileName(select);
  for (const FrameEntry& frame : frames_) {
    if (frame.number == select) followed = frame.name;
  }
  SheetOutcome outcome;
  try {
    last_done_ = RunSheetSteps(directory_, steps);
  } catch (const std::exception& e) {
    // The steps that ran stay; what they did is seen in the rows.
    last_done_.clear();
    outcome.ok = false;
    outcome.failure = e.what();
  }
  outcome.select = FrameNumberOf(Followed(followed, steps));
  return outcome;
}

}  // namespace kestrin::animation

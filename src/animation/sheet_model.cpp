// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/sheet_model.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <exception>

#include "animation/animation_settings.h"
#include "animation/sheet_messages.h"
#include "animation/timing.h"
#include "frames/frames.h"

namespace kestrin::animation {

namespace {

constexpr const char* kContext = "kestrin::Sheet";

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

// Rows for the numbers [from, end) held by `drawing` (none: -1), a row a
// number or, when the sheet is too long for that, one row for them all.
void AddHeld(std::vector<SheetRow>& rows, long long from, long long end, long long drawing,
             const std::string& name, bool every_number) {
  for (long long held = from; held < end; ++held) {
    const long long last = every_number ? held : end - 1;
    rows.push_back({held, last, drawing, name, drawing >= 0, -1});
    held = last;
  }
}

// An outcome that ran nothing, with what to say.
SheetOutcome NotRun(std::vector<Message> said) {
  SheetOutcome outcome{false, false, InEnglish(said), std::move(said), -1};
  return outcome;
}

// Whether a failure left the folder as it was: nothing ran (a refusal, a
// busy folder, a disk without lasting names) or the steps were taken back.
bool LeftAsItWas(const std::exception& failure) {
  if (const auto* step = dynamic_cast<const SheetStepError*>(&failure)) return step->TakenBack();
  return dynamic_cast<const SheetError*>(&failure) != nullptr;
}

}  // namespace

std::vector<SheetRow> SheetRows(const std::vector<FrameEntry>& frames, const SheetSpan& span,
                                const std::map<long long, long long>& shared) {
  std::vector<SheetRow> rows;
  // A scene of its own length, sound or dialogue starts at frame 000, as a
  // sheet of paper does; a folder of drawings alone at its first drawing.
  const bool scene = span.scene_length > 0 || span.sound_end > 0 || span.dialogue_last >= 0;
  const long long first = scene ? 0 : frames.empty() ? LLONG_MAX : frames.front().number;
  const long long last = std::max({frames.empty() ? -1 : frames.back().number,
                                   span.scene_length - 1, span.sound_end - 1, span.dialogue_last});
  if (first > last) return rows;
  const bool every_number = last - first < kMostSheetRows;
  const long long drawings_from = frames.empty() ? last + 1 : frames.front().number;
  AddHeld(rows, first, drawings_from, -1, "", every_number);
  // With hold timing each drawing lasts up to the next one's number, the
  // last one to the sheet's end.
  const Timeline timeline = TimeRun(frames, drawings_from, last, Timing::kHold);
  for (const Timeline::Shot& shot : timeline.Shots()) {
    const FrameEntry& drawing = shot.drawing;
    const auto sharing = shared.find(drawing.number);
    rows.push_back({drawing.number, drawing.number, drawing.number, drawing.name, false,
                    sharing == shared.end() ? -1 : sharing->second});
    const long long end = drawings_from + shot.start + shot.length;
    AddHeld(rows, drawing.number + 1, end, drawing.number, drawing.name, every_number);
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
  // A damaged settings file is said by the player and the export window.
  span_.scene_length = LoadAnimationSettings(directory_).settings.scene_length;
  LoadedDialogue loaded = LoadDialogue(directory_);
  dialogue_ = std::move(loaded.dialogue);
  dialogue_problem_ = std::move(loaded.problem);
  BuildRows();
  return failure;
}

void SheetModel::BuildRows() {
  const bool texts = !dialogue_.lines.empty();
  span_.dialogue_first = texts ? dialogue_.lines.begin()->first : -1;
  span_.dialogue_last = texts ? dialogue_.lines.rbegin()->first : -1;
  rows_ = SheetRows(frames_, span_, Shared());
}

SheetOutcome SheetModel::SetDialogue(long long number, const std::string& text) {
  SheetOutcome outcome;
  outcome.select = -1;
  try {
    dialogue_ = SetDialogueLine(directory_, number, text);
  } catch (const std::exception& e) {
    outcome.ok = false;
    outcome.ran = false;
    outcome.said = {{kContext,
                     KESTRIN_TEXT("kestrin::Sheet", "The dialogue cannot be kept in %1."),
                     {kDialogueName}}};
    outcome.failure = InEnglish(outcome.said) + " (" + e.what() + ")";
    return outcome;
  }
  BuildRows();
  return outcome;
}

std::map<long long, long long> SheetModel::Shared() const {
  return SharedDrawings(directory_, frames_);
}

long long SheetModel::SceneLast() const {
  return animation::SceneLast(frames_, span_.scene_length);
}

void SheetModel::SetSound(long long first, long long end) {
  if (first == span_.sound_first && end == span_.sound_end) return;
  span_.sound_first = first;
  span_.sound_end = end;
  BuildRows();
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
    const std::vector<FrameEntry> frames = ListFrames(directory_);
    const bool last = !frames.empty() && frames.back().number == drawing;
    if (last && (action == SheetAction::kHoldLonger || action == SheetAction::kHoldShorter)) {
      return HoldLast(action, frames.back());
    }
    steps = PlanSheetAction(frames, action, drawing);
  } catch (const std::exception& e) {
    // Nothing ran: the history stands.
    return NotRun(FailureMessages(e));
  }
  return Run(steps, drawing);
}

SheetOutcome SheetModel::HoldLast(SheetAction action, const FrameEntry& drawing) {
  const long long length = LoadAnimationSettings(directory_).settings.scene_length;
  const long long last = std::max(drawing.number, length - 1);
  if (action == SheetAction::kHoldLonger) {
    // The scene ends at the highest frame number there can be.
    if (last >= kHighestFrameNumber) {
      return NotRun({RefusalMessage({SheetRefusal::Why::kNumbersRunOut, FrameFileName(last)})});
    }
    return ChangeLength(length, last + 2, drawing.number);
  }
  if (last == drawing.number) {
    return NotRun({RefusalMessage({SheetRefusal::Why::kOneFrameOnly, drawing.name})});
  }
  return ChangeLength(length, last, drawing.number);
}

SheetOutcome SheetModel::SetSceneLength(long long scene_length) {
  if (scene_length < 0 || scene_length > kHighestFrameNumber + 1) {
    return NotRun(
        {RefusalMessage({SheetRefusal::Why::kNoSuchNumber, std::to_string(scene_length - 1)})});
  }
  const long long length = LoadAnimationSettings(directory_).settings.scene_length;
  if (length == scene_length) return {};
  return ChangeLength(length, scene_length, -1);
}

SheetOutcome SheetModel::ChangeLength(long long from, long long to, long long select, bool keep) {
  SheetOutcome outcome;
  outcome.select = select;
  copy_offered_.clear();
  try {
    UpdateAnimationSettings(directory_, [to](AnimationSettings& s) { s.scene_length = to; });
  } catch (const std::exception& e) {
    outcome.ok = false;
    outcome.ran = false;
    outcome.said = {{kContext,
                     KESTRIN_TEXT("kestrin::Sheet", "The scene length cannot be kept in %1."),
                     {kAnimationSettingsName}}};
    outcome.failure = InEnglish(outcome.said) + " (" + e.what() + ")";
    outcome.undo_kept = !keep;
    return outcome;
  }
  if (keep) Keep({{}, std::make_pair(from, to)});
  return outcome;
}

SheetOutcome SheetModel::MoveTo(long long drawing, int row) {
  const SheetRow& onto = rows_.at(static_cast<std::size_t>(row));
  if (onto.Empty()) {
    return NotRun({RefusalMessage({SheetRefusal::Why::kNoDrawing, FrameFileName(onto.number)})});
  }
  const std::ptrdiff_t distance = IndexOf(frames_, onto.drawing) - IndexOf(frames_, drawing);
  const SheetAction way = distance < 0 ? SheetAction::kMoveEarlier : SheetAction::kMoveLater;
  // Each move past one drawing is planned on the listing the moves before
  // it leave; they all run as one operation.
  std::vector<SheetStep> steps;
  try {
    std::vector<FrameEntry> frames = ListFrames(directory_);
    std::string moving = FrameFileName(drawing);
    for (const FrameEntry& frame : frames) {
      if (frame.number == drawing) moving = frame.name;
    }
    long long at = drawing;
    for (auto i = std::abs(distance); i > 0; --i) {
      const std::vector<SheetStep> move = PlanSheetAction(frames, way, at);
      steps.insert(steps.end(), move.begin(), move.end());
      frames = AfterRenames(std::move(frames), move);
      moving = Followed(moving, move);
      at = FrameNumberOf(moving);
    }
  } catch (const std::exception& e) {
    return NotRun(FailureMessages(e));
  }
  return Run(steps, drawing);
}

SheetOutcome SheetModel::Expose(long long drawing, long long at) {
  std::vector<SheetStep> steps;
  try {
    steps = PlanExposure(ListFrames(directory_), drawing, at);
  } catch (const std::exception& e) {
    return NotRun(FailureMessages(e));
  }
  // The frame exposed is the one chosen after.
  SheetOutcome outcome = Run(steps, at);
  if (outcome.ok || copy_offered_.empty()) return outcome;
  outcome.copy_offered = true;
  outcome.said = {LinkRefusedMessage(steps.front().from, offered_error_)};
  outcome.failure = InEnglish(outcome.said);
  return outcome;
}

SheetOutcome SheetModel::CopyInstead() {
  const std::vector<SheetStep> steps = CopiesInstead(std::move(copy_offered_));
  copy_offered_.clear();
  if (steps.empty()) return {};
  return Run(steps, FrameNumberOf(steps.front().from));
}

SheetOutcome SheetModel::MakeIndependent(long long number) {
  std::vector<SheetStep> steps;
  try {
    const std::vector<FrameEntry> frames = ListFrames(directory_);
    const long long partner = SharingPartner(SharedDrawings(directory_, frames), number);
    if (partner < 0) {
      return NotRun({{kContext,
                      KESTRIN_TEXT("kestrin::Sheet", "%1 shares its drawing with no other frame."),
                      {FrameFileName(number)}}});
    }
    steps = PlanIndependent(frames, number, partner);
  } catch (const std::exception& e) {
    return NotRun(FailureMessages(e));
  }
  return Run(steps, number);
}

void SheetModel::Remember(std::vector<SheetStep> done) {
  if (done.empty()) return;
  copy_offered_.clear();
  Keep({std::move(done), std::nullopt});
}

void SheetModel::Keep(Done done) {
  history_.push_back(std::move(done));
  if (history_.size() > kMostSheetUndos) history_.erase(history_.begin());
}

SheetOutcome SheetModel::Undo(long long selected) {
  if (history_.empty()) return NotRun({});
  Done latest = std::move(history_.back());
  history_.pop_back();
  SheetOutcome outcome;
  if (latest.length) {
    outcome = ChangeLength(latest.length->second, latest.length->first, selected, false);
  } else {
    outcome = Run(UndoSteps(latest.steps), selected, false);
  }
  if (!outcome.ok && outcome.undo_kept) history_.push_back(std::move(latest));
  return outcome;
}

SheetOutcome SheetModel::Run(const std::vector<SheetStep>& steps, long long select, bool keep) {
  // The drawing stays selected where its renames take it.
  std::string followed = FrameFileName(select);
  for (const FrameEntry& frame : frames_) {
    if (frame.number == select) followed = frame.name;
  }
  copy_offered_.clear();
  SheetOutcome outcome;
  try {
    std::vector<SheetStep> done = RunSheetSteps(directory_, steps);
    if (keep) Keep({std::move(done), std::nullopt});
  } catch (const std::exception& e) {
    // The history stands: what it undoes is still there, since a failed
    // operation is taken back (or finished by the next start).
    outcome.ok = false;
    outcome.said = FailureMessages(e);
    outcome.failure = e.what();
    outcome.undo_kept = !keep && LeftAsItWas(e);
    const auto* step = dynamic_cast<const SheetStepError*>(&e);
    if (step != nullptr && step->TakenBack() && steps.size() == 1 &&
        steps.front().kind == SheetStep::Kind::kLink &&
        step->Problem().what == SheetProblem::What::kStepFailed &&
        LinkRefusedByDisk(step->Problem().error_code)) {
      copy_offered_ = steps;
      offered_error_ = step->Problem().error_code;
    }
  }
  outcome.select = FrameNumberOf(Followed(followed, steps));
  return outcome;
}

}  // namespace kestrin::animation

// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/player_model.h"

#include "animation/animation_settings.h"

#include <algorithm>
#include <limits>

namespace kestrin::animation {

// The members are set in declaration order, so directory_ is ready before cache_ takes it; an
// Options without a lister falls back to ListFrames.
PlayerModel::PlayerModel(std::string directory, TimePoint now, Options options)
    : directory_(std::move(directory)),
      list_(options.list ? std::move(options.list) : Lister(ListFrames)),
      cache_(directory_, std::move(options.cache)) {
  // Builds the first run. Nothing is due or shown yet and shown_number_ is -1, so it lands on the
  // run's first drawing.
  Rescan(now);
}

void PlayerModel::Rescan(TimePoint now) {
  // Stay on the frame due, which is the one shown once it is read.
  const bool due = due_index_ >= 0 && due_index_ < static_cast<int>(run_.size());
  // A frame that is due but not yet read counts over the one still on screen, so a look at the
  // folder never jumps back to the older picture.
  RescanWith(list_(directory_),
             due ? run_[static_cast<std::size_t>(due_index_)].number : shown_number_, now);
}

void PlayerModel::RescanWith(const std::vector<FrameEntry>& all, long long stay_on, TimePoint now) {
  if (!all.empty()) {
    // A bound that reaches an end follows the listing. With an empty listing both bounds keep
    // their last values.
    if (from_first_) from_ = all.front().number;
    if (to_last_) to_ = SceneLast(all, scene_length_);
  }
  // A range turned inside out, with from_ above to_, gives an empty timeline and so an empty run.
  timeline_ = all.empty() || from_ > to_ ? Timeline() : TimeRun(all, from_, to_, timing_);
  run_.clear();
  for (const Timeline::Shot& shot : timeline_.Shots()) run_.push_back(shot.drawing);
  // The drawing of that number, or else the next one, or else the last.
  const auto at = std::lower_bound(run_.begin(), run_.end(), stay_on,
                                   [](const FrameEntry& f, long long n) { return f.number < n; });
  const int count = static_cast<int>(run_.size());
  // For example, numbers 1, 3, 7 with stay_on 5 give index 2 (drawing 7). stay_on 9 runs past the
  // end and is pulled back to 2, the last. An empty run gives 0.
  const int index = std::min(static_cast<int>(at - run_.begin()), std::max(count - 1, 0));
  schedule_.SetLength(static_cast<int>(timeline_.Length()), now);
  // It seeks only when the schedule is on another drawing, so a position in the middle of a hold
  // is kept rather than reset to the hold's start.
  if (DrawingAt(schedule_.FrameAt(now)) != index)
    schedule_.Seek(static_cast<int>(StartOf(index)), now);
  cache_.Want(run_, static_cast<std::size_t>(index));
  // Noting the passes here keeps Advance from taking this same pass for a new one and looking at
  // the folder again.
  seen_passes_ = schedule_.Passes();
  // The picture shown stays up until the frame due is read.
  const auto shown = std::find_if(run_.begin(), run_.end(),
                                  [this](const FrameEntry& f) { return f.name == shown_name_; });
  // The shown drawing is found again by name, since renumbering may have moved it to another
  // index. It is -1 when it is gone.
  shown_index_ = shown == run_.end() ? -1 : static_cast<int>(shown - run_.begin());
  ShowAt(schedule_.FrameAt(now));
}

int PlayerModel::DrawingAt(long long time) const {
  return timeline_.Empty() ? 0 : static_cast<int>(timeline_.ShotAt(time));
}

long long PlayerModel::StartOf(int index) const {
  if (timeline_.Empty()) return 0;
  const int last = static_cast<int>(timeline_.Shots().size()) - 1;
  return timeline_.Shots()[static_cast<std::size_t>(std::clamp(index, 0, last))].start;
}

void PlayerModel::FolderChanged(TimePoint now) {
  // While playing, Advance looks at the folder at the next pass instead.
  if (!schedule_.Playing()) Rescan(now);
}

void PlayerModel::TogglePlay(TimePoint now) {
  if (schedule_.Playing()) {
    schedule_.Pause(now);
  } else {
    schedule_.Play(now);
  }
  Advance(now);
}

void PlayerModel::Pause(TimePoint now) {
  schedule_.Pause(now);
  Advance(now);
}

void PlayerModel::Step(int delta, TimePoint now) {
  const int count = static_cast<int>(run_.size());
  if (count == 0) return;
  int target = DrawingAt(schedule_.FrameAt(now)) + delta;
  // With looping, a step wraps both ways: with 4 drawings, -1 becomes 3 and 4 becomes 0. Without
  // looping it stops at either end.
  target = schedule_.Loop() ? ((target % count) + count) % count : std::clamp(target, 0, count - 1);
  Seek(target, now);
}

void PlayerModel::Seek(int index, TimePoint now) {
  schedule_.Seek(static_cast<int>(StartOf(index)), now);
  Advance(now);
}

// On an empty run this seeks to -1, which StartOf turns into time 0.
void PlayerModel::SeekLast(TimePoint now) { Seek(static_cast<int>(run_.size()) - 1, now); }

void PlayerModel::SetFps(int fps, TimePoint now) {
  schedule_.SetFps(fps, now);
  Advance(now);
}

void PlayerModel::SetLoop(bool loop, TimePoint now) {
  schedule_.SetLoop(loop, now);
  Advance(now);
}

void PlayerModel::SetTiming(Timing timing, TimePoint now) {
  if (timing == timing_) return;
  timing_ = timing;
  const bool due = due_index_ >= 0 && due_index_ < static_cast<int>(run_.size());
  // It stays on the same frame that Rescan would choose.
  RescanWith(list_(directory_),
             due ? run_[static_cast<std::size_t>(due_index_)].number : shown_number_, now);
}

void PlayerModel::SetSceneLength(long long scene_length, TimePoint now) {
  if (scene_length == scene_length_) return;
  scene_length_ = scene_length;
  const bool due = due_index_ >= 0 && due_index_ < static_cast<int>(run_.size());
  RescanWith(list_(directory_),
             due ? run_[static_cast<std::size_t>(due_index_)].number : shown_number_, now);
}

void PlayerModel::SetFrom(long long from, TimePoint now) {
  // The other bound follows: from 10 with to 5 gives the range 10 to 10.
  SetRange(from, std::max(from, to_), now);
}

void PlayerModel::SetTo(long long to, TimePoint now) { SetRange(std::min(from_, to), to, now); }

void PlayerModel::SetRange(long long from, long long to, TimePoint now) {
  if (from == from_ && to == to_) return;
  // One listing serves both ReachOf and RescanWith, so both judge the same folder.
  const std::vector<FrameEntry> all = list_(directory_);
  from_ = from;
  to_ = to;
  const RangeReach reach = ReachOf(from, to, all, scene_length_);
  from_first_ = reach.first;
  to_last_ = reach.last;
  const bool due = due_index_ >= 0 && due_index_ < static_cast<int>(run_.size());
  RescanWith(all, due ? run_[static_cast<std::size_t>(due_index_)].number : shown_number_, now);
}

void PlayerModel::Advance(TimePoint now) {
  if (run_.empty()) {
    ShowNothing();
    return;
  }
  const long long time = schedule_.FrameAt(now);
  const int due = DrawingAt(time);
  if (schedule_.Passes() != seen_passes_) {
    // A new pass: the folder may have changed since the last one. A pass
    // that begins on the first frame begins on the first frame there is.
    const long long stay_on = due == 0 ? std::numeric_limits<long long>::min()
                                       : run_[static_cast<std::size_t>(due)].number;
    // The lowest long long makes lower_bound pick the listing's first drawing, even one added
    // below the old first. RescanWith ends by showing, so nothing is left to do here.
    RescanWith(list_(directory_), stay_on, now);
    return;
  }
  ShowAt(time);
}

void PlayerModel::ShowAt(long long time) {
  if (run_.empty()) {
    ShowNothing();
    return;
  }
  const int index = DrawingAt(time);
  // With hold timing, time 0 is from_ or the first drawing, whichever is later. With from 0, first
  // drawing 2 and time 3, this gives frame 5. SoundFirstNumber uses the same base.
  const long long time_number = timing_ == Timing::kHold
                                    ? std::max(from_, run_.front().number) + time
                                    : run_[static_cast<std::size_t>(index)].number;
  // due_index_ is set before the ready check, so a look at the folder stays on this drawing even
  // while it is still being read.
  due_index_ = index;
  cache_.SetPosition(static_cast<std::size_t>(index));
  const FrameEntry& entry = run_[static_cast<std::size_t>(index)];
  FrameCache::Frame frame = cache_.Get(entry.name);
  // While the frame is not read, the previous picture stays and Waiting reports true.
  if (!frame.ready) return;
  // Time going on within a hold shows nothing new.
  shown_time_ = time_number;
  // The pictures are compared by pointer. shown_time_ above may change while the version does not.
  if (index == shown_index_ && entry.name == shown_name_ && frame.picture == shown_picture_ &&
      frame.error == shown_error_) {
    return;
  }
  shown_index_ = index;
  shown_number_ = entry.number;
  shown_name_ = entry.name;
  shown_picture_ = std::move(frame.picture);
  shown_error_ = std::move(frame.error);
  ++shown_version_;
}

void PlayerModel::ShowNothing() {
  due_index_ = -1;
  // The version grows only when something was shown, so a repeated empty state does not signal a
  // change.
  if (shown_index_ < 0 && shown_number_ < 0 && shown_time_ < 0 && !shown_picture_ &&
      shown_error_.empty())
    return;
  shown_index_ = -1;
  shown_number_ = -1;
  shown_time_ = -1;
  shown_name_.clear();
  shown_picture_.reset();
  shown_error_.clear();
  ++shown_version_;
}

std::shared_ptr<const PackedFrame> PlayerModel::NextPicture() const {
  if (shown_index_ < 0 || run_.empty()) return nullptr;
  // After the last drawing it wraps to the first. The picture is null while that frame is unread.
  const auto next = static_cast<std::size_t>(shown_index_ + 1) % run_.size();
  return cache_.Get(run_[next].name).picture;
}

int PlayerModel::FrameWidth() const {
  const int first = run_.empty() ? 0 : cache_.Get(run_.front().name).width;
  // Until the run's first frame is read (width 0), the shown picture's size is used. Both are 0
  // when neither is there.
  return first > 0 ? first : (shown_picture_ ? shown_picture_->Width() : 0);
}

int PlayerModel::FrameHeight() const {
  const int first = run_.empty() ? 0 : cache_.Get(run_.front().name).height;
  return first > 0 ? first : (shown_picture_ ? shown_picture_->Height() : 0);
}

long long PlayerModel::SoundFirstNumber() const {
  if (run_.empty()) return 0;
  return timing_ == Timing::kHold ? std::max(from_, run_.front().number) : run_.front().number;
}

bool PlayerModel::Waiting() const {
  // It is true while the cache is reading or while the due drawing differs from the one on screen.
  return cache_.Busy() || (due_index_ >= 0 && due_index_ != shown_index_);
}

}  // namespace kestrin::animation

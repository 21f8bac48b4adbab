// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/schedule.h"

#include <algorithm>

#include "animation/timing.h"

namespace kestrin::animation {

using std::chrono::nanoseconds;

long long PlaybackSchedule::PeriodsSince(TimePoint now) const {
  if (!playing_ || now <= anchor_time_) return 0;
  const long long elapsed = std::chrono::duration_cast<nanoseconds>(now - anchor_time_).count();
  // Exact in integers: the k-th period ends at k * 1e9 / fps ns.
  return elapsed * fps_ / 1'000'000'000LL;
}

int PlaybackSchedule::FrameAt(TimePoint now) {
  if (count_ <= 0) return 0;
  const long long position = anchor_index_ + PeriodsSince(now);
  if (position < count_) {
    passes_ = anchor_passes_;
    return static_cast<int>(position);
  }
  if (!loop_) {
    // Played once: rest on the last frame.
    playing_ = false;
    anchor_index_ = count_ - 1;
    anchor_time_ = now;
    return anchor_index_;
  }
  passes_ = anchor_passes_ + position / count_;
  return static_cast<int>(position % count_);
}

TimePoint PlaybackSchedule::NextDue(TimePoint now) {
  const long long next = PeriodsSince(now) + 1;
  // Round up so that at the returned time the next frame really is due.
  return anchor_time_ + nanoseconds((next * 1'000'000'000LL + fps_ - 1) / fps_);
}

void PlaybackSchedule::Reanchor(TimePoint now) {
  anchor_index_ = FrameAt(now);
  anchor_passes_ = passes_;
  anchor_time_ = now;
}

void PlaybackSchedule::SetLength(int count, TimePoint now) {
  // The player looks at the folder at every pass: the frame due keeps the
  // start it had, so however late a look comes the beat does not slip (a
  // sound playing along would drift away a little at each pass).
  const TimePoint start = anchor_time_ + nanoseconds(PeriodsSince(now) * 1'000'000'000LL / fps_);
  Reanchor(now);
  if (playing_) anchor_time_ = start;
  count_ = std::max(count, 0);
  anchor_index_ = std::clamp(anchor_index_, 0, std::max(count_ - 1, 0));
}

void PlaybackSchedule::SetFps(int fps, TimePoint now) {
  Reanchor(now);
  fps_ = std::clamp(fps, kMinFps, kMaxFps);
}

void PlaybackSchedule::SetLoop(bool loop, TimePoint now) {
  Reanchor(now);
  loop_ = loop;
}

void PlaybackSchedule::Play(TimePoint now) {
  Reanchor(now);
  // Played to the end without loop: play starts again from the first.
  if (!loop_ && anchor_index_ >= count_ - 1) anchor_index_ = 0;
  playing_ = count_ > 0;
}

void PlaybackSchedule::Pause(TimePoint now) {
  Reanchor(now);
  playing_ = false;
}

void PlaybackSchedule::Seek(int index, TimePoint now) {
  FrameAt(now);
  anchor_passes_ = passes_;
  anchor_index_ = std::clamp(index, 0, std::max(count_ - 1, 0));
  anchor_time_ = now;
}

void PlaybackSchedule::Step(int delta, TimePoint now) {
  const int here = FrameAt(now);
  if (count_ <= 0) return;
  int target = here + delta;
  if (loop_) {
    target = ((target % count_) + count_) % count_;
  }
  Seek(target, now);
}

}  // namespace kestrin::animation

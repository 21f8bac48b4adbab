// SPDX-License-Identifier: GPL-3.0-or-later
// When each frame of a run is due while it plays: frame k after the anchor
// is due k periods after the anchor time, all counted from one steady
// clock reading, so a late tick drops the frames it missed instead of
// pushing every later frame back. The clock is the caller's: the player
// passes steady_clock::now(), the tests a hand-set time.
#pragma once

#include <chrono>

#include "animation/timing.h"

namespace kestrin::animation {

using TimePoint = std::chrono::steady_clock::time_point;

class PlaybackSchedule {
 public:
  explicit PlaybackSchedule(int fps = kDefaultFps) { SetFps(fps, TimePoint{}); }

  // The run's length; the position is kept inside it.
  void SetLength(int count, TimePoint now);
  int Length() const { return count_; }

  // 1 to 60 frames per second (clamped); the frame shown now stays and the
  // next one comes a new period later.
  void SetFps(int fps, TimePoint now);
  int Fps() const { return fps_; }

  void SetLoop(bool loop, TimePoint now);
  bool Loop() const { return loop_; }

  void Play(TimePoint now);
  void Pause(TimePoint now);
  bool Playing() const { return playing_; }

  // Moves to a frame (clamped into the run) and counts the next period
  // from now; playing goes on.
  void Seek(int index, TimePoint now);
  // One frame on or back; past either end it wraps round when looping and
  // stays otherwise.
  void Step(int delta, TimePoint now);

  // The frame due at `now`. Without loop, playing stops on the last frame.
  int FrameAt(TimePoint now);
  // How many times playing has wrapped round from the last frame to the
  // first: a new pass begins when this grows.
  long long Passes() const { return passes_; }
  // When the frame after the one due at `now` is due (only while playing).
  TimePoint NextDue(TimePoint now);

 private:
  // Whole periods from the anchor to `now`.
  long long PeriodsSince(TimePoint now) const;
  // Makes the frame due now the new anchor, at `now`.
  void Reanchor(TimePoint now);

  int count_ = 0;
  int fps_ = kDefaultFps;
  bool loop_ = true;
  bool playing_ = false;
  int anchor_index_ = 0;
  TimePoint anchor_time_{};
  long long passes_ = 0;
  long long anchor_passes_ = 0;  // passes before the anchor
};

}  // namespace kestrin::animation

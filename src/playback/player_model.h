// SPDX-License-Identifier: GPL-3.0-or-later
// The flipbook player without its window: the run (the folder's frames
// numbered within the range, in number order), the range, the schedule and
// the frame shown. The folder is looked at again at the start of every
// pass, so a frame saved, renumbered or removed meanwhile shows up without
// reopening; a range that reaches the first or the last frame there is
// grows with frames added at that end. The frame shown stays shown across
// a look at the folder; when it is gone, the nearest one is shown (the
// next, or the one before when it was the last).
//
// With hold timing the run is timed as frame numbers: the schedule counts
// frame times, a missing number holds the drawing before it, and a step
// goes to the next drawing (the start of its hold). With skip timing each
// drawing is one frame time.
//
// The clock is the caller's: every input takes the time it happens at, so
// the tests play on a hand-set clock. Until the frame due is read, the one
// shown before stays.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "animation/frame_steps.h"
#include "frames/frame_folder.h"
#include "playback/frame_cache.h"
#include "playback/schedule.h"

namespace kestrin::animation {

class PlayerModel {
 public:
  // Lists a folder's frames in number order.
  using Lister = std::function<std::vector<FrameEntry>(const std::string& directory)>;
  struct Options {
    FrameCache::Options cache;
    Lister list;  // none: ListFrames
  };
  PlayerModel(std::string directory, TimePoint now, Options options);
  PlayerModel(std::string directory, TimePoint now) : PlayerModel(std::move(directory), now, {}) {}

  // Input.
  // Looks at the folder again, staying on the frame shown.
  void Rescan(TimePoint now);
  // The folder changed: while paused it shows at once, while playing at
  // the next pass.
  void FolderChanged(TimePoint now);
  void TogglePlay(TimePoint now);
  void Pause(TimePoint now);
  // One drawing on or back (wrapping round when looping).
  void Step(int delta, TimePoint now);
  // To a drawing of the run (clamped into it; the start of its hold), or
  // to the last one.
  void Seek(int index, TimePoint now);
  void SeekLast(TimePoint now);
  void SetFps(int fps, TimePoint now);
  void SetLoop(bool loop, TimePoint now);
  void SetTiming(Timing timing, TimePoint now);
  // The scene's length in frame times from 000 (0: none): with hold timing
  // the last drawing holds to it, and a range to the last frame reaches it.
  void SetSceneLength(long long scene_length, TimePoint now);
  // A range bound set; the other follows when it would cross it.
  void SetFrom(long long from, TimePoint now);
  void SetTo(long long to, TimePoint now);
  // Time went on (or a frame came in): shows the frame due.
  void Advance(TimePoint now);

  // Output.
  // The drawings in the order they show.
  const std::vector<FrameEntry>& Run() const { return run_; }
  const Timeline& Times() const { return timeline_; }
  int ShownIndex() const { return shown_index_; }
  // The number of the drawing shown, or -1 when the run is empty.
  long long ShownNumber() const { return shown_number_; }
  // The frame number whose time it is: with hold timing the time within
  // the hold (frame 003 while drawing 002 is held), with skip timing the
  // drawing's number; -1 when the run is empty.
  long long ShownTime() const { return shown_time_; }
  // The frame shown: its picture (null for a frame that could not be
  // read) and why not; the name of the frame.
  const std::shared_ptr<const PackedFrame>& ShownPicture() const { return shown_picture_; }
  const std::string& ShownError() const { return shown_error_; }
  const std::string& ShownName() const { return shown_name_; }
  // Grows each time what is shown changes.
  long long ShownVersion() const { return shown_version_; }
  // The frame after the one shown, when it is read.
  std::shared_ptr<const PackedFrame> NextPicture() const;
  // The run's frame size (the first frame's, once read; 0 before).
  int FrameWidth() const;
  int FrameHeight() const;
  bool Playing() const { return schedule_.Playing(); }
  int Fps() const { return schedule_.Fps(); }
  bool Loop() const { return schedule_.Loop(); }
  Timing TimingUsed() const { return timing_; }
  long long SceneLength() const { return scene_length_; }
  long long From() const { return from_; }
  long long To() const { return to_; }
  // Whether the range reaches the first / the last frame there is.
  bool FromFirst() const { return from_first_; }
  bool ToLast() const { return to_last_; }
  // The frame number of the run's frame time 0, where its sound is taken
  // from: with hold timing `from` or the first drawing, whichever is
  // later; with skip timing the first drawing (each drawing then one frame
  // time on from it). 0 for an empty run.
  long long SoundFirstNumber() const;
  // The run's frame time due at `now`.
  long long PositionAt(TimePoint now) { return run_.empty() ? 0 : schedule_.FrameAt(now); }
  // When the frame after the one due at `now` is due (while playing).
  TimePoint NextDue(TimePoint now) { return schedule_.NextDue(now); }
  // Frames still to be read, or the frame due not shown yet.
  bool Waiting() const;
  FrameCache& Cache() { return cache_; }
  const FrameCache& Cache() const { return cache_; }

 private:
  // Looks at the folder (`all` is its listing) and stays on the frame of
  // number `stay_on`, or the nearest one there is.
  void RescanWith(const std::vector<FrameEntry>& all, long long stay_on, TimePoint now);
  void SetRange(long long from, long long to, TimePoint now);
  // Shows the drawing due at frame time `time` if it is read.
  void ShowAt(long long time);
  // The drawing due at the schedule's frame time.
  int DrawingAt(long long time) const;
  long long StartOf(int index) const;
  void ShowNothing();

  const std::string directory_;
  const Lister list_;
  FrameCache cache_;
  PlaybackSchedule schedule_;
  Timing timing_ = Timing::kSkip;
  long long scene_length_ = 0;
  Timeline timeline_;
  std::vector<FrameEntry> run_;
  long long from_ = 0;
  long long to_ = 0;
  // Whether the range reaches the first / last frame there is, so that
  // frames added at either end join it.
  bool from_first_ = true;
  bool to_last_ = true;
  long long seen_passes_ = 0;
  int due_index_ = -1;
  int shown_index_ = -1;
  long long shown_number_ = -1;
  long long shown_time_ = -1;
  std::string shown_name_;
  std::shared_ptr<const PackedFrame> shown_picture_;
  std::string shown_error_;
  long long shown_version_ = 0;
};

}  // namespace kestrin::animation

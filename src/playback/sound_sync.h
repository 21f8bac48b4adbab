// SPDX-License-Identifier: GPL-3.0-or-later
// Playing the sound with the frames. The sound output is the master: what
// it has played is the player's clock while the sound plays, so the frame
// shown follows the sound however fast the output's clock runs against the
// steady clock. The output is fed from the run's frame times (SoundFeed),
// which wrap round with the run when it loops, and the player's clock
// (SoundClock) counts the same samples, so the two cannot part.
//
// Both are plain C++: the player window's audio sink is a thin adapter that
// asks the feed for samples and the clock for the time, and the tests and
// the benchmark drive them with a simulated output.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "animation/sound.h"
#include "playback/schedule.h"
#include "playback/sound_supply.h"

namespace kestrin::animation {

// The player's time: the steady clock, except while the sound plays, when
// it moves with the output's played time. It never jumps and never goes
// back, so the schedule anchored on it stays put across a change of master.
class SoundClock {
 public:
  using Played = std::chrono::microseconds;

  // The player's time at steady time `steady`; `played` is how much the
  // output has played since Follow (nothing while it does not play).
  TimePoint Now(TimePoint steady, std::optional<Played> played = std::nullopt);
  // From `steady` on, the output is the master; it starts at 0 played.
  void Follow(TimePoint steady);
  // Back to the steady clock, going on from where the output left it.
  void Release(TimePoint steady);
  bool Following() const { return following_; }

 private:
  bool following_ = false;
  std::chrono::steady_clock::duration shift_{};  // player time - steady time, when not following
  TimePoint base_{};                             // the player's time at Follow
  Played last_played_{-1};
  TimePoint last_change_{};  // steady time at which played last grew
  std::optional<TimePoint> last_;
};

// Where a run's frame times lie in the sound: frame time 0 of the run is
// frame number `first_number` (see PlayerModel::SoundFirstNumber), the sound
// starts at frame number `offset`, and the run lasts `length` frame times.
struct SoundPlacement {
  long long first_number = 0;
  long long length = 0;
  int fps = kDefaultFps;
  bool loop = true;
  long long offset = 0;
  bool operator==(const SoundPlacement&) const = default;
};

// The samples the output plays, from a frame time of the run on: the
// sound under each frame time, silence where there is none, wrapping
// round at the run's end when it loops and silent after it otherwise. A
// slice (for a step or a scrub) is one frame time's sound, then silence.
// A file's sound comes through a SoundSupply, told after every fill which
// blocks come next.
class SoundFeed {
 public:
  void Start(std::shared_ptr<const Sound> sound, const SoundPlacement& placement,
             long long position);
  void StartSlice(std::shared_ptr<const Sound> sound, const SoundPlacement& placement,
                  long long position);
  // Gets the sound from the run's frame time `position` on decoded without
  // playing it or changing what plays (the frame shown while paused), so a
  // play or a step starts with it at once.
  void Cue(std::shared_ptr<const Sound> sound, const SoundPlacement& placement, long long position);
  void Stop() { sound_.reset(); }
  // Writes `count` sample frames of `channels` interleaved channels.
  void Fill(std::int16_t* out, long long count, int channels);
  // Sample frames of the sound played as silence because they were not
  // decoded in time, since Start.
  long long Missed() const { return missed_; }
  // The supply of a file's sound (none for a sound in memory).
  SoundSupply* Supply() const { return supply_.get(); }
  // Whether anything but silence is left to play.
  bool Done() const { return !sound_ || (end_ >= 0 && cursor_ >= end_); }
  const SoundPlacement& Placement() const { return placement_; }
  // Sample frames handed out since Start.
  long long Handed() const { return handed_; }

 private:
  std::shared_ptr<const Sound> sound_;
  SoundPlacement placement_;
  long long base_ = 0;         // the sound's sample at the run's frame time 0
  long long run_samples_ = 0;  // the run's length in samples
  long long cursor_ = 0;       // samples from the run's start
  long long end_ = -1;         // where the feed goes silent; -1: never (looping)
  long long handed_ = 0;
  long long missed_ = 0;
  std::shared_ptr<SoundSupply> supply_;

  // The sound's samples from sample frame `at`.
  void Copy(long long at, long long count, int channels, std::int16_t* out);
  // The blocks of the next seconds along the run, and telling the supply.
  std::vector<long long> BlocksAhead() const;
  void WantAhead();
};

}  // namespace kestrin::animation

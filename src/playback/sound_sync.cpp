// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/sound_sync.h"

#include <algorithm>
#include <cstring>

namespace kestrin::animation {

namespace {

// An output reports its played time in steps of its buffer's period; in
// between the clock runs on with the steady clock, but never further than
// this past the output's last report (an output that stalls stalls the
// picture too).
constexpr auto kMostAhead = std::chrono::milliseconds(50);

}  // namespace

TimePoint SoundClock::Now(TimePoint steady, std::optional<Played> played) {
  TimePoint now;
  if (following_ && played) {
    if (*played != last_played_) {
      last_played_ = *played;
      last_change_ = steady;
    }
    now = base_ + *played +
          std::min<std::chrono::steady_clock::duration>(steady - last_change_, kMostAhead);
  } else if (following_) {
    now = last_.value_or(base_);
  } else {
    now = steady + shift_;
  }
  if (last_ && now < *last_) now = *last_;
  last_ = now;
  return now;
}

void SoundClock::Follow(TimePoint steady) {
  if (following_) Release(steady);
  base_ = Now(steady);
  following_ = true;
  last_played_ = Played(0);
  last_change_ = steady;
}

void SoundClock::Release(TimePoint steady) {
  if (!following_) return;
  const TimePoint now = last_.value_or(steady + shift_);
  following_ = false;
  shift_ = now - steady;
}

void SoundFeed::Start(std::shared_ptr<const Sound> sound, const SoundPlacement& placement,
                      long long position) {
  sound_ = std::move(sound);
  placement_ = placement;
  base_ = SampleAtFrame(placement.first_number, placement.offset, placement.fps);
  run_samples_ = SampleAtFrame(placement.length, 0, placement.fps);
  cursor_ = SampleAtFrame(position, 0, placement.fps);
  end_ = placement.loop && run_samples_ > 0 ? -1 : run_samples_;
  handed_ = 0;
}

void SoundFeed::StartSlice(std::shared_ptr<const Sound> sound, const SoundPlacement& placement,
                           long long position) {
  Start(std::move(sound), placement, position);
  end_ = SampleAtFrame(position + 1, 0, placement.fps);
}

void SoundFeed::Fill(std::int16_t* out, long long count, int channels) {
  handed_ += count;
  while (count > 0) {
    if (Done()) {
      std::memset(out, 0, static_cast<std::size_t>(count * channels) * sizeof *out);
      return;
    }
    if (end_ < 0 && cursor_ >= run_samples_) cursor_ %= run_samples_;
    const long long stop = end_ >= 0 ? end_ : run_samples_;
    const long long n = std::min(count, stop - cursor_);
    CopySamples(*sound_, base_ + cursor_, n, channels, out);
    out += n * channels;
    count -= n;
    cursor_ += n;
  }
}

}  // namespace kestrin::animation

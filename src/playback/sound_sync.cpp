// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/sound_sync.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kestrin::animation {

namespace {

// An output reports its played time in steps of its buffer's period; in
// between the clock runs on with the steady clock, but never further than
// this past the output's last report (an output that stalls stalls the
// picture too).
constexpr auto kMostAhead = std::chrono::milliseconds(50);
// The supply decodes this far along the run ahead of the output.
constexpr long long kAheadSamples = 3LL * kSoundRate;

long long FloorDivide(long long a, long long b) {
  // Rounds toward minus infinity, unlike `/`: FloorDivide(-7, 2) is -3 - 1 = -4, and
  // FloorDivide(-1, B) is -1 where -1 / B is 0. A sample before the sound thus lands in a negative
  // block.
  return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

}  // namespace

TimePoint SoundClock::Now(TimePoint steady, std::optional<Played> played) {
  TimePoint now;
  if (following_ && played) {
    // Only a change in the reported time restarts the steady interpolation; repeating the same
    // report lets the clock run on, up to the cap.
    if (*played != last_played_) {
      last_played_ = *played;
      last_change_ = steady;
    }
    // Between reports the clock runs on with the steady clock, capped. Played 100 ms with 20 ms
    // since the change gives base_ + 120 ms; with 80 ms since, it gives base_ + 150 ms.
    now = base_ + *played +
          std::min<std::chrono::steady_clock::duration>(steady - last_change_, kMostAhead);
  } else if (following_) {
    // While following but with no report, the time holds at the last value handed out.
    now = last_.value_or(base_);
  } else {
    now = steady + shift_;
  }
  // A report behind an interpolated value would move the clock back, so the time is held instead
  // until the output catches up.
  if (last_ && now < *last_) now = *last_;
  last_ = now;
  return now;
}

void SoundClock::Follow(TimePoint steady) {
  // Releasing first makes base_ come from the steady path: Now returns steady + shift_, clamped to
  // the last value. The output's played 0 then lines up with the current player time.
  if (following_) Release(steady);
  base_ = Now(steady);
  following_ = true;
  // A first report of 0 is thus no change and does not restart last_change_.
  last_played_ = Played(0);
  last_change_ = steady;
}

void SoundClock::Release(TimePoint steady) {
  if (!following_) return;
  // The steady path goes on from the last time handed out. It falls back to steady + shift_ only
  // if Now was never called.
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
  // A looping run of zero samples is treated as not looping, which also keeps `cursor_ %=
  // run_samples_` from dividing by zero.
  end_ = placement.loop && run_samples_ > 0 ? -1 : run_samples_;
  handed_ = 0;
  missed_ = 0;
  if (!sound_ || !sound_->Source()) {
    supply_.reset();
  } else if (!supply_ || supply_->Of() != sound_) {
    supply_ = std::make_shared<SoundSupply>(sound_);
  }
  WantAhead();
}

void SoundFeed::StartSlice(std::shared_ptr<const Sound> sound, const SoundPlacement& placement,
                           long long position) {
  Start(std::move(sound), placement, position);
  // A slice stops at the next frame time's sample, so the blocks wanted change and are asked for
  // again.
  end_ = SampleAtFrame(position + 1, 0, placement.fps);
  WantAhead();
}

void SoundFeed::Cue(std::shared_ptr<const Sound> sound, const SoundPlacement& placement,
                    long long position) {
  // A feed of its own on the same supply: what this one plays (a slice,
  // say) goes on.
  SoundFeed ahead;
  ahead.supply_ = supply_;
  ahead.Start(std::move(sound), placement, position);
  // Without a supply there is nothing to decode ahead.
  if (!ahead.supply_) return;
  // The blocks this feed still plays come first when the sound is the same, so the cue does not
  // put them behind its own.
  std::vector<long long> blocks = sound_ == ahead.sound_ ? BlocksAhead() : std::vector<long long>{};
  for (const long long block : ahead.BlocksAhead()) {
    if (std::find(blocks.begin(), blocks.end(), block) == blocks.end()) blocks.push_back(block);
  }
  supply_ = ahead.supply_;
  supply_->Want(std::move(blocks));
}

void SoundFeed::Fill(std::int16_t* out, long long count, int channels) {
  // handed_ counts every frame asked for, silence included.
  handed_ += count;
  while (count > 0) {
    if (Done()) {
      std::memset(out, 0, static_cast<std::size_t>(count * channels) * sizeof *out);
      return;
    }
    // A looping feed wraps at the run's end before each chunk.
    if (end_ < 0 && cursor_ >= run_samples_) cursor_ %= run_samples_;
    const long long stop = end_ >= 0 ? end_ : run_samples_;
    // Each chunk stops at the end or the wrap, so the loop checks both again before going on.
    const long long n = std::min(count, stop - cursor_);
    Copy(base_ + cursor_, n, channels, out);
    out += n * channels;
    count -= n;
    cursor_ += n;
  }
  WantAhead();
}

void SoundFeed::Copy(long long at, long long count, int channels, std::int16_t* out) {
  if (supply_) {
    missed_ += supply_->Copy(at, count, channels, out);
    return;
  }
  // From memory: the output is zeroed, then only the part inside the sound is mixed, at its
  // offset. With at = -5, count 10 and Length 100, frames 0 to 4 go to out + 5 * channels.
  const long long inside = std::clamp(at, 0LL, sound_->Length());
  const long long end = std::clamp(at + count, 0LL, sound_->Length());
  std::memset(out, 0, static_cast<std::size_t>(count * channels) * sizeof *out);
  const int own = sound_->Channels();
  MixChannels(sound_->Held().data() + inside * own, own, end - inside, channels,
              out + (inside - at) * channels);
}

void SoundFeed::WantAhead() {
  if (supply_ && sound_) supply_->Want(BlocksAhead());
}

std::vector<long long> SoundFeed::BlocksAhead() const {
  std::vector<long long> blocks;
  if (!sound_) return blocks;
  const auto add = [&blocks](long long block) {
    if (std::find(blocks.begin(), blocks.end(), block) == blocks.end()) blocks.push_back(block);
  };
  long long cursor = cursor_;
  long long left = kAheadSamples;
  // At most half of kKeptBlocks are asked for, so the wanted blocks, which LetGo never drops,
  // leave room for others.
  while (left > 0 && blocks.size() < SoundSupply::kKeptBlocks / 2) {
    if (end_ >= 0 && cursor >= end_) break;
    if (end_ < 0 && cursor >= run_samples_) cursor %= run_samples_;
    const long long n = std::min(left, (end_ >= 0 ? end_ : run_samples_) - cursor);
    const long long first = base_ + cursor;
    // Stepping by a block from an unaligned start can miss the block of the last sample. With a
    // block size of 10, first 5 and n 10, only block 0 is visited; the line after the loop adds
    // block 1 for sample 14.
    for (long long at = first; at < first + n; at += SoundSupply::kBlockSamples) {
      add(FloorDivide(at, SoundSupply::kBlockSamples));
    }
    add(FloorDivide(first + n - 1, SoundSupply::kBlockSamples));
    cursor += n;
    left -= n;
  }
  return blocks;
}

}  // namespace kestrin::animation

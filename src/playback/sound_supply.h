// SPDX-License-Identifier: GPL-3.0-or-later
// The player's sound decoded ahead of the output on a thread of its own, so
// the output (and the window's thread, where Qt's sink pulls) never waits
// on a decode. The sound is cut in blocks of half a second; the feed says
// which it will play next (on from its cursor, round to the run's start
// when it loops) and the thread decodes those in that order, keeping at
// most kKeptBlocks, so the player holds about a megabyte of a sound of any
// length. A block not decoded yet when it is due plays as silence, in its
// place: the picture stays on the sound's clock either way.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "animation/sound.h"

namespace kestrin::animation {

class SoundSupply {
 public:
  static constexpr long long kBlockSamples = kSoundRate / 2;
  static constexpr std::size_t kKeptBlocks = 12;

  explicit SoundSupply(std::shared_ptr<const Sound> sound);
  ~SoundSupply();
  SoundSupply(const SoundSupply&) = delete;
  SoundSupply& operator=(const SoundSupply&) = delete;

  const std::shared_ptr<const Sound>& Of() const { return sound_; }
  // Copies `count` sample frames from the sound's sample frame `at` as
  // `channels` channels where they are decoded, silence elsewhere; returns
  // how many sample frames inside the sound were not decoded yet.
  long long Copy(long long at, long long count, int channels, std::int16_t* out);
  // The blocks wanted next, the most urgent first.
  void Want(std::vector<long long> blocks);
  // Waits until every block wanted is decoded (tests).
  void WaitUntilReady();

 private:
  struct Block {
    std::vector<std::int16_t> samples;  // the sound's own channels
    long long used = 0;                 // when last copied or made
  };
  void Work();
  // The first block wanted that is not decoded, or -1.
  long long FirstMissing() const;
  void LetGo();

  const std::shared_ptr<const Sound> sound_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable ready_;
  std::vector<long long> wanted_;
  std::map<long long, Block> blocks_;
  long long uses_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace kestrin::animation

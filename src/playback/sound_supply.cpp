// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/sound_supply.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kestrin::animation {

// The worker starts only here, after sound_ and every other member are built, because Work reads
// them at once.
SoundSupply::SoundSupply(std::shared_ptr<const Sound> sound) : sound_(std::move(sound)) {
  thread_ = std::thread([this] { Work(); });
}

SoundSupply::~SoundSupply() {
  {
    // Setting stopping_ under the mutex means the worker cannot miss it between testing its wait
    // condition and sleeping. The reader also polls stopping_, so a decode in progress ends early
    // and join does not wait out a whole block.
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

long long SoundSupply::Copy(long long at, long long count, int channels, std::int16_t* out) {
  const int own = sound_->Channels();
  long long missed = 0;
  const std::lock_guard lock(mutex_);
  while (count > 0) {
    // Every negative `at` maps to block -1, which Want never lets in, with within = at +
    // kBlockSamples. So n runs exactly up to sample 0: with at = -10 and a large count, within is
    // kBlockSamples - 10 and n is 10.
    const long long block = at >= 0 ? at / kBlockSamples : -1;
    const long long within = at - block * kBlockSamples;
    // A chunk never crosses a block's end, so it is always copied from one block.
    const long long n = std::min(count, kBlockSamples - within);
    const auto found = blocks_.find(block);
    // A block with no samples is one whose allocation failed; it plays as silence like a block not
    // yet decoded.
    if (found != blocks_.end() && !found->second.samples.empty()) {
      MixChannels(found->second.samples.data() + within * own, own, n, channels, out);
      // Stamping the use makes the block being played the last one LetGo drops.
      found->second.used = ++uses_;
    } else {
      std::memset(out, 0, static_cast<std::size_t>(n * channels) * sizeof *out);
      // Only frames inside [0, Length) count as missed. With Length 100, at 95 and n 10, 5 are
      // missed; silence before or past the sound is expected.
      if (at >= 0 && at < sound_->Length()) missed += std::min(n, sound_->Length() - at);
    }
    at += n;
    count -= n;
    out += n * channels;
  }
  return missed;
}

void SoundSupply::Want(std::vector<long long> blocks) {
  std::erase_if(blocks,
                [this](long long b) { return b < 0 || b * kBlockSamples >= sound_->Length(); });
  {
    const std::lock_guard lock(mutex_);
    // An unchanged list wakes nobody, since the worker already has it.
    if (blocks == wanted_) return;
    wanted_ = std::move(blocks);
  }
  wake_.notify_one();
}

void SoundSupply::WaitUntilReady() {
  std::unique_lock lock(mutex_);
  // stopping_ also ends the wait, so a waiter cannot hang on a supply being destroyed.
  ready_.wait(lock, [this] { return FirstMissing() < 0 || stopping_; });
}

// The caller must hold mutex_. wanted_ is in order of urgency, so the most urgent block that is
// still missing comes first.
long long SoundSupply::FirstMissing() const {
  for (const long long block : wanted_) {
    if (!blocks_.contains(block)) return block;
  }
  return -1;
}

void SoundSupply::Work() {
  // The reader polls stopping_; a read it cancels surfaces as SoundCancelled, caught below.
  SoundReader reader(sound_, SoundReader::Mode::kNearest, [this] { return stopping_.load(); });
  for (;;) {
    long long block = -1;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || FirstMissing() >= 0; });
      if (stopping_) return;
      block = FirstMissing();
    }
    // The decode runs without the lock, so Copy on the output's side never waits on it.
    Block made;
    try {
      made.samples.resize(static_cast<std::size_t>(kBlockSamples * sound_->Channels()));
      reader.Read(block * kBlockSamples, kBlockSamples, made.samples.data());
    } catch (const SoundCancelled&) {
      return;
    } catch (const std::bad_alloc&) {
      // Kept empty: it plays as silence and is not tried again and again.
      made.samples = {};
    }
    {
      const std::lock_guard lock(mutex_);
      made.used = ++uses_;
      blocks_.insert_or_assign(block, std::move(made));
      // Blocks are dropped under the same lock that inserts them, so Copy never sees more than
      // LetGo allows, unless every block is wanted.
      LetGo();
    }
    // Wakes WaitUntilReady, which checks again whether anything wanted is still missing.
    ready_.notify_all();
  }
}

// Lets the blocks go that are not wanted and were used longest ago, down to
// the number kept.
void SoundSupply::LetGo() {
  while (blocks_.size() > kKeptBlocks) {
    auto oldest = blocks_.end();
    for (auto b = blocks_.begin(); b != blocks_.end(); ++b) {
      // A wanted block is never dropped, whatever its age.
      const bool wanted = std::find(wanted_.begin(), wanted_.end(), b->first) != wanted_.end();
      if (!wanted && (oldest == blocks_.end() || b->second.used < oldest->second.used)) oldest = b;
    }
    // Every block left is wanted, so more than kKeptBlocks stay until Want changes the list.
    if (oldest == blocks_.end()) return;
    blocks_.erase(oldest);
  }
}

}  // namespace kestrin::animation

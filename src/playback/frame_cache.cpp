// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/frame_cache.h"

#include <algorithm>
#include <new>

#include "animation/messages.h"
#include "platform/files.h"

namespace kestrin::animation {

namespace {

// The value NextToRead returns when no frame should be read now; it can never be a real index into
// entries_.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

}  // namespace

FrameCache::FrameCache(std::string directory, Options options)
    : directory_(std::move(directory)),
      budget_(options.budget),
      read_(options.read ? std::move(options.read) : FrameReader(ReadFrameFile)) {
  // At least one worker is started even when options.workers is zero or negative. Each worker
  // loops in Work until the destructor sets stopping_.
  for (int i = 0; i < std::max(options.workers, 1); ++i) {
    workers_.emplace_back([this] { Work(); });
  }
}

FrameCache::~FrameCache() {
  {
    // stopping_ is set under the lock, so a worker that is between checking its wait condition and
    // sleeping cannot miss it. The joins also wait for any read a worker has in hand, since
    // ReadAndPack runs without the lock.
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

// An entry that keeps only its name and stamp, with every flag and the picture cleared, so
// NextToRead treats it as never read.
FrameCache::Entry FrameCache::Fresh(const std::string& name, const FileStamp& stamp) {
  Entry entry;
  entry.name = name;
  entry.stamp = stamp;
  return entry;
}

bool FrameCache::SameFrames(const std::vector<FrameEntry>& frames,
                            const std::vector<FileStamp>& stamps) const {
  // Compares names and stamps position by position; `stamps` must have one stamp for each frame.
  if (frames.size() != entries_.size()) return false;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].name != entries_[i].name || stamps[i] != entries_[i].stamp) return false;
  }
  return true;
}

void FrameCache::Want(const std::vector<FrameEntry>& frames, std::size_t first) {
  std::vector<FileStamp> stamps;
  stamps.reserve(frames.size());
  // The stamps are taken before locking because StampOf goes to the disk, and holding the mutex
  // then would hold up the workers and Get.
  for (const FrameEntry& frame : frames) stamps.push_back(StampOf(PathIn(directory_, frame.name)));

  const std::lock_guard lock(mutex_);
  // Playing an unchanged folder pass after pass rebuilds nothing.
  if (!SameFrames(frames, stamps)) {
    std::vector<Entry> kept;
    kept.reserve(frames.size());
    std::unordered_map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const auto found = index_.find(frames[i].name);
      // An entry is carried over only when its name comes back with the same stamp; moving it
      // keeps its picture, error, size and flags.
      if (found != index_.end() && entries_[found->second].stamp == stamps[i]) {
        kept.push_back(std::move(entries_[found->second]));
      } else {
        kept.push_back(Fresh(frames[i].name, stamps[i]));
      }
      // emplace keeps the first position of a name that is wanted twice.
      index.emplace(frames[i].name, i);
    }
    entries_ = std::move(kept);
    index_ = std::move(index);
  }
  // The counts are rebuilt from the entries kept, and frames that ran out of memory are reset so
  // that they are read again.
  resident_ = 0;
  ready_ = 0;
  for (Entry& entry : entries_) {
    if (entry.out_of_memory) entry = Fresh(entry.name, entry.stamp);
    if (entry.picture) resident_ += entry.picture->Size();
    if (entry.seen) ++ready_;
  }
  // The first frame is clamped to the last one, and an empty list gives 0. stalled_ is cleared
  // because the new frames or position may now fit.
  position_ = frames.empty() ? 0 : std::min(first, frames.size() - 1);
  stalled_ = false;
  changed_.notify_all();
}

void FrameCache::SetPosition(std::size_t index) {
  const std::lock_guard lock(mutex_);
  // The same position again leaves stalled_ set, and an index out of range is ignored.
  if (index == position_ || index >= entries_.size()) return;
  position_ = index;
  stalled_ = false;
  changed_.notify_all();
}

std::size_t FrameCache::DistanceOf(std::size_t index) const {
  // Distance ahead, counted round the loop: with 10 frames and position 8, index 2 is (2 + 10 - 8)
  // % 10 = 4 ahead. entries_ must not be empty.
  return (index + entries_.size() - position_) % entries_.size();
}

std::size_t FrameCache::NextToRead() const {
  const std::size_t n = entries_.size();
  for (std::size_t ahead = 0; ahead < n; ++ahead) {
    const std::size_t i = (position_ + ahead) % n;
    const Entry& entry = entries_[i];
    // Only the first frame still to read decides. A refusal returns kNone rather than looking
    // farther, so frames are read strictly in play order.
    if (entry.picture || entry.failed || entry.reading) continue;
    // The frame shown is always read.
    if (ahead == 0) return i;
    if (stalled_) return kNone;
    // A frame read before and let go is read again only if it would be
    // kept; one never read is tried while there is room.
    if (entry.bytes > 0) {
      // The size is known from an earlier read. For example, with budget 100, 90 resident, 30
      // needed and 25 held farther ahead, 120 <= 125, so it is read, because MakeRoom can drop
      // those 25.
      return resident_ + entry.bytes <= budget_ + BytesFartherThan(ahead) ? i : kNone;
    }
    // The size is unknown. The next frame is always tried; any other frame is tried while under
    // the budget, or while farther frames could give way.
    return ahead == 1 || resident_ < budget_ || BytesFartherThan(ahead) > 0 ? i : kNone;
  }
  return kNone;
}

std::size_t FrameCache::BytesFartherThan(std::size_t distance) const {
  const std::size_t n = entries_.size();
  std::size_t bytes = 0;
  for (std::size_t ahead = distance + 1; ahead < n; ++ahead) {
    const Entry& other = entries_[(position_ + ahead) % n];
    if (other.picture) bytes += other.picture->Size();
  }
  return bytes;
}

FrameCache::Result FrameCache::ReadAndPack(const std::string& name) const {
  Result result;
  // Nothing a frame can do, not even running out of memory, may end the
  // program: every failure becomes the frame's message.
  try {
    // This runs with the lock released, so Get, Want and the other workers go on while the disk is
    // read.
    result.picture = std::make_shared<const PackedFrame>(read_(directory_, name));
  } catch (const FrameError& e) {
    result.error = e.Reason();
  } catch (const std::bad_alloc&) {
    result.error = kOutOfMemory;
    result.out_of_memory = true;
  } catch (const std::exception& e) {
    result.error = e.what();
  }
  return result;
}

void FrameCache::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    std::size_t next = kNone;
    // The choice is made, and the frame marked as in hand, under one hold of the lock, so two
    // workers never take the same frame.
    changed_.wait(lock, [this, &next] {
      if (stopping_) return true;
      next = NextToRead();
      return next != kNone;
    });
    if (stopping_) return;
    Entry& entry = entries_[next];
    entry.reading = true;
    ++reading_;
    // The name and stamp are copied because Want may rebuild entries_ while the lock is released,
    // leaving `entry` dangling.
    const std::string name = entry.name;
    const FileStamp stamp = entry.stamp;
    lock.unlock();
    Result result = ReadAndPack(name);
    lock.lock();
    --reading_;
    Store(name, stamp, std::move(result));
    // A stored frame changes what NextToRead gives for the other workers and for WaitUntilIdle.
    changed_.notify_all();
  }
}

void FrameCache::Store(const std::string& name, const FileStamp& stamp, Result result) {
  // The frame may have been let go, or changed, while it was read (a newer
  // file of that name is a new entry, read anew).
  const auto found = index_.find(name);
  if (found == index_.end()) return;
  Entry& entry = entries_[found->second];
  // A result is dropped if the entry was rebuilt by Want in the meantime: a new stamp, or a Fresh
  // entry that no worker holds.
  if (entry.stamp != stamp || !entry.reading) return;
  entry.reading = false;
  if (!entry.seen) ++ready_;
  entry.seen = true;
  if (!result.picture) {
    entry.failed = true;
    entry.error = std::move(result.error);
    entry.out_of_memory = result.out_of_memory;
    return;
  }
  entry.width = result.picture->Width();
  entry.height = result.picture->Height();
  const std::size_t bytes = result.picture->Size();
  // The size is recorded even if the frame is not kept, so that NextToRead can later judge whether
  // a read of it would fit.
  entry.bytes = bytes;
  if (!MakeRoom(bytes, DistanceOf(found->second))) {
    // Every frame kept comes before this one: read it again when near.
    stalled_ = true;
    return;
  }
  entry.picture = std::move(result.picture);
  resident_ += bytes;
  peak_resident_ = std::max(peak_resident_, resident_);
}

bool FrameCache::MakeRoom(std::size_t bytes, std::size_t distance) {
  // Only frames farther ahead than this one may go: the next one gives way
  // to the frame shown alone, and the frame shown to none. The frame shown
  // is kept even when it alone is over the budget.
  if (distance > 0 && resident_ + bytes > budget_ + BytesFartherThan(distance)) return false;
  const std::size_t n = entries_.size();
  // Drops run from the farthest frame inward and stop as soon as the new frame fits, so nearer
  // frames are let go last.
  for (std::size_t ahead = n; ahead-- > distance + 1 && resident_ + bytes > budget_;) {
    Drop(entries_[(position_ + ahead) % n]);
  }
  return true;
}

void FrameCache::Drop(Entry& entry) {
  if (!entry.picture) return;
  resident_ -= entry.picture->Size();
  entry.picture.reset();
}

FrameCache::Frame FrameCache::Get(const std::string& name) const {
  const std::lock_guard lock(mutex_);
  const auto found = index_.find(name);
  if (found == index_.end()) return {};
  const Entry& entry = entries_[found->second];
  // An unknown name gives a default Frame, which is not ready. A frame that was let go reports not
  // ready but keeps its width and height.
  return {entry.picture, entry.error, entry.picture || entry.failed, entry.width, entry.height};
}

int FrameCache::ReadyCount() const {
  const std::lock_guard lock(mutex_);
  return ready_;
}

int FrameCache::WantedCount() const {
  const std::lock_guard lock(mutex_);
  return static_cast<int>(entries_.size());
}

bool FrameCache::Busy() const {
  const std::lock_guard lock(mutex_);
  // This is true also when a frame is waiting to be read, not only while one is being read.
  return reading_ > 0 || NextToRead() != kNone;
}

void FrameCache::WaitUntilIdle() const {
  std::unique_lock lock(mutex_);
  // stopping_ ends the wait too, so a waiter is released when the cache shuts down.
  changed_.wait(lock, [this] { return stopping_ || (reading_ == 0 && NextToRead() == kNone); });
}

std::size_t FrameCache::ResidentBytes() const {
  const std::lock_guard lock(mutex_);
  return resident_;
}

std::size_t FrameCache::PeakResidentBytes() const {
  const std::lock_guard lock(mutex_);
  return peak_resident_;
}

}  // namespace kestrin::animation

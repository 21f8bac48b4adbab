// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/frame_cache.h"

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/files.h"

namespace kestrin::animation {

FileStamp StampOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  return {static_cast<long long>(st.st_size),
          static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec,
          static_cast<unsigned long long>(st.st_ino)};
}

FrameCache::FrameCache(std::string directory, int workers) : directory_(std::move(directory)) {
  // Each frame read passes through two buffers of about a megabyte that
  // are let go at once. By default the allocator hands such memory back
  // to the system and takes it anew for the next frame, and on many
  // machines the page faults of taking it anew cost ten times the read:
  // keep it for reuse instead.
  static std::once_flag tuned;
  std::call_once(tuned, [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
  });
  for (int i = 0; i < std::max(workers, 1); ++i) workers_.emplace_back([this] { Work(); });
}

FrameCache::~FrameCache() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void FrameCache::Want(const std::vector<FrameEntry>& frames, std::size_t first) {
  std::vector<FileStamp> stamps;
  stamps.reserve(frames.size());
  for (const FrameEntry& frame : frames) stamps.push_back(StampOf(PathIn(directory_, frame.name)));

  const std::lock_guard lock(mutex_);
  std::unordered_map<std::string, Entry> kept;
  queue_.clear();
  ready_ = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::string& name = frames[i].name;
    auto found = entries_.find(name);
    if (found != entries_.end() && found->second.stamp == stamps[i]) {
      if (found->second.frame.ready) ++ready_;
      kept.emplace(name, std::move(found->second));
    } else {
      kept.emplace(name, Entry{stamps[i], {}, false});
    }
  }
  entries_ = std::move(kept);
  // Read from the frame about to be shown onwards, then the ones before it.
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::string& name = frames[(first + i) % frames.size()].name;
    const Entry& entry = entries_.at(name);
    if (!entry.frame.ready && !entry.reading) queue_.push_back(name);
  }
  changed_.notify_all();
}

void FrameCache::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    const std::string name = queue_.front();
    queue_.pop_front();
    Entry& entry = entries_.at(name);
    entry.reading = true;
    const FileStamp stamp = entry.stamp;
    lock.unlock();
    Frame frame;
    try {
      frame.picture = std::make_shared<const PackedFrame>(ReadFrameFile(directory_, name));
    } catch (const FrameError& e) {
      frame.error = e.Reason();
    }
    frame.ready = true;
    lock.lock();
    // The frame may have been let go, or changed, while it was read.
    auto found = entries_.find(name);
    // (A newer file of that name is a new entry, queued by Want.)
    if (found == entries_.end() || found->second.stamp != stamp || found->second.frame.ready) {
      continue;
    }
    found->second.reading = false;
    found->second.frame = std::move(frame);
    ++ready_;
    changed_.notify_all();
  }
}

FrameCache::Frame FrameCache::Get(const std::string& name) const {
  const std::lock_guard lock(mutex_);
  const auto found = entries_.find(name);
  return found == entries_.end() ? Frame{} : found->second.frame;
}

int FrameCache::ReadyCount() const {
  const std::lock_guard lock(mutex_);
  return ready_;
}

int FrameCache::WantedCount() const {
  const std::lock_guard lock(mutex_);
  return static_cast<int>(entries_.size());
}

void FrameCache::WaitUntilReady() const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return stopping_ || ready_ == static_cast<int>(entries_.size()); });
}

}  // namespace kestrin::animation

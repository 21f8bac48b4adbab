// SPDX-License-Identifier: GPL-3.0-or-later
// The player's frames, read ahead on worker threads and kept packed, so
// that playing never waits on the disk. A frame whose file changed since it was
// read (another size, time or file) is read again the next time it is
// wanted; a frame no longer wanted is let go.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "animation/packed_frame.h"
#include "animation/sequence.h"
#include "platform/raster.h"

namespace kestrin::animation {

// What tells one version of a file from the next.
struct FileStamp {
  long long size = -1;
  long long modified_ns = 0;
  unsigned long long inode = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::string& path);

class FrameCache {
 public:
  explicit FrameCache(std::string directory, int workers = 2);
  ~FrameCache();
  FrameCache(const FrameCache&) = delete;
  FrameCache& operator=(const FrameCache&) = delete;

  // The frames wanted now, in the order they will be shown; they are read
  // in that order, starting at `first`.
  void Want(const std::vector<FrameEntry>& frames, std::size_t first = 0);

  struct Frame {
    std::shared_ptr<const PackedFrame> picture;  // null until read, or on error
    std::string error;                           // why it could not be read
    bool ready = false;                          // read, or failed
  };
  // A wanted frame as it stands.
  Frame Get(const std::string& name) const;

  // Of the frames wanted, how many are ready.
  int ReadyCount() const;
  int WantedCount() const;
  // Blocks until every wanted frame is ready.
  void WaitUntilReady() const;

 private:
  struct Entry {
    FileStamp stamp;
    Frame frame;
    bool reading = false;  // a worker has it in hand
  };
  void Work();

  const std::string directory_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::unordered_map<std::string, Entry> entries_;
  std::deque<std::string> queue_;
  int ready_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace kestrin::animation

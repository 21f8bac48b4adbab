// SPDX-License-Identifier: GPL-3.0-or-later
// The player's frames, read ahead on worker threads and kept packed, so
// that playing never waits on the disk. A frame whose file changed since it was
// read (another size, time or file) is read again the next time it is
// wanted; a frame no longer wanted is let go.
//
// The packed frames kept stay within a budget of bytes: when a frame read
// does not fit, the frames farthest ahead of the play position (counted
// round the run, as a loop plays it) are let go first, and read again when
// they come near. Only frames farther ahead than the one read are let go:
// the frame shown never, the next one only for the frame shown. A frame
// that does not fit so is not kept, and reading stops until the position
// moves. The frame shown is kept even when it alone is over the budget.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "animation/frame_steps.h"
#include "frames/frame_folder.h"
#include "platform/raster.h"
#include "playback/packed_frame.h"

namespace kestrin::animation {

// Reads one frame of a folder as a picture; throws FrameError.
using FrameReader = std::function<Raster(const std::string& directory, const std::string& name)>;

inline constexpr std::size_t kDefaultFrameBudget = std::size_t{256} << 20;

class FrameCache {
 public:
  struct Options {
    int workers = 2;
    std::size_t budget = kDefaultFrameBudget;  // bytes of packed frames kept
    FrameReader read;                          // none: ReadFrameFile
  };
  explicit FrameCache(std::string directory) : FrameCache(std::move(directory), Options{}) {}
  FrameCache(std::string directory, Options options);
  ~FrameCache();
  FrameCache(const FrameCache&) = delete;
  FrameCache& operator=(const FrameCache&) = delete;

  // The frames wanted now, in the order they will be shown, and the one
  // shown first; they are read in that order from it.
  void Want(const std::vector<FrameEntry>& frames, std::size_t first = 0);
  // The frame shown now (an index into the frames wanted): reading goes on
  // from it, and frames are let go farthest from it first.
  void SetPosition(std::size_t index);

  struct Frame {
    std::shared_ptr<const PackedFrame> picture;  // null until read, or on error
    std::string error;                           // why it could not be read
    bool ready = false;                          // read and kept, or failed
    int width = 0;                               // once read, even when let go
    int height = 0;
  };
  // A wanted frame as it stands.
  Frame Get(const std::string& name) const;

  // Of the frames wanted, how many have been read (or failed) at least once.
  int ReadyCount() const;
  int WantedCount() const;
  // Whether a frame is being read or will be read now.
  bool Busy() const;
  // Blocks until nothing more is read for the frames wanted and the play
  // position: every frame read, or the budget full of nearer frames.
  void WaitUntilIdle() const;
  // Bytes of the packed frames kept, now and at most so far.
  std::size_t ResidentBytes() const;
  std::size_t PeakResidentBytes() const;

 private:
  struct Entry {
    std::string name;
    FileStamp stamp;
    std::shared_ptr<const PackedFrame> picture;
    std::string error;
    bool failed = false;
    bool out_of_memory = false;  // worth reading again at the next Want
    bool seen = false;           // read (or failed) since wanted
    bool reading = false;        // a worker has it in hand
    int width = 0;
    int height = 0;
    std::size_t bytes = 0;  // packed, once read, even when let go
  };
  struct Result {
    std::shared_ptr<const PackedFrame> picture;
    std::string error;
    bool out_of_memory = false;
  };
  static Entry Fresh(const std::string& name, const FileStamp& stamp);
  void Work();
  Result ReadAndPack(const std::string& name) const;
  void Store(const std::string& name, const FileStamp& stamp, Result result);
  // Bytes of the frames kept farther than `distance` ahead.
  std::size_t BytesFartherThan(std::size_t distance) const;
  // Makes room for `bytes` more of a frame at `distance` ahead; false when
  // only nearer frames could go.
  bool MakeRoom(std::size_t bytes, std::size_t distance);
  void Drop(Entry& entry);
  std::size_t DistanceOf(std::size_t index) const;
  // The frame to read next, or npos.
  std::size_t NextToRead() const;
  bool SameFrames(const std::vector<FrameEntry>& frames,
                  const std::vector<FileStamp>& stamps) const;

  const std::string directory_;
  const std::size_t budget_;
  const FrameReader read_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Entry> entries_;  // in the order wanted
  std::unordered_map<std::string, std::size_t> index_;
  std::size_t position_ = 0;
  std::size_t resident_ = 0;
  std::size_t peak_resident_ = 0;
  bool stalled_ = false;  // a frame read at this position did not fit
  int ready_ = 0;
  int reading_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace kestrin::animation

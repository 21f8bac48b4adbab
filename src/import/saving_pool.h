// SPDX-License-Identifier: GPL-3.0-or-later
// The import's saving pool: frames saved on worker threads, each under the
// next free number, as new frame files through frames/ (never over a
// file). Each safe save waits for its bytes to reach the disk; with a few
// saves in flight those waits overlap, and the decoding goes on meanwhile.
// The queue is short, so memory stays bounded.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frames/frame_folder.h"
#include "platform/files.h"
#include "platform/raster.h"

namespace kestrin::animation {

class SavingPool {
 public:
  SavingPool(std::string folder, FreeNumbers& numbers);
  SavingPool(const SavingPool&) = delete;
  SavingPool& operator=(const SavingPool&) = delete;
  ~SavingPool() { Stop(); }

  // Queues a frame under the next free number. Throws the first failure
  // of a save, or ImportError when the numbers have run out.
  void Add(Raster picture, const std::string& source);
  // Waits until every queued frame is saved; throws the first failure.
  void Finish();
  // Drops what is not begun and waits for the saves under way.
  void Stop();

  // The numbers still free, and the frames queued or being saved (their
  // numbers taken, their bytes not yet on the disk).
  long long FreeCount();
  long long Pending();

  // The files saved and their lowest and highest numbers (read once
  // finished or stopped).
  const std::vector<std::string>& Written() const { return written_; }
  long long First() const { return first_; }
  long long Last() const { return last_; }

 private:
  static constexpr std::size_t kThreads = 8;
  struct Job {
    long long number;
    Raster picture;
  };

  FileTarget TargetOf(long long number) const;
  void Work();
  void Save(const Job& job);

  const std::string folder_;
  FreeNumbers& numbers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> queue_;
  int busy_ = 0;
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::vector<std::string> written_;
  long long first_ = -1;
  long long last_ = -1;
  std::vector<std::thread> threads_;  // last: they start once the rest is there
};

}  // namespace kestrin::animation

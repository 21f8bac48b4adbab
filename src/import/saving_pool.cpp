// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/saving_pool.h"

#include <algorithm>

#include "frames/frames.h"
#include "import/import.h"

namespace kestrin::animation {

SavingPool::SavingPool(std::string folder, FreeNumbers& numbers)
    : folder_(std::move(folder)), numbers_(numbers) {
  // Each worker runs Work until Stop.
  for (std::size_t i = 0; i < kThreads; ++i) threads_.emplace_back([this] { Work(); });
}

void SavingPool::Add(Raster picture, const std::string& source) {
  std::unique_lock lock(mutex_);
  // Blocks while kThreads jobs are waiting, so only a bounded number of pictures are held. It
  // wakes at once on a failure.
  changed_.wait(lock, [this] { return failure_ || queue_.size() < kThreads; });
  if (failure_) std::rethrow_exception(failure_);
  const long long number = numbers_.Take();
  if (number < 0) {
    throw ImportError("the frame numbers ran out at " + FrameFileName(kHighestFrameNumber) +
                      " while importing " + source);
  }
  queue_.push_back({number, std::move(picture)});
  changed_.notify_all();
}

void SavingPool::Finish() {
  std::unique_lock lock(mutex_);
  // An empty queue alone is not enough: saves taken by workers still count through busy_.
  changed_.wait(lock, [this] { return failure_ || (queue_.empty() && busy_ == 0); });
  if (failure_) std::rethrow_exception(failure_);
}

void SavingPool::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    // The dropped jobs' numbers were taken, but no file is written for them.
    queue_.clear();
    changed_.notify_all();
  }
  for (std::thread& thread : threads_) {
    // The joinable check lets the destructor call Stop again after an explicit Stop.
    if (thread.joinable()) thread.join();
  }
}

long long SavingPool::FreeCount() {
  const std::lock_guard lock(mutex_);
  return numbers_.Count();
}

long long SavingPool::Pending() {
  const std::lock_guard lock(mutex_);
  return static_cast<long long>(queue_.size()) + busy_;
}

FileTarget SavingPool::TargetOf(long long number) const {
  return {PathIn(folder_, FrameFileName(number)), FrameFileName(number)};
}

void SavingPool::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // Reached empty only when stopping, so the worker ends.
    if (queue_.empty()) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    ++busy_;
    // Unlocked while saving, so Add and other workers go on during the disk wait.
    lock.unlock();
    Save(job);
    lock.lock();
    --busy_;
    changed_.notify_all();
  }
}

void SavingPool::Save(const Job& job) {
  try {
    // Another program may save a frame meanwhile: its number is passed over.
    const FileTarget written = WriteNewFrameFile(job.picture, TargetOf(job.number), [this] {
      const std::lock_guard lock(mutex_);
      const long long next = numbers_.Take();
      if (next < 0) throw ImportError("the frame numbers ran out");
      return TargetOf(next);
    });
    const std::lock_guard lock(mutex_);
    written_.push_back(written.path);
    // The number is read from the written name, because a retry may have moved it away from
    // job.number.
    const long long kept = FrameNumberOf(written.shown_name);
    first_ = first_ < 0 ? kept : std::min(first_, kept);
    last_ = std::max(last_, kept);
  } catch (...) {
    const std::lock_guard lock(mutex_);
    // Only the first failure is kept; Add and Finish rethrow it.
    if (!failure_) failure_ = std::current_exception();
  }
}

}  // namespace kestrin::animation

// SPDX-License-Identifier: GPL-3.0-or-later
// Work that splits into independent runs (rows of a picture, files of a
// sequence) done side by side on the processor's cores.
#pragma once

#include <algorithm>
#include <atomic>
#include <exception>
#include <future>
#include <system_error>
#include <thread>
#include <vector>

namespace kestrin {

// How many runs are worth doing at once. Asked of the system once: the
// asking reads a file.
inline int Cores() {
  static const int cores =
      static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1U, 8U));
  return cores;
}

// Calls each(worker, begin, end) for runs of `run` items that together
// cover [first, last), taken in turn by `workers` workers (0 to workers - 1,
// the first on this thread, the others beside it), so a worker whose runs
// are light takes more of them; returns when all are done (an exception of
// any is raised here, the first worker's first).
template <typename Each>
void InRuns(int first, int last, int run, int workers, Each&& each) {
  run = std::max(run, 1);
  workers = std::clamp(workers, 1, std::max((last - first + run - 1) / run, 1));
  std::atomic<int> next{first};
  const auto work = [&](int worker) {
    for (int begin = next.fetch_add(run); begin < last; begin = next.fetch_add(run)) {
      each(worker, begin, std::min(begin + run, last));
    }
  };
  std::vector<std::future<void>> others;
  others.reserve(static_cast<std::size_t>(workers - 1));
  for (int worker = 1; worker < workers; ++worker) {
    try {
      others.push_back(std::async(std::launch::async, [&work, worker] { work(worker); }));
    } catch (const std::system_error&) {
      break;  // no thread to be had: the workers there are take every run
    }
  }
  std::exception_ptr failure;
  try {
    work(0);
  } catch (...) {
    failure = std::current_exception();
  }
  // Every worker is waited for before anything is raised: they use `each`.
  for (std::future<void>& other : others) {
    try {
      other.get();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace kestrin

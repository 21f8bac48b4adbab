// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <vector>

namespace kestrin {
namespace {

struct RunsCase {
  int first, last, run, workers;
};

// Every item of the span is done exactly once, by a worker in range, in
// runs no longer than asked, whatever the split; an empty span does
// nothing.
TEST(InRuns, DoesEveryItemOnceByAWorkerInRange) {
  const RunsCase cases[] = {{0, 480, 16, 2}, {3, 100, 7, 4}, {0, 5, 16, 8}, {10, 10, 4, 2},
                            {0, 1, 1, 3},    {-4, 4, 3, 2},  {0, 64, 0, 0}};
  for (const RunsCase& c : cases) {
    const int count = c.last - c.first;
    std::vector<std::atomic<int>> done(static_cast<std::size_t>(count > 0 ? count : 0));
    std::atomic<bool> fault{false};
    InRuns(c.first, c.last, c.run, c.workers, [&](int worker, int begin, int end) {
      if (worker < 0 || worker >= std::max(c.workers, 1) || begin >= end ||
          end - begin > std::max(c.run, 1) || begin < c.first || end > c.last) {
        fault = true;
        return;
      }
      for (int i = begin; i < end; ++i) ++done[static_cast<std::size_t>(i - c.first)];
    });
    EXPECT_FALSE(fault) << c.first << ".." << c.last;
    for (std::size_t i = 0; i < done.size(); ++i) {
      EXPECT_EQ(done[i].load(), 1) << "item " << c.first + static_cast<int>(i);
    }
  }
}

// A run that throws: the others still finish before the exception reaches
// the caller (they share what the caller owns), and it does reach it.
TEST(InRuns, RaisesAFailureOnlyAfterEveryWorkerIsDone) {
  for (const int failing : {0, 200}) {
    std::atomic<int> running{0};
    bool raised = false;
    try {
      InRuns(0, 400, 8, 2, [&](int, int begin, int) {
        ++running;
        if (begin == failing) {
          --running;
          throw std::runtime_error("run failed");
        }
        --running;
      });
    } catch (const std::runtime_error&) {
      raised = true;
    }
    EXPECT_TRUE(raised) << failing;
    EXPECT_EQ(running.load(), 0) << "a run was still going when the failure came back";
  }
}

}  // namespace
}  // namespace kestrin

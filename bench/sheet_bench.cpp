// SPDX-License-Identifier: GPL-3.0-or-later
// An exposure-sheet operation over a long run, against the renames alone.
//
// A folder of 999 frames (000.bmp to 998.bmp): holding 000 one frame longer
// moves the other 998 up one number. BM_HoldLongerAtZero times the
// operation as the sheet runs it (the folder listed, the plan made, the
// journal written and flushed, the renames, the journal removed);
// BM_RenameFloor the bare renameat2(RENAME_NOREPLACE) loop doing the same
// renames in the same order. The folder is made anew before every
// iteration, outside the timed region, in TMPDIR (or /tmp), and flushed to
// the disk as an old folder of drawings is.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <linux/fs.h>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "frames/frames.h"
#include "frames/sheet.h"
#include "ratio_reporter.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFrames = 999;

class FrameFolder {
 public:
  FrameFolder()
      : path_((fs::temp_directory_path() / ("kestrin-sheet-bench-" + std::to_string(getpid())))
                  .string()) {}
  ~FrameFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  FrameFolder(const FrameFolder&) = delete;
  FrameFolder& operator=(const FrameFolder&) = delete;
  const std::string& Path() const { return path_; }

  bool Recreate() const {
    std::error_code error;
    fs::remove_all(path_, error);
    if (!fs::create_directory(path_, error)) return false;
    for (int n = 0; n < kFrames; ++n) {
      const int fd = open(PathIn(path_, FrameFileName(n)).c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0 || write(fd, "BM", 2) != 2 || close(fd) != 0) return false;
    }
    // A folder of drawings saved long ago has nothing waiting for the disk;
    // without this, the journal's flush would also write out the 999 new
    // files made just now.
    const int dir = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = dir >= 0 && syncfs(dir) == 0;
    if (dir >= 0) close(dir);
    return synced;
  }

  // Every frame but 000 moved up one: 001 is free and 999 is there.
  bool Held() const {
    return fs::exists(PathIn(path_, "000.bmp")) && !fs::exists(PathIn(path_, "001.bmp")) &&
           fs::exists(PathIn(path_, "999.bmp")) && ListFrames(path_).size() == kFrames;
  }

 private:
  std::string path_;
};

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

template <typename Operation>
void Measure(benchmark::State& state, Operation operation) {
  FrameFolder folder;
  for (auto _ : state) {
    state.PauseTiming();
    if (!folder.Recreate()) {
      state.SkipWithError("cannot make the frame folder");
      break;
    }
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    operation(folder.Path());
    state.SetIterationTime(SecondsSince(start));
    state.PauseTiming();
    if (!folder.Held()) {
      state.SkipWithError("the frames did not move as planned");
      break;
    }
    state.ResumeTiming();
  }
}

void BM_RenameFloor(benchmark::State& state) {
  Measure(state, [](const std::string& folder) {
    for (int n = kFrames - 1; n > 0; --n) {
      syscall(SYS_renameat2, AT_FDCWD, PathIn(folder, FrameFileName(n)).c_str(), AT_FDCWD,
              PathIn(folder, FrameFileName(n + 1)).c_str(), RENAME_NOREPLACE);
    }
  });
}
BENCHMARK(BM_RenameFloor)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HoldLongerAtZero(benchmark::State& state) {
  Measure(state, [](const std::string& folder) {
    RunSheetSteps(folder, PlanSheetAction(ListFrames(folder), SheetAction::kHoldLonger, 0));
  });
}
BENCHMARK(BM_HoldLongerAtZero)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrin

int main(int argc, char** argv) {
  kestrin::bench::RatioReporter reporter;
  reporter.CompareTime("BM_HoldLongerAtZero", "BM_RenameFloor", 1.5);
  return kestrin::bench::RunWithDefaults(
      argc, argv,
      {"--benchmark_repetitions=11", "--benchmark_enable_random_interleaving=true",
       "--benchmark_min_time=0.1"},
      reporter);
}

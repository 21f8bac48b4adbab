// SPDX-License-Identifier: GPL-3.0-or-later
// Inbetweening a long run of frames, against the renames alone.
//
// A folder of 999 frames (000.bmp to 998.bmp) with Begin 000 and Last 499
// makes Execute move 998 files. BM_ExecuteThroughForm times Execute as the
// user starts it (the form model's Button10Click, lists refreshed and all);
// BM_RenameFloor times a bare loop of renameat2(RENAME_NOREPLACE) calls doing
// the same renames in the same order on the same kind of folder, prepared
// the same way (form started, run chosen), the least any implementation has
// to pay. Both report per rename. The folder is made
// anew before every iteration, outside the timed region (and outside the CPU
// time too), in TMPDIR (or /tmp): point TMPDIR at the disk the frames really
// live on to measure that disk; TMPDIR=/dev/shm shows the cost without the
// disk, where the overheads around the renames weigh most.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <linux/fs.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/form.h"
#include "frames/frames.h"
#include "platform/bmp.h"
#include "platform/files.h"
#include "ratio_reporter.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFrames = 999;
constexpr int kBegin = 0;
constexpr int kLast = 499;
// Every frame after Begin moves.
constexpr int kRenames = kFrames - 1 - kBegin;

// A frame folder of its own for this process.
class FrameFolder {
 public:
  FrameFolder()
      : path_((fs::temp_directory_path() / ("kestrin-inbetween-bench-" + std::to_string(getpid())))
                  .string()),
        frame_(EncodeBmp(Raster(1, 1), DefaultBmpLayout())) {}
  ~FrameFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  FrameFolder(const FrameFolder&) = delete;
  FrameFolder& operator=(const FrameFolder&) = delete;

  const std::string& Path() const { return path_; }

  // A fresh folder holding only 000.bmp to 998.bmp. The frames are valid
  // 1 x 1 pictures so that choosing one in Edit2 reads it without an error
  // box, as a real frame would.
  bool Recreate() {
    std::error_code error;
    fs::remove_all(path_, error);
    if (!fs::create_directory(path_, error)) return false;
    for (int n = 0; n < kFrames; ++n) {
      const std::string path = PathIn(path_, FrameFileName(n));
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) return false;
      const bool written =
          write(fd, frame_.data(), frame_.size()) == static_cast<ssize_t>(frame_.size());
      if (close(fd) != 0 || !written) return false;
    }
    return true;
  }

 private:
  std::string path_;
  std::vector<std::uint8_t> frame_;
};

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void ReportPerRename(benchmark::State& state) {
  state.counters["renames_per_s"] =
      benchmark::Counter(kRenames, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["time_per_rename"] = benchmark::Counter(
      kRenames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// What the folder must hold after the run moved: Begin stays, 001 went to
// 002, 498 to 996, 499 to 998 and 998 to 1497; no odd number below 998 is
// left, and nothing was lost.
bool RenamedAsPlanned(const std::vector<std::string>& names) {
  auto has = [&](const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  return names.size() == static_cast<std::size_t>(kFrames) && has("000.bmp") && has("002.bmp") &&
         has("996.bmp") && has("998.bmp") && has("1497.bmp") && !has("001.bmp") &&
         !has("499.bmp") && !has("997.bmp");
}

// The plan's renames written out by hand, highest number first: n >= Last
// moves to n + (Last - Begin), Begin < n < Last to 2n - Begin.
std::vector<std::pair<std::string, std::string>> FloorRenames(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> renames;
  const int d = kLast - kBegin;
  for (int n = kFrames - 1; n > kBegin; --n) {
    const int m = n >= kLast ? n + d : 2 * n - kBegin;
    renames.emplace_back(PathIn(folder, FrameFileName(n)), PathIn(folder, FrameFileName(m)));
  }
  return renames;
}

// The form set up as the user leaves it before pressing Execute: started in
// the folder, on the inbetweening page, Begin 000 and Last 499 chosen
// through Edit2.
struct ReadyForm {
  explicit ReadyForm(const std::string& folder)
      : form(folder, [this](const std::string& message) { errors.push_back(message); }) {
    form.Run([this] { form.FormCreate(); });
  }
  void ChooseRun() {
    form.Run([this] { form.TabSet1.SetTabIndex(2); });
    form.Run([this] { form.Edit2.SetText(FrameFileName(kBegin)); });
    form.Run([this] { form.Button8Click(); });
    form.Run([this] { form.Edit2.SetText(FrameFileName(kLast)); });
    form.Run([this] { form.Button9Click(); });
  }
  void Execute() {
    form.Run([this] { form.Button10Click(); });
  }
  // The run was chosen, moved as planned and no error box came up.
  bool Succeeded() const {
    return errors.empty() && form.Panel5.caption.empty() && form.Panel6.caption.empty() &&
           RenamedAsPlanned(form.FileListBox2.Items());
  }

  std::vector<std::string> errors;
  TForm1 form;
};

void BM_RenameFloor(benchmark::State& state) {
  FrameFolder folder;
  const auto renames = FloorRenames(folder.Path());
  for (auto _ : state) {
    state.PauseTiming();
    if (!folder.Recreate()) {
      state.SkipWithError("cannot make the frame folder");
      break;
    }
    // The same preparation as for Execute, so that both sides start from
    // the same folder, caches and file system journal (the form writes its
    // settings file with an fsync); only the timed work differs.
    ReadyForm ready(folder.Path());
    ready.ChooseRun();
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    bool failed = false;
    for (const auto& [from, to] : renames) {
      failed |= syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                        RENAME_NOREPLACE) != 0;
    }
    state.SetIterationTime(SecondsSince(start));
    state.PauseTiming();
    if (failed || !RenamedAsPlanned(ListFiles(folder.Path(), "*.bmp"))) {
      state.SkipWithError("a rename failed");
      break;
    }
    state.ResumeTiming();
  }
  ReportPerRename(state);
}
BENCHMARK(BM_RenameFloor)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ExecuteThroughForm(benchmark::State& state) {
  FrameFolder folder;
  for (auto _ : state) {
    state.PauseTiming();
    if (!folder.Recreate()) {
      state.SkipWithError("cannot make the frame folder");
      break;
    }
    ReadyForm ready(folder.Path());
    ready.ChooseRun();
    if (ready.form.Panel5.caption != FrameFileName(kBegin) ||
        ready.form.Panel6.caption != FrameFileName(kLast)) {
      state.SkipWithError("Begin and Last were not taken");
      break;
    }
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    ready.Execute();
    state.SetIterationTime(SecondsSince(start));
    state.PauseTiming();
    if (!ready.Succeeded()) {
      state.SkipWithError("Execute did not rename as planned");
      break;
    }
    state.ResumeTiming();
  }
  ReportPerRename(state);
}
BENCHMARK(BM_ExecuteThroughForm)->UseManualTime()->Unit(benchmark::kMillisecond);

// The whole visit as the user makes it, from switching to the page to
// Execute, for a sense of what the choosing adds (two folder reads on the
// tab switch, two frame reads through Edit2).
void BM_TabToExecuteThroughForm(benchmark::State& state) {
  FrameFolder folder;
  for (auto _ : state) {
    state.PauseTiming();
    if (!folder.Recreate()) {
      state.SkipWithError("cannot make the frame folder");
      break;
    }
    ReadyForm ready(folder.Path());
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    ready.ChooseRun();
    ready.Execute();
    state.SetIterationTime(SecondsSince(start));
    state.PauseTiming();
    if (!ready.Succeeded()) {
      state.SkipWithError("Execute did not rename as planned");
      break;
    }
    state.ResumeTiming();
  }
  ReportPerRename(state);
}
BENCHMARK(BM_TabToExecuteThroughForm)->UseManualTime()->Unit(benchmark::kMillisecond);

// Where Execute's time beyond the renames goes: the refresh after it reads
// the folder once per file list, each read a readdir pass plus one stat per
// name. These two time one such read of the renamed folder as the form does
// it, and the readdir pass alone.
void BM_ListFolderAsFormDoes(benchmark::State& state) {
  FrameFolder folder;
  if (!folder.Recreate()) {
    state.SkipWithError("cannot make the frame folder");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(ListFiles(folder.Path(), "*.bmp"));
}
BENCHMARK(BM_ListFolderAsFormDoes)->Unit(benchmark::kMicrosecond);

void BM_ReaddirOnly(benchmark::State& state) {
  FrameFolder folder;
  if (!folder.Recreate()) {
    state.SkipWithError("cannot make the frame folder");
    return;
  }
  for (auto _ : state) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.Path().c_str());
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    closedir(dir);
    benchmark::DoNotOptimize(names);
  }
}
BENCHMARK(BM_ReaddirOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrin

int main(int argc, char** argv) {
  kestrin::bench::RatioReporter reporter;
  reporter.CompareTime("BM_ExecuteThroughForm", "BM_RenameFloor", 1.5);
  // Repetitions interleaved at random, so that a slow spell of the disk
  // falls on both sides alike; the summary takes medians.
  return kestrin::bench::RunWithDefaults(
      argc, argv,
      {"--benchmark_repetitions=11", "--benchmark_enable_random_interleaving=true",
       "--benchmark_min_time=0.1"},
      reporter);
}

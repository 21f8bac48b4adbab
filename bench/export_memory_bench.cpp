// SPDX-License-Identifier: GPL-3.0-or-later
// The memory an export takes, as the peak resident size of a process that
// does nothing else (each export runs in a child of its own).
//
// A folder of 400 frames of 640 x 480, each a stroke more than the one
// before, is exported in each format twice: its first 100 frames and all
// 400. Goal: the peak does not grow with the number of frames, beyond a few
// frames' worth (one 640 x 480 frame is 0.9 MB): the encoders hold a few
// frames at a time, not the whole run. A last case is the frame a few
// bytes of RLE can declare: 8192 x 8192, which must be refused from its
// header, before anything the size of its picture is allocated.
//
// Beside the peaks, the minor page faults each frame past the first 100
// costs (the difference of the two exports over 300 frames): an export that
// takes fresh memory for every frame it reads, decodes or converts faults
// hundreds of times a frame. Goal: under 20.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "export/export_request.h"
#include "frames/frames.h"
#include "platform/bmp.h"
#include "platform/canvas.h"
#include "platform/files.h"
#include "platform/random.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

constexpr int kMostFrames = 400;

// Named once, by the parent: the children share it.
const fs::path& Folder() {
  static const fs::path folder =
      fs::temp_directory_path() / ("kestrin-export-memory-" + std::to_string(getpid()));
  return folder;
}

// Frames drawn one stroke at a time, as an animator adds to a drawing.
void MakeFrames() {
  fs::create_directories(Folder() / "frames");
  Canvas canvas(640, 480);
  canvas.SetPen(0);
  canvas.SetBrush(0);
  canvas.Rectangle(0, 0, 640, 480);
  Random random;
  for (int f = 0; f < kMostFrames; ++f) {
    canvas.SetPen(static_cast<ColorWord>(random(0x1000000)));
    const int x = static_cast<int>(random(600));
    const int y = static_cast<int>(random(440));
    canvas.MoveTo(x, y);
    canvas.LineTo(x + static_cast<int>(random(40)), y + static_cast<int>(random(40)));
    const std::string name = FrameFileName(f);
    WriteFileSafely((Folder() / "frames" / name).string(), name,
                    EncodeBmp(canvas.Picture(), DefaultBmpLayout()));
  }
}

// 64 bytes of RLE8 whose header declares 8192 x 8192.
void MakeHugeFrame() {
  fs::create_directories(Folder() / "huge");
  std::vector<std::uint8_t> b(64, 0);
  const auto put32 = [&b](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, 64);
  put32(10, 58);
  put32(14, 40);
  put32(18, 8192);
  put32(22, 8192);
  b[26] = 1;
  b[28] = 8;
  put32(30, 1);
  put32(34, 6);
  put32(46, 1);
  b[59] = 1;  // end of the picture
  WriteFileSafely((Folder() / "huge" / "000.bmp").string(), "000.bmp", b);
}

struct ChildUsage {
  double peak_mb = -1;  // negative when the work failed
  double minor_faults = 0;
};

// The peak resident size and the minor page faults of a child that runs
// `work`.
ChildUsage UsageInChild(const std::function<bool()>& work) {
  const pid_t child = fork();
  if (child == 0) _exit(work() ? 0 : 1);
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return {};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return {static_cast<double>(usage.ru_maxrss) / 1024.0, static_cast<double>(usage.ru_minflt)};
}

ChildUsage ExportUsage(const std::string& folder, int frames, const std::string& extension,
                       animation::ExportOutcome expected) {
  return UsageInChild([&] {
    animation::FolderExport request;
    request.folder = (Folder() / folder).string();
    request.to = frames - 1;
    request.output = (Folder() / ("out." + extension)).string();
    request.options.replace_existing = true;
    return animation::ExportFolder(request).outcome == expected;
  });
}

void BM_ExportPeak(benchmark::State& state, const std::string& extension) {
  ChildUsage few;
  ChildUsage many;
  for (auto _ : state) {
    few = ExportUsage("frames", 100, extension, animation::ExportOutcome::kWritten);
    many = ExportUsage("frames", kMostFrames, extension, animation::ExportOutcome::kWritten);
    if (few.peak_mb < 0 || many.peak_mb < 0) {
      state.SkipWithError("the export failed");
      return;
    }
  }
  state.counters["peak_MB_100"] = few.peak_mb;
  state.counters["peak_MB_400"] = many.peak_mb;
  state.counters["growth_MB"] = many.peak_mb - few.peak_mb;
  state.counters["faults_per_frame"] =
      (many.minor_faults - few.minor_faults) / static_cast<double>(kMostFrames - 100);
}
BENCHMARK_CAPTURE(BM_ExportPeak, Gif, std::string("gif"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ExportPeak, Webp, std::string("webp"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ExportPeak, Mp4, std::string("mp4"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_HugeFrameRefused(benchmark::State& state) {
  double peak = 0;
  for (auto _ : state) {
    peak = ExportUsage("huge", 1, "mp4", animation::ExportOutcome::kFailed).peak_mb;
    if (peak < 0) {
      state.SkipWithError("the huge frame was not refused");
      return;
    }
  }
  state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_HugeFrameRefused)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kestrin

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  kestrin::MakeFrames();
  kestrin::MakeHugeFrame();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(kestrin::Folder());
  return 0;
}

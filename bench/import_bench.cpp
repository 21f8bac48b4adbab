// SPDX-License-Identifier: GPL-3.0-or-later
// Import of a video as frames against the `ffmpeg` command line.
//
// A 10 s 640 x 480 video at 25 fps (FFmpeg's test pattern, H.264, made once
// by the `ffmpeg` command line) becomes 120 BMP frames at 12 fps:
//   - Kestrin's import (ImportFrames: sampled, fitted, each frame through
//     the safe output, which flushes every frame to disk);
//   - `ffmpeg -i in.mp4 -vf fps=12,scale=640:480 %03d.bmp`.
// Goal: no slower. Each run starts with an empty folder; the peer runs as a
// child process, so the comparison is of wall time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "import/import.h"
#include "ratio_reporter.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path Folder() {
  return fs::temp_directory_path() / ("kestrin-import-bench-" + std::to_string(getpid()));
}
fs::path Video() { return Folder() / "in.mp4"; }
fs::path OutFolder() { return Folder() / "out"; }
std::string Quoted(const fs::path& p) { return " '" + p.string() + "' "; }
bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

bool MakeVideo() {
  fs::create_directories(Folder());
  return Shell(
      "ffmpeg -v error -y -f lavfi -i testsrc=size=640x480:rate=25:duration=10 "
      "-c:v libx264 -preset fast -pix_fmt yuv420p" +
      Quoted(Video()));
}

void Measure(benchmark::State& state, const std::function<bool()>& run) {
  for (auto _ : state) {
    fs::remove_all(OutFolder());
    fs::create_directories(OutFolder());
    const auto start = Clock::now();
    if (!run()) {
      state.SkipWithError("the import failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["frames"] = static_cast<double>(
      std::distance(fs::directory_iterator(OutFolder()), fs::directory_iterator{}));
}

void BM_KestrinImport(benchmark::State& state) {
  Measure(state, [] {
    animation::ImportRequest request;
    request.sources = {Video().string()};
    request.folder = OutFolder().string();
    request.fps = 12;
    return animation::ImportFrames(request).outcome == animation::ImportOutcome::kImported;
  });
}

void BM_FfmpegImport(benchmark::State& state) {
  Measure(state, [] {
    return Shell("ffmpeg -v error -y -i" + Quoted(Video()) + "-vf fps=12,scale=640:480" +
                 Quoted(OutFolder() / "%03d.bmp"));
  });
}

void Register() {
  using Run = void (*)(benchmark::State&);
  for (const auto& [name, run] :
       {std::pair<const char*, Run>{"BM_KestrinImport", BM_KestrinImport},
        std::pair<const char*, Run>{"BM_FfmpegImport", BM_FfmpegImport}}) {
    benchmark::RegisterBenchmark(name, run)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(
        benchmark::kMillisecond);
  }
}

}  // namespace
}  // namespace kestrin

int main(int argc, char** argv) {
  if (!kestrin::MakeVideo()) {
    std::fprintf(stderr, "import_bench: the ffmpeg command line could not make the video\n");
    return 1;
  }
  kestrin::Register();
  kestrin::bench::RatioReporter reporter;
  reporter.CompareTime("BM_KestrinImport", "BM_FfmpegImport", 1.0, false);
  const int status = kestrin::bench::RunWithDefaults(argc, argv, {}, reporter);
  std::filesystem::remove_all(kestrin::Folder());
  return status;
}

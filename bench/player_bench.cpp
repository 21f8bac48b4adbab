// SPDX-License-Identifier: GPL-3.0-or-later
// The player: how long reading 999 frames ahead takes, and how closely the
// frames come on time while playing.
//
// ReadAhead999 times the frame cache from the request to the last of 999
// frames of 640 x 480 (24-bit BMP, the files the program writes) read and
// decoded; its floor reads the same files' bytes and nothing else. Bound:
// 0.5 s.
//
// Playback24fps plays 48 frames at 24 fps for 10 s in the real player
// window (offscreen) and stamps the moment each frame is put up against
// the moment it was due (counted from the start of playing, so a drift
// would grow). Counters: p50/p99/max_error_ms, drift_ms (median error of
// the last two seconds less that of the first two), dropped (frames never
// put up). Goal: p99 <= 2 ms and no drift.
//
// PlayerMemory plays 999 frames at 60 fps in the real player window for
// KESTRIN_PLAYER_SECONDS (default 240) and samples the resident memory
// every 10 s (printed as it goes). Counters: rss_first_pass_mb (after the
// first pass), rss_end_mb, growth_mb (end less first pass). Goal: growth
// within 5 MB.
//
// PlayerMemoryLarge plays 15 frames of 8192 x 8192 whose colours change at
// every pixel (they pack worse than they are, so each is kept as its 192 MB
// picture) for KESTRIN_PLAYER_SECONDS (default 60) at 12 fps. Counters:
// rss_max_mb, rss_end_mb, cache_peak_mb (packed frames kept, at most;
// the budget is 256 MB), shown (frames put up).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "animation/frame_steps.h"
#include "gui/player_window.h"
#include "platform/bmp.h"
#include "playback/frame_cache.h"
#include "ratio_reporter.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A folder of `count` frames, made once per run.
std::string FramesFolder(int count) {
  const fs::path dir =
      fs::temp_directory_path() /
      ("kestrin-player-bench-" + std::to_string(count) + "-" + std::to_string(getpid()));
  if (fs::exists(dir)) return dir.string();
  fs::create_directories(dir);
  for (int i = 0; i < count; ++i) {
    Raster frame(640, 480);
    for (int y = 200; y < 280; ++y) frame.FillSpan(y, i % 560, i % 560 + 80, 0x00FFFF);
    const auto bytes = EncodeBmp(frame, DefaultBmpLayout());
    std::ofstream(dir / (std::to_string(1000 + i).substr(1) + ".bmp"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  return dir.string();
}

void BM_ReadAhead999(benchmark::State& state) {
  const std::string dir = FramesFolder(999);
  const auto frames = ListFrames(dir);
  for (auto _ : state) {
    animation::FrameCache cache(dir);
    cache.Want(frames);
    cache.WaitUntilIdle();
    benchmark::DoNotOptimize(cache.ReadyCount());
  }
}

void BM_ReadBytes999(benchmark::State& state) {
  const std::string dir = FramesFolder(999);
  const auto frames = ListFrames(dir);
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    long long total = 0;
    for (const auto& frame : frames) {
      const int fd = open((dir + "/" + frame.name).c_str(), O_RDONLY);
      for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;) total += n;
      close(fd);
    }
    benchmark::DoNotOptimize(total);
  }
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(p * values.size()))];
}

void BM_Playback24fps(benchmark::State& state) {
  constexpr int kFrames = 48;
  constexpr int kFps = 24;
  constexpr int kSeconds = 10;
  const QString dir = QString::fromStdString(FramesFolder(kFrames));
  for (auto _ : state) {
    gui::PlayerWindow player(dir, nullptr);
    player.show();
    player.WaitForFrames();
    player.findChild<QObject*>("fps")->setProperty("value", kFps);
    std::vector<std::pair<long long, Clock::time_point>> shown;  // period, when
    long long period = 0;
    int last_index = 0;
    player.on_shown = [&](int index) {
      period += (index - last_index + kFrames) % kFrames;
      last_index = index;
      shown.emplace_back(period, Clock::now());
    };
    const Clock::time_point start = Clock::now();
    player.TogglePlay();
    QTimer::singleShot(kSeconds * 1000, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    std::vector<double> errors;
    std::vector<double> early;
    std::vector<double> late;
    for (const auto& [n, when] : shown) {
      const auto due = start + std::chrono::nanoseconds(n * 1'000'000'000LL / kFps);
      const double ms = std::chrono::duration<double, std::milli>(when - due).count();
      errors.push_back(ms);
      const double at = std::chrono::duration<double>(when - start).count();
      if (at < 2) early.push_back(ms);
      if (at > kSeconds - 2) late.push_back(ms);
    }
    state.counters["p50_error_ms"] = Percentile(errors, 0.5);
    state.counters["p99_error_ms"] = Percentile(errors, 0.99);
    state.counters["max_error_ms"] = Percentile(errors, 1.0);
    state.counters["drift_ms"] = Percentile(late, 0.5) - Percentile(early, 0.5);
    state.counters["dropped"] =
        static_cast<double>(period + 1 - static_cast<long long>(shown.size()));
  }
}

double ResidentMb() {
  std::ifstream statm("/proc/self/statm");
  long long pages = 0;
  long long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

void BM_PlayerMemory(benchmark::State& state) {
  constexpr int kFrames = 999;
  constexpr int kFps = 60;
  const char* seconds_text = std::getenv("KESTRIN_PLAYER_SECONDS");
  const int seconds = seconds_text ? std::atoi(seconds_text) : 240;
  const QString dir = QString::fromStdString(FramesFolder(kFrames));
  for (auto _ : state) {
    gui::PlayerWindow player(dir, nullptr);
    player.show();
    player.WaitForFrames();
    player.findChild<QObject*>("fps")->setProperty("value", kFps);
    const Clock::time_point start = Clock::now();
    std::vector<std::pair<double, double>> samples;  // seconds, MB
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
      const double at = std::chrono::duration<double>(Clock::now() - start).count();
      samples.emplace_back(at, ResidentMb());
      std::fprintf(stderr, "%6.0f s  %8.1f MB\n", at, samples.back().second);
      if (at >= seconds) QCoreApplication::quit();
    });
    sampler.start(10'000);
    player.TogglePlay();
    QCoreApplication::exec();
    // The first pass of 999 frames at 60 fps ends after 16.7 s.
    double first = 0;
    for (const auto& [at, mb] : samples) {
      if (at >= 20 && first == 0) first = mb;
    }
    state.counters["rss_first_pass_mb"] = first;
    state.counters["rss_end_mb"] = samples.empty() ? 0 : samples.back().second;
    state.counters["growth_mb"] = samples.empty() ? 0 : samples.back().second - first;
  }
}

// A folder of 15 frames of 8192 x 8192 in alternating colours, made once.
std::string LargeFramesFolder() {
  const fs::path dir =
      fs::temp_directory_path() / ("kestrin-player-bench-large-" + std::to_string(getpid()));
  if (fs::exists(dir)) return dir.string();
  fs::create_directories(dir);
  {
    Raster frame(8192, 8192);
    for (int y = 0; y < frame.Height(); ++y) {
      for (int x = 0; x < frame.Width(); ++x)
        frame.SetPixel(x, y, (x + y) % 2 ? 0xFF00FF : 0x00FF00);
    }
    const auto bytes = EncodeBmp(frame, DefaultBmpLayout());
    std::ofstream(dir / "000.bmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  for (int i = 1; i < 15; ++i) {
    fs::copy_file(dir / "000.bmp", dir / (std::to_string(1000 + i).substr(1) + ".bmp"));
  }
  return dir.string();
}

void BM_PlayerMemoryLarge(benchmark::State& state) {
  const char* seconds_text = std::getenv("KESTRIN_PLAYER_SECONDS");
  const int seconds = seconds_text ? std::atoi(seconds_text) : 60;
  const QString dir = QString::fromStdString(LargeFramesFolder());
  for (auto _ : state) {
    gui::PlayerWindow player(dir, nullptr);
    player.show();
    player.findChild<QObject*>("fps")->setProperty("value", 12);
    const Clock::time_point start = Clock::now();
    double max_mb = 0;
    int shown = 0;
    player.on_shown = [&shown](int) { ++shown; };
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
      const double at = std::chrono::duration<double>(Clock::now() - start).count();
      const double mb = ResidentMb();
      max_mb = std::max(max_mb, mb);
      std::fprintf(stderr, "%6.0f s  %8.1f MB  %d shown\n", at, mb, shown);
      if (at >= seconds) QCoreApplication::quit();
    });
    sampler.start(1'000);
    player.TogglePlay();
    QCoreApplication::exec();
    state.counters["rss_max_mb"] = max_mb;
    state.counters["rss_end_mb"] = ResidentMb();
    state.counters["cache_peak_mb"] =
        static_cast<double>(player.Model().Cache().PeakResidentBytes()) / (1 << 20);
    state.counters["shown"] = shown;
  }
}

BENCHMARK(BM_ReadAhead999)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_ReadBytes999)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_Playback24fps)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PlayerMemory)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PlayerMemoryLarge)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace kestrin

int main(int argc, char** argv) {
  // The allocator tuned as the program's main() tunes it.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  kestrin::bench::RatioReporter reporter;
  reporter.CompareTime("BM_ReadAhead999", "BM_ReadBytes999", 0);
  reporter.Bound("BM_ReadAhead999", 0.5);
  return kestrin::bench::RunWithDefaults(argc, argv, {}, reporter);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// A long sound's cost, with a 59-minute stereo Opus file (a tone under
// noise, made once with FFmpeg's command line in TMPDIR or /tmp):
//   - BM_CommandLineSound: `kestrin --export` of 48 frames at 640 x 480 to
//     an MP4 with the file as --audio; peak_rss_MiB is the process's peak
//     resident memory, floor_MiB the same export without a sound, and
//     sound_MiB their difference, the sound's own share (goal: within the
//     README's budget for a sound of any length).
//   - BM_WindowLoad: the drawing window, the exposure sheet, the Sound
//     window and the player opened on a folder whose settings name the
//     file (bench/sound_load/sound_window_probe.cpp): gap_ms is the longest
//     time the event loop stood still (goal: no freeze, a few tens of ms),
//     loaded_ms when the player and the sheet had the sound, peak_rss_MiB;
//     floor_gap_ms and floor_MiB are the same windows on the folder without
//     a sound.
//   - BM_WindowCloseWhileLoading: the same windows closed 1 s after the
//     start; exit_ms is how long the process took to end after that.
// Every run is a process of its own, so each peak is its own.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/bmp.h"

extern char** environ;

namespace kestrin {
namespace {

namespace fs = std::filesystem;

long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct Run {
  bool ok = false;
  double peak_rss_mib = 0;
  long long ended_ns = 0;
  std::map<std::string, long long> said;  // the probe's "<word> <number>" lines
};

// Runs a program to its end with stdout read, stderr dropped.
Run RunProgram(std::vector<std::string> args) {
  Run run;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen"};
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string(*e).rfind("QT_QPA_PLATFORM=", 0) != 0) env.emplace_back(*e);
  }
  std::vector<char*> argv;
  std::vector<char*> envp;
  for (std::string& a : args) argv.push_back(a.data());
  for (std::string& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int spawned =
      posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[512];
  ssize_t n = 0;
  while (spawned == 0 &&
         ((n = read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))) {
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  if (spawned != 0) return run;
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  run.ended_ns = MonotonicNs();
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.peak_rss_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
  std::istringstream lines(text);
  std::string word;
  long long value = 0;
  while (lines >> word >> value) run.said[word] = value;
  return run;
}

const fs::path& Work() {
  static const fs::path dir = [] {
    const fs::path d = fs::temp_directory_path() / "kestrin-sound-memory-bench";
    fs::create_directories(d / "frames");
    return d;
  }();
  return dir;
}

// The 59-minute file, made once and kept for later runs.
std::string LongOpus() {
  const fs::path file = Work() / "long-59min.opus";
  if (fs::exists(file)) return file.string();
  const std::string made = (Work() / "making.opus").string();
  const std::string command =
      "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=f=440:d=3540:r=48000 -f lavfi -i "
      "anoisesrc=d=3540:a=0.05:r=48000 -filter_complex "
      "'[0][1]amix=inputs=2,aformat=channel_layouts=stereo' -c:a libopus -b:a 64k '" +
      made + "'";
  if (std::system(command.c_str()) != 0) return "";
  fs::rename(made, file);
  return file.string();
}

// 48 frames of 640 x 480 and the settings naming the sound.
std::string Folder(const std::string& sound) {
  const fs::path frames = Work() / "frames";
  for (int i = 1; i <= 48; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d.bmp", i);
    if (fs::exists(frames / name)) continue;
    Raster frame(640, 480);
    for (int y = 200; y < 280; ++y) frame.FillSpan(y, i * 10, i * 10 + 80, 0x00FFFF);
    const auto bytes = EncodeBmp(frame, DefaultBmpLayout());
    std::ofstream(frames / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  std::ofstream(frames / "Kestrin-animation.ini") << "fps=24\nsound=" << sound << "\n";
  return frames.string();
}

void BM_CommandLineSound(benchmark::State& state) {
  const std::string sound = LongOpus();
  if (sound.empty()) return state.SkipWithError("no ffmpeg to make the sound file");
  const std::string frames = Folder("");
  const std::string out = (Work() / "out.mp4").string();
  Run with;
  Run without;
  for (auto _ : state) {
    with = RunProgram({KESTRIN_PROGRAM, "--export", out, "--force", "--audio", sound, frames});
    without = RunProgram({KESTRIN_PROGRAM, "--export", out, "--force", frames});
    if (!with.ok || !without.ok) return state.SkipWithError("the export failed");
  }
  state.counters["peak_rss_MiB"] = with.peak_rss_mib;
  state.counters["floor_MiB"] = without.peak_rss_mib;
  state.counters["sound_MiB"] = with.peak_rss_mib - without.peak_rss_mib;
}
BENCHMARK(BM_CommandLineSound)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_WindowLoad(benchmark::State& state) {
  const std::string sound = LongOpus();
  if (sound.empty()) return state.SkipWithError("no ffmpeg to make the sound file");
  const std::string frames = Folder(sound);
  Run run;
  Run floor;
  for (auto _ : state) {
    run = RunProgram({SOUND_WINDOW_PROBE, frames});
    Folder("");
    floor = RunProgram({SOUND_WINDOW_PROBE, frames, "floor"});
    Folder(sound);
    if (!run.ok || run.said.count("loaded") == 0 || !floor.ok) {
      return state.SkipWithError("the probe failed");
    }
  }
  state.counters["floor_gap_ms"] = static_cast<double>(floor.said["gap"]);
  state.counters["floor_MiB"] = floor.peak_rss_mib;
  state.counters["gap_ms"] = static_cast<double>(run.said["gap"]);
  state.counters["loaded_ms"] = static_cast<double>(run.said["loaded"]);
  state.counters["peak_rss_MiB"] = run.peak_rss_mib;
}
BENCHMARK(BM_WindowLoad)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_WindowCloseWhileLoading(benchmark::State& state) {
  const std::string sound = LongOpus();
  if (sound.empty()) return state.SkipWithError("no ffmpeg to make the sound file");
  const std::string frames = Folder(sound);
  Run run;
  for (auto _ : state) {
    run = RunProgram({SOUND_WINDOW_PROBE, frames, "close"});
    if (!run.ok || run.said.count("closed") == 0) return state.SkipWithError("the probe failed");
  }
  state.counters["exit_ms"] = static_cast<double>(run.ended_ns - run.said["closed"]) / 1e6;
  state.counters["gap_ms"] = static_cast<double>(run.said["gap"]);
  state.counters["peak_rss_MiB"] = run.peak_rss_mib;
}
BENCHMARK(BM_WindowCloseWhileLoading)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace kestrin

BENCHMARK_MAIN();

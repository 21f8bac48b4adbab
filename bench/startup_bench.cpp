// SPDX-License-Identifier: GPL-3.0-or-later
// How long the program takes from process start to its first shown window,
// and how much memory it peaks at on the way, against a bare Qt Widgets
// program opening one empty main window the same way (the floor).
//
// Each iteration spawns one probe (bench/startup/) in a fresh empty folder
// and times it from just before posix_spawn to the "shown" stamp the probe
// prints on CLOCK_MONOTONIC (see first_expose.h for what "shown" means).
// The peak resident memory is the child's own ru_maxrss from wait4. Both
// programs run on Qt's offscreen platform, and again on an X server when
// Xvfb can be started (one server for the whole run, so its own start is
// not counted). The repetitions of all benchmarks are interleaved at random
// and the summary compares medians.
//
// Counters: peak_rss_MiB; probe_cpu_ms, the probe's user and system time
// (steadier than the wall clock on a busy machine); and when each step of
// the start was reached, in ms after the spawn: app_ms (QApplication made),
// then look_ms (ApplyLook done) and program_ms (window built, start-up run,
// show() called) for the program, window_ms (show() called) for the bare
// window. Time is the "shown" stamp.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ratio_reporter.h"

extern char** environ;

namespace kestrin {
namespace {

namespace fs = std::filesystem;

long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Where a probe shows its window.
struct Platform {
  std::string name;     // offscreen, xcb
  std::string display;  // the X display for xcb
};

struct Probe {
  std::string name;  // Kestrin, BareQt
  std::string path;
};

struct StartRun {
  std::string error;  // empty when the window was shown
  double shown_seconds = 0;
  double peak_rss_mib = 0;
  // The probe's own CPU time, user and system, all threads: the work of the
  // start apart from waiting for a core on a busy machine.
  double cpu_ms = 0;
  // Seconds from the spawn to each step the probe marked on its way.
  std::map<std::string, double> steps;
};

// The caller's environment with the platform's settings in place.
std::vector<std::string> ProbeEnvironment(const Platform& platform) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("QT_QPA_PLATFORM=", 0) == 0 || entry.rfind("DISPLAY=", 0) == 0) continue;
    env.push_back(entry);
  }
  env.push_back("QT_QPA_PLATFORM=" + platform.name);
  if (!platform.display.empty()) env.push_back("DISPLAY=" + platform.display);
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

StartRun StartOnce(const Probe& probe, const Platform& platform) {
  StartRun run;
  std::string folder = (fs::temp_directory_path() / "kestrin-start-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) {
    run.error = "cannot make a folder";
    return run;
  }
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    fs::remove_all(folder);
    run.error = "cannot make a pipe";
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // Qt's warnings (no XDG_RUNTIME_DIR and the like) are no part of a start.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<std::string> args = {probe.path};
  std::vector<std::string> env = ProbeEnvironment(platform);
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(env);

  pid_t pid = -1;
  const long long spawned = MonotonicNs();
  const int spawn_error =
      posix_spawn(&pid, probe.path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  if (spawn_error == 0) {
    char buffer[512];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) != 0) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
  }
  close(out[0]);
  if (spawn_error != 0) {
    fs::remove_all(folder);
    run.error = "cannot start " + probe.path + ": " + std::strerror(spawn_error);
    return run;
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);

  std::istringstream lines(text);
  std::string step;
  long long stamp = 0;
  while (lines >> step >> stamp) {
    run.steps[step] = static_cast<double>(stamp - spawned) * 1e-9;
  }
  // ru_maxrss is in KiB on Linux.
  run.peak_rss_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.cpu_ms = (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-3);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || run.steps.count("shown") == 0) {
    run.error = probe.name + " on " + platform.name + " did not show its window";
    return run;
  }
  run.shown_seconds = run.steps["shown"];
  run.steps.erase("shown");
  return run;
}

void TimeStart(benchmark::State& state, const Probe& probe, const Platform& platform) {
  double rss = 0;
  double cpu_ms = 0;
  std::map<std::string, double> steps;
  for (auto _ : state) {
    const StartRun run = StartOnce(probe, platform);
    if (!run.error.empty()) {
      state.SkipWithError(run.error.c_str());
      break;
    }
    state.SetIterationTime(run.shown_seconds);
    rss += run.peak_rss_mib;
    cpu_ms += run.cpu_ms;
    for (const auto& [step, seconds] : run.steps) steps[step] += seconds * 1e3;
  }
  state.counters["peak_rss_MiB"] = benchmark::Counter(rss, benchmark::Counter::kAvgIterations);
  state.counters["probe_cpu_ms"] = benchmark::Counter(cpu_ms, benchmark::Counter::kAvgIterations);
  // When each step of the start was reached, in ms after the spawn.
  for (const auto& [step, ms] : steps) {
    state.counters[step + "_ms"] = benchmark::Counter(ms, benchmark::Counter::kAvgIterations);
  }
}

// An X server of our own for the xcb figures: Xvfb picks a free display
// and writes its number to the pipe given by -displayfd.
class XServer {
 public:
  ~XServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // The display, or empty when no server could be started.
  std::string Start() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"Xvfb", "-displayfd",   "3",         "-screen",
                                     "0",    "1280x1024x24", "-nolisten", "tcp"};
    std::vector<char*> argv = Pointers(args);
    const int error = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    if (error == 0) {
      pollfd ready{fds[0], POLLIN, 0};
      char c;
      while (poll(&ready, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    } else {
      pid_ = -1;
    }
    close(fds[0]);
    return number.empty() ? "" : ":" + number;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace
}  // namespace kestrin

int main(int argc, char** argv) {
  using kestrin::Platform;
  using kestrin::Probe;
  const std::vector<Probe> probes = {{"Kestrin", KESTRIN_START_PROBE},
                                     {"BareQt", BARE_START_PROBE}};
  std::vector<Platform> platforms = {{"offscreen", ""}};
  kestrin::XServer x_server;
  const std::string display = x_server.Start();
  if (display.empty()) {
    std::printf("Xvfb could not be started: offscreen figures only\n");
  } else {
    platforms.push_back({"xcb", display});
  }

  kestrin::bench::RatioReporter reporter;
  for (const Platform& platform : platforms) {
    // One unmeasured start of each: the first start after a build reads the
    // programs and fonts from disk, which no later start does.
    bool works = true;
    for (const Probe& probe : probes) {
      const kestrin::StartRun warm = kestrin::StartOnce(probe, platform);
      if (!warm.error.empty()) {
        std::printf("%s: no %s figures\n", warm.error.c_str(), platform.name.c_str());
        works = false;
      }
    }
    if (!works) continue;
    for (const Probe& probe : probes) {
      benchmark::RegisterBenchmark(("BM_Start" + probe.name + "/" + platform.name).c_str(),
                                   kestrin::TimeStart, probe, platform)
          ->UseManualTime()
          ->Iterations(1)
          ->Repetitions(21)
          ->Unit(benchmark::kMillisecond);
    }
    const std::string kestrin = "BM_StartKestrin/" + platform.name;
    const std::string bare = "BM_StartBareQt/" + platform.name;
    reporter.CompareTime(kestrin, bare, 1.3, /*with_cpu=*/false);
    reporter.CompareCounter(kestrin, bare, "peak_rss_MiB", 1.3);
    reporter.CompareCounter(kestrin, bare, "probe_cpu_ms", 0);
  }
  return kestrin::bench::RunWithDefaults(argc, argv,
                                         {"--benchmark_enable_random_interleaving=true"}, reporter);
}

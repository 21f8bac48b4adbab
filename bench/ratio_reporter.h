// SPDX-License-Identifier: GPL-3.0-or-later
// The console table of Google Benchmark plus a closing summary that sets
// each measured benchmark against its floor (a bare loop doing the least the
// same work needs) measured in the same run: the median over repetitions of
// each side and their ratio against the goal. A ratio is only meaningful
// when both sides ran on the same machine at the same time, which is why
// the floors live in the same programs.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace kestrin::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter()
      : benchmark::ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  // Compares the time per iteration of `subject` with that of `floor` (both
  // function names as registered); `goal` is the largest ratio accepted, 0
  // for a comparison shown without a verdict.
  // The process CPU times are shown beside unless `with_cpu` is false (when
  // the work runs in other processes).
  void CompareTime(std::string subject, std::string floor, double goal, bool with_cpu = true) {
    comparisons_.push_back({std::move(subject), std::move(floor), "", goal, with_cpu});
  }
  // The same for a counter both benchmarks report.
  void CompareCounter(std::string subject, std::string floor, std::string counter, double goal) {
    comparisons_.push_back({std::move(subject), std::move(floor), std::move(counter), goal, false});
  }
  // The difference of a counter both report (a quality in dB, say), which
  // must lie within `tolerance` either way.
  void CompareDifference(std::string subject, std::string floor, std::string counter,
                         double tolerance) {
    differences_.push_back({std::move(subject), std::move(floor), std::move(counter), tolerance});
  }
  // States an absolute bound on the median time per iteration, in seconds.
  void Bound(std::string subject, double seconds) {
    bounds_.push_back({std::move(subject), seconds});
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
      Samples& samples = samples_[run.run_name.function_name];
      // With manual timing the accumulated real time is the manual time.
      samples.seconds.push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
      samples.cpu_seconds.push_back(run.cpu_accumulated_time / static_cast<double>(run.iterations));
      for (const auto& [name, counter] : run.counters)
        samples.counters[name].push_back(counter.value);
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    if (comparisons_.empty() && bounds_.empty() && differences_.empty()) return;
    std::printf("\nSummary (medians over repetitions):\n");
    for (const Comparison& c : comparisons_) {
      const double subject = Median(c.subject, c.counter);
      const double floor = Median(c.floor, c.counter);
      if (subject < 0 || floor <= 0) {
        std::printf("  %s vs %s: not measured\n", c.subject.c_str(), c.floor.c_str());
        continue;
      }
      const double ratio = subject / floor;
      const std::string what = c.counter.empty() ? "time" : c.counter;
      std::printf("  %-36s %s %s vs floor %s %s: %.2fx", c.subject.c_str(), what.c_str(),
                  Shown(subject, c.counter).c_str(), c.floor.c_str(),
                  Shown(floor, c.counter).c_str(), ratio);
      if (c.goal > 0) {
        std::printf(" (goal <= %.2fx) %s", c.goal, ratio <= c.goal ? "MET" : "MISSED");
      }
      // On a busy machine the wall clock also counts waiting for a core;
      // the process CPU time (all threads) shows the work alone.
      const double subject_cpu = Median(c.subject, kCpu);
      const double floor_cpu = Median(c.floor, kCpu);
      if (c.with_cpu && subject_cpu > 0 && floor_cpu > 0) {
        std::printf("; cpu %s vs %s: %.2fx", Shown(subject_cpu, "").c_str(),
                    Shown(floor_cpu, "").c_str(), subject_cpu / floor_cpu);
      }
      std::printf("\n");
    }
    for (const Difference& d : differences_) {
      const double subject = Median(d.subject, d.counter);
      const double floor = Median(d.floor, d.counter);
      if (subject < 0 || floor < 0) continue;
      std::printf("  %-36s %s %.2f vs %s %.2f: %+.2f (within %.2f) %s\n", d.subject.c_str(),
                  d.counter.c_str(), subject, d.floor.c_str(), floor, subject - floor, d.tolerance,
                  std::abs(subject - floor) <= d.tolerance ? "MET" : "MISSED");
    }
    for (const auto& [subject, seconds] : bounds_) {
      const double median = Median(subject, "");
      if (median < 0) continue;
      std::printf("  %-36s time %s (cpu %s): bound %s %s\n", subject.c_str(),
                  Shown(median, "").c_str(), Shown(Median(subject, kCpu), "").c_str(),
                  Shown(seconds, "").c_str(), median <= seconds ? "MET" : "MISSED");
    }
    std::fflush(stdout);
  }

 private:
  // Asks Median for the CPU time instead of a counter.
  static constexpr const char* kCpu = "\x01cpu";

  struct Comparison {
    std::string subject, floor, counter;
    double goal;
    bool with_cpu;
  };
  struct Difference {
    std::string subject, floor, counter;
    double tolerance;
  };
  struct Samples {
    std::vector<double> seconds;
    std::vector<double> cpu_seconds;
    std::map<std::string, std::vector<double>> counters;
  };

  // The median of one benchmark's time (empty counter) or counter; -1 when
  // it did not run.
  double Median(const std::string& name, const std::string& counter) const {
    const auto it = samples_.find(name);
    if (it == samples_.end()) return -1;
    std::vector<double> values;
    if (counter.empty()) {
      values = it->second.seconds;
    } else if (counter == kCpu) {
      values = it->second.cpu_seconds;
    } else {
      const auto c = it->second.counters.find(counter);
      if (c == it->second.counters.end()) return -1;
      values = c->second;
    }
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  }

  static std::string Shown(double value, const std::string& counter) {
    char text[64];
    if (!counter.empty()) {
      std::snprintf(text, sizeof text, "%.4g", value);
    } else if (value >= 1e-3) {
      std::snprintf(text, sizeof text, "%.3f ms", value * 1e3);
    } else {
      std::snprintf(text, sizeof text, "%.2f us", value * 1e6);
    }
    return text;
  }

  std::vector<Comparison> comparisons_;
  std::vector<Difference> differences_;
  std::vector<std::pair<std::string, double>> bounds_;
  std::map<std::string, Samples> samples_;
};

// Runs the registered benchmarks with `defaults` as flags the command line
// may override (later flags win), printing through `reporter`.
inline int RunWithDefaults(int argc, char** argv, std::vector<std::string> defaults,
                           RatioReporter& reporter) {
  std::vector<char*> args;
  args.push_back(argv[0]);
  for (std::string& flag : defaults) args.push_back(flag.data());
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace kestrin::bench

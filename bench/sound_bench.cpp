// SPDX-License-Identifier: GPL-3.0-or-later
// The sound track's two goals:
//   - Opening a 5-minute track, which reads it through once and makes its
//     waveform on the way (one slice a frame at 24 fps), takes at most 1 s:
//     a 44.1 kHz stereo WAV (the common recording; resampled to 48 kHz on
//     the way), decoded by FFmpeg's libraries.
//   - In the player the frame shown stays on the sound: 60 s at 24 fps with
//     a simulated audio output feeding on the sound feed and reporting its
//     played time in 10 ms periods, as an audio sink does, its hardware
//     running 2 % slow, on time or 2 % fast against the steady clock; the
//     real schedule on the sound's clock, the frame put up 0-4 ms after it is
//     due. Counters: the median and 99th percentile of |sound heard - frame
//     shown's time| (goal: both within one frame time, 41.7 ms) and the
//     drift, the mean offset of the last 10 s less that of the first 10 s
//     (goal: none). "steady_*" is the same run on the steady clock alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "animation/sound.h"
#include "playback/schedule.h"
#include "playback/sound_sync.h"

namespace kestrin::animation {
namespace {

namespace fs = std::filesystem;
using std::chrono::microseconds;

// A 5-minute 44.1 kHz stereo WAV of a tone under noise, written once.
const std::string& LongTrack() {
  static const std::string path = [] {
    const fs::path file =
        fs::temp_directory_path() / ("kestrin-sound-bench-" + std::to_string(getpid()) + ".wav");
    constexpr int kRate = 44100;
    constexpr long long kFrames = 5LL * 60 * kRate;
    std::ofstream out(file, std::ios::binary);
    const auto put = [&out](std::uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) out.put(static_cast<char>(v >> (8 * i)));
    };
    const auto data = static_cast<std::uint32_t>(kFrames * 4);
    out.write("RIFF", 4);
    put(36 + data, 4);
    out.write("WAVEfmt ", 8);
    put(16, 4), put(1, 2), put(2, 2), put(kRate, 4), put(kRate * 4, 4), put(4, 2), put(16, 2);
    out.write("data", 4);
    put(data, 4);
    std::minstd_rand noise(7);
    for (long long i = 0; i < kFrames; ++i) {
      const double v = 0.3 * std::sin(i * 0.0627) + 0.05 * (noise() % 2001 - 1000) / 1000.0;
      const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 32767));
      put(s, 2), put(s, 2);
    }
    return file.string();
  }();
  return path;
}

void BM_LoadAndWaveformFiveMinutes(benchmark::State& state) {
  const std::string& path = LongTrack();
  for (auto _ : state) {
    const OpenedSound opened = OpenSound(path, path, 24);
    benchmark::DoNotOptimize(opened.waveform.data());
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_LoadAndWaveformFiveMinutes)->Unit(benchmark::kMillisecond)->Iterations(3);

struct SyncFigures {
  double median_ms = 0;
  double p99_ms = 0;
  double drift_ms = 0;
};

// One minute of playing; `speed` is the output's hardware clock against
// the steady clock.
SyncFigures PlayOneMinute(double speed, bool follow_sound) {
  constexpr int kFps = 24;
  constexpr int kPeriodSamples = kSoundRate / 100;  // the sink pulls 10 ms at a time
  const TimePoint t0{};
  auto sound = std::make_shared<Sound>(
      2, std::vector<std::int16_t>(static_cast<std::size_t>(70 * kSoundRate * 2)));
  const SoundPlacement placement{
      .first_number = 0, .length = 65 * kFps, .fps = kFps, .loop = false, .offset = 0};
  SoundFeed feed;
  feed.Start(sound, placement, 0);
  SoundClock clock;
  PlaybackSchedule schedule(kFps);
  schedule.SetLength(static_cast<int>(placement.length), t0);
  schedule.Play(t0);
  if (follow_sound) clock.Follow(t0);
  std::vector<std::int16_t> period(kPeriodSamples * 2);
  std::minstd_rand jitter(3);
  std::vector<double> offsets;
  std::vector<double> signed_offsets;
  int shown = -1;
  for (long long us = 0; us <= 60'000'000; us += 250) {
    const auto steady = t0 + microseconds(us);
    const double heard = us * 1e-6 * speed;
    // The sink keeps one period ahead of what is heard.
    while (static_cast<double>(feed.Handed()) / kSoundRate < heard + 0.01) {
      feed.Fill(period.data(), kPeriodSamples, 2);
    }
    // It reports what its hardware has played at each period's end (a
    // sink's processed time less what it still holds).
    const auto played = microseconds(static_cast<long long>(heard * 100) * 10'000);
    const TimePoint now = follow_sound ? clock.Now(steady, played) : steady;
    const int due = schedule.FrameAt(now);
    if (due == shown) continue;
    // The frame goes up a little after it is due (the timer, the paint).
    us += static_cast<long long>(jitter() % 4000);
    shown = due;
    const double offset = (us * 1e-6 * speed - double(due) / kFps) * 1000;
    signed_offsets.push_back(offset);
    offsets.push_back(std::fabs(offset));
  }
  SyncFigures figures;
  const std::size_t tenth = signed_offsets.size() / 6;  // 10 s of 60
  double first = 0;
  double last = 0;
  for (std::size_t i = 0; i < tenth; ++i) {
    first += signed_offsets[i];
    last += signed_offsets[signed_offsets.size() - 1 - i];
  }
  figures.drift_ms = (last - first) / static_cast<double>(tenth);
  std::sort(offsets.begin(), offsets.end());
  figures.median_ms = offsets[offsets.size() / 2];
  figures.p99_ms = offsets[offsets.size() * 99 / 100];
  return figures;
}

void BM_SyncOneMinute(benchmark::State& state) {
  const double speed = static_cast<double>(state.range(0)) / 1000.0;
  SyncFigures sound;
  SyncFigures steady;
  for (auto _ : state) {
    sound = PlayOneMinute(speed, true);
    steady = PlayOneMinute(speed, false);
  }
  state.counters["median_ms"] = sound.median_ms;
  state.counters["p99_ms"] = sound.p99_ms;
  state.counters["drift_ms"] = sound.drift_ms;
  state.counters["steady_p99_ms"] = steady.p99_ms;
  state.counters["steady_drift_ms"] = steady.drift_ms;
}
BENCHMARK(BM_SyncOneMinute)->Arg(980)->Arg(1000)->Arg(1020)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrin::animation

BENCHMARK_MAIN();

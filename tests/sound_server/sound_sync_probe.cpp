// SPDX-License-Identifier: GPL-3.0-or-later
// The player heard through a real sound server: the real player window
// (offscreen) plays a folder of frames at 24 fps with a click track whose
// clicks start exactly at every 12th frame time, on the default output of
// the PulseAudio server it finds (sync_test.sh starts a private one with a
// null sink). `parec` records the sink's monitor meanwhile. Each click's
// onset in the recording is set against the moment the player put up the
// frame the click belongs to: offset = picture - sound, both on
// CLOCK_MONOTONIC. The recording's place on that clock is found from when
// its pieces arrive: no sample arrives before it is played, so the
// earliest arrival, less the samples before it, is the recording's start
// (to within the monitor's fragment, a few ms).
//
// Usage: sound_sync_probe SECONDS FOLDER. Prints the figures; exit status 0
// when the 99th percentile of |offset| and the drift are within one frame
// time and nearly every click was heard, 1 otherwise, 77 when no sound
// output can be opened.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "animation/animation_settings.h"
#include "animation/sound.h"
#include "frames/frames.h"
#include "gui/player_window.h"
#include "gui/sound_output.h"
#include "platform/bmp.h"
#include "support/sound_file.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using kestrin::animation::kSoundRate;

constexpr int kFps = 24;
constexpr int kClickEvery = 12;  // frames: a click each half second
constexpr double kFrameMs = 1000.0 / kFps;

long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// Frames 000 ... and the click track, looping over `run_frames`.
void MakeFolder(const fs::path& folder, int run_frames) {
  fs::create_directories(folder);
  for (int n = 0; n < run_frames; ++n) {
    kestrin::Raster frame(16, 12);
    for (int y = 0; y < 12; ++y) frame.FillSpan(y, 0, 16, static_cast<kestrin::ColorWord>(n * 997));
    const auto bytes = kestrin::EncodeBmp(frame, kestrin::DefaultBmpLayout());
    std::ofstream(folder / (kestrin::PadNumber(n, 3) + ".bmp"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<std::int16_t> samples(
      static_cast<std::size_t>(kestrin::animation::SampleAtFrame(run_frames, 0, kFps)), 0);
  for (int f = 0; f < run_frames; f += kClickEvery) {
    // 2 ms of 3 kHz from the frame's first sample on: a sharp onset.
    const long long at = kestrin::animation::SampleAtFrame(f, 0, kFps);
    for (int i = 0; i < kSoundRate / 500; ++i) {
      samples[static_cast<std::size_t>(at + i)] =
          static_cast<std::int16_t>(26000 * std::sin(2 * M_PI * 3000.0 * i / kSoundRate));
    }
  }
  const auto wav = kestrin::testing::WavBytes(kSoundRate, 1, samples);
  std::ofstream(folder / "click.wav", std::ios::binary)
      .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
  kestrin::animation::AnimationSettings settings;
  settings.fps = kFps;
  settings.loop = true;
  settings.sound = "click.wav";
  kestrin::animation::SaveAnimationSettings(folder.string(), settings);
}

// parec on the default sink's monitor, its samples and when they came.
class Recorder {
 public:
  bool Start() {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<std::string> args = {
        "parec",          "--device=@DEFAULT_MONITOR@", "--rate=48000", "--channels=1",
        "--format=s16le", "--latency-msec=5",           "--raw"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&pid_, "parec", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
      close(out[0]);
      return false;
    }
    fd_ = out[0];
    thread_ = std::thread([this] { Read(); });
    return true;
  }

  void Stop() {
    if (pid_ > 0) kill(pid_, SIGTERM);
    if (thread_.joinable()) thread_.join();
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  // CLOCK_MONOTONIC ns of sample `at`: from the pieces that arrived in the
  // second after it (a piece lost on the way then moves nothing before it).
  long long TimeOf(long long at) const {
    long long best = -1;
    for (const auto& [arrived, samples] : arrivals_) {
      if (samples <= at || samples > at + kSoundRate) continue;
      const long long played = arrived - (samples - at) * 1'000'000'000LL / kSoundRate;
      if (best < 0 || played < best) best = played;
    }
    return best;
  }
  long long Count() const {
    const std::lock_guard lock(mutex_);
    return static_cast<long long>(samples_.size());
  }
  const std::vector<std::int16_t>& Samples() const { return samples_; }

 private:
  void Read() {
    std::vector<char> buffer(1 << 14);
    std::string pending;
    for (;;) {
      const ssize_t n = read(fd_, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      const long long now = MonotonicNs();
      const std::lock_guard lock(mutex_);
      pending.append(buffer.data(), static_cast<std::size_t>(n));
      const std::size_t whole = pending.size() / 2 * 2;
      for (std::size_t i = 0; i < whole; i += 2) {
        samples_.push_back(
            static_cast<std::int16_t>(static_cast<unsigned char>(pending[i]) |
                                      (static_cast<unsigned char>(pending[i + 1]) << 8)));
      }
      pending.erase(0, whole);
      arrivals_.emplace_back(now, static_cast<long long>(samples_.size()));
    }
    close(fd_);
  }

  mutable std::mutex mutex_;
  pid_t pid_ = -1;
  int fd_ = -1;
  std::thread thread_;
  std::vector<std::int16_t> samples_;
  std::vector<std::pair<long long, long long>> arrivals_;  // (ns, samples so far)
};

// The recording's samples where a click starts: loud after a quiet 100 ms.
std::vector<long long> Onsets(const std::vector<std::int16_t>& samples) {
  std::vector<long long> onsets;
  long long quiet = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const int v = std::abs(static_cast<int>(samples[i]));
    if (v > 6000 && quiet >= kSoundRate / 10) onsets.push_back(static_cast<long long>(i));
    quiet = v < 1500 ? quiet + 1 : 0;
  }
  return onsets;
}

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(p * values.size()))];
}

double Mean(const std::vector<double>& v, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += v[i];
  return sum / static_cast<double>(std::max<std::size_t>(to - from, 1));
}

struct Shown {
  long long at_ns;
  int index;
};

// What one run measured: when each frame went up, the run's span, and
// what the output played as silence for want of decoded sound.
struct Played {
  std::vector<Shown> shown;
  long long from_ns = 0;
  long long to_ns = 0;
  long long missed = 0;
};

// Once the recording runs: a second of playing to wake the server, a pause,
// and then `seconds` of playing, measured. False when the recording never
// began.
bool Play(kestrin::gui::PlayerWindow& player, Recorder& recorder, double seconds, Played& run) {
  player.on_shown = [&run](int index) { run.shown.push_back({MonotonicNs(), index}); };
  player.show();
  player.WaitForFrames();
  QTimer wait_for_recording;
  QObject::connect(&wait_for_recording, &QTimer::timeout, [&] {
    if (recorder.Count() < kSoundRate / 5) return;
    wait_for_recording.stop();
    player.TogglePlay();
    QTimer::singleShot(1000, [&] { player.TogglePlay(); });
    QTimer::singleShot(1500, [&] {
      run.from_ns = MonotonicNs();
      player.TogglePlay();
    });
    QTimer::singleShot(static_cast<int>(1500 + seconds * 1000), [&] {
      player.TogglePlay();
      run.to_ns = MonotonicNs();
      QTimer::singleShot(500, [] { QApplication::quit(); });
    });
  });
  wait_for_recording.start(10);
  QTimer::singleShot(static_cast<int>(20000 + seconds * 1000), [] { QApplication::exit(3); });
  const bool began = QApplication::exec() == 0;
  run.missed = player.Output()->Missed();
  return began;
}

// Each click heard during the run against the frame it belongs to: the
// offsets (ms, picture - sound) and when each click was heard (s into the
// run), in the order heard.
void Match(const Played& run, const Recorder& recorder, std::vector<double>& offsets,
           std::vector<double>& heard_at) {
  const bool verbose =
      std::getenv("KESTRIN_SYNC_VERBOSE") != nullptr && *std::getenv("KESTRIN_SYNC_VERBOSE") != 0;
  for (const long long onset : Onsets(recorder.Samples())) {
    const long long sound_ns = recorder.TimeOf(onset);
    if (sound_ns < run.from_ns || sound_ns > run.to_ns) continue;
    const Shown* best = nullptr;
    for (const Shown& s : run.shown) {
      if (s.index % kClickEvery != 0) continue;
      if (best == nullptr || std::llabs(s.at_ns - sound_ns) < std::llabs(best->at_ns - sound_ns)) {
        best = &s;
      }
    }
    if (verbose) {
      std::printf("click heard at %.3f s: frame %d at %+.1f ms\n",
                  static_cast<double>(sound_ns - run.from_ns) / 1e9, best ? best->index : -1,
                  best ? static_cast<double>(best->at_ns - sound_ns) / 1e6 : 0.0);
    }
    if (best == nullptr || std::llabs(best->at_ns - sound_ns) > 250'000'000LL) continue;
    offsets.push_back(static_cast<double>(best->at_ns - sound_ns) / 1e6);
    heard_at.push_back(static_cast<double>(sound_ns - run.from_ns) / 1e9);
  }
}

// Prints the figures; 0 when the sound and the picture stay within a frame.
int Judge(const std::vector<double>& offsets, const std::vector<double>& heard_at,
          std::size_t expected) {
  if (offsets.size() < expected * 9 / 10 || offsets.size() < 4) {
    std::printf("FAIL: too few clicks heard\n");
    return 1;
  }
  std::vector<double> absolute;
  for (const double o : offsets) absolute.push_back(std::fabs(o));
  // Drift: the mean offset of the last sixth (10 s of 60) less the first's.
  const std::size_t sixth = std::max<std::size_t>(offsets.size() / 6, 1);
  const double drift =
      Mean(offsets, offsets.size() - sixth, offsets.size()) - Mean(offsets, 0, sixth);
  const double p50 = Percentile(absolute, 0.5);
  const double p99 = Percentile(absolute, 0.99);
  std::printf("offset (picture - sound), ms: mean %.1f, min %.1f, max %.1f\n",
              Mean(offsets, 0, offsets.size()), *std::min_element(offsets.begin(), offsets.end()),
              *std::max_element(offsets.begin(), offsets.end()));
  std::printf("|offset| p50 %.1f ms, p99 %.1f ms; drift over %.0f s %.1f ms (one frame: %.1f ms)\n",
              p50, p99, heard_at.back() - heard_at.front(), drift, kFrameMs);
  if (p99 > kFrameMs || std::fabs(drift) > kFrameMs) {
    std::printf("FAIL: the picture and the sound part by more than a frame\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const double seconds = std::atof(argv[1]);
  const fs::path folder = argv[2];
  MakeFolder(folder, static_cast<int>(std::min(seconds, 30.0) * kFps));
  QApplication app(argc, argv);
  Recorder recorder;
  if (!recorder.Start()) {
    std::fprintf(stderr, "SKIP: parec cannot be started\n");
    return 77;
  }
  kestrin::gui::PlayerWindow player(QString::fromStdString(folder.string()), nullptr);
  QElapsedTimer waited;
  waited.start();
  while ((player.ReadingSound() || player.Sound() == nullptr) && waited.elapsed() < 20000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  if (player.Sound() == nullptr || player.Output() == nullptr || !player.Output()->Available()) {
    recorder.Stop();
    std::fprintf(stderr, "SKIP: no sound output (%s)\n", qPrintable(player.Note()));
    return 77;
  }
  Played run;
  const bool began = Play(player, recorder, seconds, run);
  recorder.Stop();
  if (!began) {
    std::printf("FAIL: the recording never began\n");
    return 1;
  }
  std::vector<double> offsets;
  std::vector<double> heard_at;
  Match(run, recorder, offsets, heard_at);
  const auto expected = static_cast<std::size_t>(seconds * kFps / kClickEvery) - 1;
  std::printf("clicks heard and matched: %zu of %zu (frames shown %zu, samples missed %lld)\n",
              offsets.size(), expected, run.shown.size(), run.missed);
  return Judge(offsets, heard_at, expected);
}

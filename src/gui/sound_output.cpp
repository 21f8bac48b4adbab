// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/sound_output.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <algorithm>
#include <mutex>

namespace kestrin::gui {

namespace {

constexpr int kChannels = 2;
constexpr int kBytesPerFrame = kChannels * 2;
// A short buffer keeps a step's slice and a seek prompt.
constexpr int kBufferMs = 60;

}  // namespace

// The feed as a device the sink pulls from, on whichever thread it pulls.
class SoundOutput::Source : public QIODevice {
 public:
  explicit Source(QObject* parent) : QIODevice(parent) {}
  template <typename Start>
  void Reset(Start&& start) {
    const std::lock_guard lock(mutex_);
    start(feed_);
  }
  animation::SoundPlacement Placement() {
    const std::lock_guard lock(mutex_);
    return feed_.Placement();
  }
  long long Missed() {
    const std::lock_guard lock(mutex_);
    return feed_.Missed();
  }
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override { return qint64{kBytesPerFrame} * 4096; }

 protected:
  qint64 readData(char* data, qint64 size) override {
    const qint64 frames = size / kBytesPerFrame;
    const std::lock_guard lock(mutex_);
    feed_.Fill(reinterpret_cast<std::int16_t*>(data), frames, kChannels);
    return frames * kBytesPerFrame;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  std::mutex mutex_;
  animation::SoundFeed feed_;
};

SoundOutput::SoundOutput(QObject* parent) : QObject(parent) {
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return;
  QAudioFormat format;
  format.setSampleRate(animation::kSoundRate);
  format.setChannelCount(kChannels);
  format.setSampleFormat(QAudioFormat::Int16);
  if (!device.isFormatSupported(format)) return;
  device_ = device;
  format_ = format;
  sink_ = MakeSink();
  source_ = new Source(this);
  // Unbuffered: QIODevice would read ahead 16 KB (85 ms) of the feed and
  // play them after a seek or a restart, and a read of what it kept can
  // leave the sink waiting.
  source_->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

SoundOutput::~SoundOutput() {
  if (sink_ != nullptr) sink_->stop();
}

QAudioSink* SoundOutput::MakeSink() {
  auto* sink = new QAudioSink(device_, format_, this);
  sink->setBufferSize(animation::kSoundRate * kBytesPerFrame * kBufferMs / 1000);
  return sink;
}

void SoundOutput::Start() {
  // A sink started again after a stop may never ask for more than its
  // first period (Qt 6.4 on PulseAudio): every start takes a new one.
  sink_->stop();
  delete sink_;
  sink_ = MakeSink();
  sink_->start(source_);
  playing_ = true;
}

void SoundOutput::Play(std::shared_ptr<const animation::Sound> sound,
                       const animation::SoundPlacement& placement, long long position) {
  if (!Available()) return;
  source_->Reset([&](animation::SoundFeed& feed) { feed.Start(sound, placement, position); });
  Start();
}

void SoundOutput::PlaySlice(std::shared_ptr<const animation::Sound> sound,
                            const animation::SoundPlacement& placement, long long position) {
  if (!Available()) return;
  source_->Reset([&](animation::SoundFeed& feed) { feed.StartSlice(sound, placement, position); });
  Start();
}

void SoundOutput::Cue(std::shared_ptr<const animation::Sound> sound,
                      const animation::SoundPlacement& placement, long long position) {
  if (!Available()) return;
  source_->Reset([&](animation::SoundFeed& feed) { feed.Cue(sound, placement, position); });
}

long long SoundOutput::Missed() const { return Available() ? source_->Missed() : 0; }

void SoundOutput::Stop() {
  if (!Available()) return;
  sink_->stop();
  source_->Reset([](animation::SoundFeed& feed) { feed.Stop(); });
  playing_ = false;
}

std::optional<std::chrono::microseconds> SoundOutput::Played() const {
  if (!playing_) return std::nullopt;
  // What the server has played: Qt's PulseAudio sink gives the stream's
  // time, the server's latency already taken off (the recorded-sync test
  // hears it), so nothing of what the sink still holds is taken off again.
  return std::chrono::microseconds(sink_->processedUSecs());
}

animation::SoundPlacement SoundOutput::Placement() const {
  return Available() ? source_->Placement() : animation::SoundPlacement{};
}

}  // namespace kestrin::gui

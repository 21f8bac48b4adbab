// SPDX-License-Identifier: GPL-3.0-or-later
// The player's sound on the default audio output: a QAudioSink pulling
// from the sound feed (animation/sound_sync.h), and how much it has played
// for the player's clock. Without an output (no device, as under CI) it is
// not available and the player plays silent, saying nothing.
#pragma once

#include <QAudioDevice>
#include <QAudioFormat>
#include <QObject>
#include <chrono>
#include <memory>
#include <optional>

#include "playback/sound_sync.h"

class QAudioSink;

namespace kestrin::gui {

class SoundOutput : public QObject {
  Q_OBJECT
 public:
  explicit SoundOutput(QObject* parent);
  ~SoundOutput() override;

  bool Available() const { return sink_ != nullptr; }
  // Plays from the run's frame time `position` on, going on with the run.
  void Play(std::shared_ptr<const animation::Sound> sound,
            const animation::SoundPlacement& placement, long long position);
  // Plays the one frame time's sound (a step or a scrub).
  void PlaySlice(std::shared_ptr<const animation::Sound> sound,
                 const animation::SoundPlacement& placement, long long position);
  // Gets the sound at `position` decoded, ready for a play or a slice.
  void Cue(std::shared_ptr<const animation::Sound> sound,
           const animation::SoundPlacement& placement, long long position);
  void Stop();
  // Sample frames played as silence since Play because they were not
  // decoded in time.
  long long Missed() const;
  // How much has been played since Play; nothing when it is not playing.
  std::optional<std::chrono::microseconds> Played() const;
  bool Playing() const { return playing_; }
  animation::SoundPlacement Placement() const;

 private:
  class Source;
  void Start();
  QAudioSink* MakeSink();

  QAudioDevice device_;
  QAudioFormat format_;
  QAudioSink* sink_ = nullptr;
  Source* source_ = nullptr;
  bool playing_ = false;
};

}  // namespace kestrin::gui

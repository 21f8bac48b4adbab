// SPDX-License-Identifier: GPL-3.0-or-later
// The animation's one sound track: any file FFmpeg's libraries decode, at
// one fixed rate, with the frame number it starts at. A sound is never held
// whole. Opening it reads the file through once, from the descriptor
// opened by the rule for outside files (platform/files.h): the file is
// checked and measured, the waveform made on the way when it is wanted,
// and places noted where a decode can start again (animation/sound_input.h).
// Its samples are then decoded in pieces as a reader wants them, so a sound
// of any length up to the hour takes a few megabytes, not the 690 MB of an
// hour's stereo samples.
//
// Frame numbers are times here as in the timing model: frame f of a sound
// that starts at frame `offset` is the sound's time (f - offset) / fps, and
// the times before the sound and after its end are silence.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "animation/messages.h"

namespace kestrin::animation {

// Every sound is resampled to this rate: the player's output and the
// video's AAC take it as it is.
inline constexpr int kSoundRate = 48000;
// A longer track is no animation's sound.
inline constexpr long long kMaxSoundSeconds = 60 * 60;

// Asked between packets whether to stop (a window closed, Ctrl+C).
using SoundCancel = std::function<bool()>;

// Thrown when a SoundCancel said to stop.
struct SoundCancelled : std::exception {
  const char* what() const noexcept override { return "reading the sound was cancelled"; }
};

struct SoundSource;
class SoundDecoder;

// A sound's channels and length, and where its samples come from: the
// opened file (OpenSound), or samples made in memory (tests, benchmarks).
// It never changes, so threads share it.
class Sound {
 public:
  Sound(int channels, std::vector<std::int16_t> samples);
  Sound(int channels, long long length, std::shared_ptr<const SoundSource> source);

  int Channels() const { return channels_; }  // 1 or 2
  // Sample frames (one sample of each channel) at kSoundRate.
  long long Length() const { return length_; }
  // The samples of a sound made in memory; empty for a file's.
  const std::vector<std::int16_t>& Held() const { return held_; }
  const std::shared_ptr<const SoundSource>& Source() const { return source_; }

 private:
  int channels_ = 1;
  long long length_ = 0;
  std::vector<std::int16_t> held_;
  std::shared_ptr<const SoundSource> source_;
};

// Why a sound file is not taken, and the file's name as the user gave it.
class SoundError : public std::runtime_error {
 public:
  enum class Kind { kMissing, kUnreadable, kNoSound, kTooLong, kNoMemory };
  // The program's own reasons a file is unreadable: each is a line of its
  // own, so that a window words it whole (the system's and FFmpeg's words
  // come as they are, a detail).
  enum class Reason { kFolder, kNotRegular, kUnknownFormat, kImpossibleRate, kAbsurdSize };
  SoundError(Kind kind, std::string name, const std::string& detail);
  SoundError(Reason reason, std::string name);
  Kind What() const { return kind_; }
  // The line, for a window to word; what() is it in English.
  Message Said() const;
  const std::string& Name() const { return name_; }

 private:
  SoundError(Kind kind, const char* line, std::string name, const std::string& detail);
  Kind kind_;
  const char* line_;  // marked for translation: "%1" the name, "%2" the detail
  std::string name_;
  std::string detail_;
};

// The shape of one frame's slice of sound: its lowest and highest sample
// and its loudness (root mean square), each -1 .. 1 over all channels.
struct WaveSlice {
  float low = 0;
  float high = 0;
  float loudness = 0;
  bool operator==(const WaveSlice&) const = default;
};

// Makes the waveform in one pass over the samples as they come: one slice
// for each frame time at `fps` from the sound's start.
class WaveformMaker {
 public:
  WaveformMaker(int fps, int channels);
  // The next `frames` sample frames, `channels` interleaved.
  void Add(const std::int16_t* samples, long long frames);
  std::vector<WaveSlice> Finish();

 private:
  void Close();
  int fps_;
  int channels_;
  long long at_ = 0;  // sample frames seen
  long long slice_begin_ = 0;
  long long slice_end_ = 0;
  int low_ = 0;
  int high_ = 0;
  double squares_ = 0;
  std::vector<WaveSlice> slices_;
};

// A sound file opened and read through once, with its waveform when one
// was asked for (`waveform_fps` > 0): slice k is frame time k of the sound,
// i.e. frame number offset + k.
struct OpenedSound {
  std::shared_ptr<const Sound> sound;
  std::vector<WaveSlice> waveform;
};

// Opens the file at `path` (named `name` in messages): only a regular file,
// and the open never waits. Throws SoundError (its what() is the English
// line), or SoundCancelled when `cancel` says so.
OpenedSound OpenSound(const std::string& path, const std::string& name, int waveform_fps = 0,
                      const SoundCancel& cancel = {});
inline OpenedSound OpenSound(const std::string& path) { return OpenSound(path, path); }

// Reads a sound's samples in pieces, for one thread. A file's are decoded
// as they are wanted: on from where the last read ended, or anew from the
// nearest restart point before (kNearest: the player) or from the file's
// start (kFromStart: exactly the samples of one decode from start to end,
// bit for bit, as the video's sound has them). A file that can no longer be
// decoded reads as silence.
class SoundReader {
 public:
  enum class Mode { kNearest, kFromStart };
  explicit SoundReader(std::shared_ptr<const Sound> sound, Mode mode = Mode::kNearest,
                       SoundCancel cancel = {});
  ~SoundReader();
  SoundReader(const SoundReader&) = delete;
  SoundReader& operator=(const SoundReader&) = delete;

  // `count` sample frames from sample frame `at`, the sound's own channels
  // interleaved, silence outside the sound. Throws SoundCancelled.
  void Read(long long at, long long count, std::int16_t* out);
  int Channels() const { return sound_->Channels(); }
  const std::shared_ptr<const Sound>& Of() const { return sound_; }

  // How often reads went elsewhere than on: a decode anew from the start,
  // a restart point.
  struct Moves {
    int from_start = 0;
    int restarts = 0;
  };
  const Moves& Moved() const { return moves_; }

 private:
  void Decode(long long at, long long count, std::int16_t* out);
  void GoTo(long long at);
  bool More();
  void Fresh();

  std::shared_ptr<const Sound> sound_;
  Mode mode_;
  SoundCancel cancel_;
  std::unique_ptr<SoundDecoder> decoder_;
  std::vector<std::int16_t> buffer_;  // decoded samples from sample frame buffer_at_
  long long buffer_at_ = 0;
  bool broken_ = false;
  Moves moves_;
};

// The waveform of a whole sound, read through a reader.
std::vector<WaveSlice> Waveform(const std::shared_ptr<const Sound>& sound, int fps);

// `count` sample frames of `from` interleaved channels as `to` channels
// (mono is doubled, stereo mixed down).
void MixChannels(const std::int16_t* in, int from, long long count, int to, std::int16_t* out);

// The sound's sample frame where frame time `frame` starts (negative
// before the sound), at `fps` frames a second.
long long SampleAtFrame(long long frame, long long offset, int fps);

// The sound's path from the settings' path, which is relative to the frames
// folder (or absolute), and back: the settings' path for a chosen file.
std::string SoundPathIn(const std::string& folder, const std::string& sound);
std::string SoundPathFor(const std::string& folder, const std::string& chosen);

// A folder's sound as its settings name it (`sound`, relative to the
// folder), for the windows and the export: the sound (and its waveform at
// `waveform_fps` when asked), or none and why (none and no reason when
// `sound` is empty, or when `cancel` stopped it).
struct FolderSound {
  std::shared_ptr<const Sound> sound;
  std::vector<WaveSlice> waveform;
  std::optional<Message> problem;
};
FolderSound LoadFolderSound(const std::string& folder, const std::string& sound,
                            int waveform_fps = 0, const SoundCancel& cancel = {});

}  // namespace kestrin::animation

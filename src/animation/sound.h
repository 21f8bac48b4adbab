// SPDX-License-Identifier: GPL-3.0-or-later
// The animation's one sound track: any file FFmpeg's libraries decode,
// held whole in memory as 16-bit samples at one fixed rate (a five-minute
// stereo track is about 58 MB), with the frame number it starts at. Frame
// numbers are times here as in the timing model: frame f of a sound that
// starts at frame `offset` is the sound's time (f - offset) / fps, and the
// times before the sound and after its end are silence.
#pragma once

#include <cstdint>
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
// A longer track is no animation's sound (and would hold gigabytes).
inline constexpr long long kMaxSoundSeconds = 60 * 60;

struct Sound {
  int channels = 0;                   // 1 or 2
  std::vector<std::int16_t> samples;  // interleaved, kSoundRate sample frames a second
  // Sample frames (one sample of each channel).
  long long Length() const {
    return channels > 0 ? static_cast<long long>(samples.size()) / channels : 0;
  }
  // One channel's sample at sample frame `at`, silence outside the sound.
  std::int16_t At(long long at, int channel) const {
    if (at < 0 || at >= Length()) return 0;
    return samples[static_cast<std::size_t>(at * channels + channel % channels)];
  }
};

// Why a sound file is not taken, and the file's name as the user gave it.
class SoundError : public std::runtime_error {
 public:
  enum class Kind { kMissing, kUnreadable, kNoSound, kTooLong, kNoMemory };
  SoundError(Kind kind, std::string name, const std::string& detail);
  Kind What() const { return kind_; }
  // The line, for a window to word; what() is it in English.
  Message Said() const;
  const std::string& Name() const { return name_; }
  const std::string& Detail() const { return detail_; }

 private:
  Kind kind_;
  std::string name_;
  std::string detail_;
};

// Reads and decodes the whole file at `path` (named `name` in messages).
// Throws SoundError; its what() is the English line.
Sound DecodeSound(const std::string& path, const std::string& name);
inline Sound DecodeSound(const std::string& path) { return DecodeSound(path, path); }

// The sound's sample frame where frame time `frame` starts (negative
// before the sound), at `fps` frames a second.
long long SampleAtFrame(long long frame, long long offset, int fps);

// The sound's path from the settings' path, which is relative to the frames
// folder (or absolute), and back: the settings' path for a chosen file.
std::string SoundPathIn(const std::string& folder, const std::string& sound);
std::string SoundPathFor(const std::string& folder, const std::string& chosen);

// A folder's sound as its settings name it (`sound`, relative to the
// folder), for the windows and the export: the decoded sound, or none and
// why (none and no reason when `sound` is empty).
struct FolderSound {
  std::shared_ptr<const Sound> sound;
  std::optional<Message> problem;
};
FolderSound LoadFolderSound(const std::string& folder, const std::string& sound);

// The shape of one frame's slice of sound: its lowest and highest sample
// and its loudness (root mean square), each -1 .. 1 over all channels.
struct WaveSlice {
  float low = 0;
  float high = 0;
  float loudness = 0;
  bool operator==(const WaveSlice&) const = default;
};

// One slice for each of `count` frame times from frame `first`.
std::vector<WaveSlice> Waveform(const Sound& sound, long long offset, int fps, long long first,
                                long long count);

// Copies `count` sample frames of the sound from sample frame `at`
// (silence outside it) into `out` as `channels` interleaved channels
// (mono is doubled, stereo mixed down).
void CopySamples(const Sound& sound, long long at, long long count, int channels,
                 std::int16_t* out);

}  // namespace kestrin::animation

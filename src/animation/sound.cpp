// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "animation/sound_input.h"

namespace kestrin::animation {

namespace {

// A read this far past what is decoded decodes on rather than going to a
// restart point (two seconds decode in a few milliseconds).
constexpr long long kDecodeOnSamples = 2LL * kSoundRate;
// A restart point is taken this far before the place read, so that the
// resampler's history is full there again.
constexpr long long kWarmUpSamples = 2048;
// The scan's samples are handed on in pieces of about this many.
constexpr std::size_t kScanPiece = 1 << 16;

// The translation context that Said() hands on with the line; it is the same literal each
// KESTRIN_TEXT line below is marked with, so a window finds the line's translation under it.
constexpr const char* kSoundContext = "kestrin::Sound";

// The line of each kind; "%1" is the file's name, "%2" the detail.
const char* LineOf(SoundError::Kind kind) {
  // kUnreadable has no line of its own. It falls to the general line, whose "%2" carries the
  // system's or FFmpeg's words.
  switch (kind) {
    case SoundError::Kind::kMissing:
      return KESTRIN_TEXT("kestrin::Sound", "cannot read the sound %1: no such file");
    case SoundError::Kind::kNoSound:
      return KESTRIN_TEXT("kestrin::Sound", "the sound file %1 holds no sound");
    case SoundError::Kind::kTooLong:
      return KESTRIN_TEXT("kestrin::Sound",
                          "the sound %1 is longer than an hour; an animation's sound is shorter");
    case SoundError::Kind::kNoMemory:
      return KESTRIN_TEXT("kestrin::Sound", "not enough memory for the sound %1");
    case SoundError::Kind::kUnreadable:
      break;
  }
  return KESTRIN_TEXT("kestrin::Sound", "cannot read the sound %1: %2");
}

const char* LineOf(SoundError::Reason reason) {
  // These lines take only "%1": the Reason constructor passes an empty detail. kAbsurdSize falls
  // to the last return.
  switch (reason) {
    case SoundError::Reason::kFolder:
      return KESTRIN_TEXT("kestrin::Sound", "cannot read the sound %1: it is a folder");
    case SoundError::Reason::kNotRegular:
      return KESTRIN_TEXT("kestrin::Sound", "cannot read the sound %1: it is not a regular file");
    case SoundError::Reason::kUnknownFormat:
      return KESTRIN_TEXT("kestrin::Sound",
                          "cannot read the sound %1: not a sound file FFmpeg knows");
    case SoundError::Reason::kImpossibleRate:
      return KESTRIN_TEXT("kestrin::Sound",
                          "cannot read the sound %1: its sample rate is impossible");
    case SoundError::Reason::kAbsurdSize:
      break;
  }
  return KESTRIN_TEXT("kestrin::Sound",
                      "cannot read the sound %1: it asks for more memory than a sound needs");
}

// Division rounded toward minus infinity, not toward zero. For example, -7 / 2 gives -3 with a
// remainder of -1; the signs differ, so the result is -4.
long long FloorDivide(long long a, long long b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// The file by the rule for outside files, or why not as a sound's error.
OpenedFile OpenSoundFile(const std::string& path, const std::string& name) {
  // A missing file gives kMissing with an empty detail. A folder or a non-regular file gives its
  // own Reason line. Any other failure gives kUnreadable with strerror of the saved errno.
  OpenedFile file = OpenFileToRead(path);
  using Failure = OpenedFile::Failure;
  switch (file.failure) {
    case Failure::kNone:
      return file;
    case Failure::kMissing:
      throw SoundError(SoundError::Kind::kMissing, name, "");
    case Failure::kFolder:
      throw SoundError(SoundError::Reason::kFolder, name);
    case Failure::kNotRegular:
      throw SoundError(SoundError::Reason::kNotRegular, name);
    case Failure::kOther:
      break;
  }
  throw SoundError(SoundError::Kind::kUnreadable, name, std::strerror(file.error));
}

}  // namespace

Sound::Sound(int channels, std::vector<std::int16_t> samples)
    : channels_(channels == 2 ? 2 : 1), held_(std::move(samples)) {
  length_ = static_cast<long long>(held_.size()) / channels_;
}

Sound::Sound(int channels, long long length, std::shared_ptr<const SoundSource> source)
    : channels_(channels == 2 ? 2 : 1), length_(length), source_(std::move(source)) {}

SoundError::SoundError(Kind kind, std::string name, const std::string& detail)
    : SoundError(kind, LineOf(kind), std::move(name), detail) {}

SoundError::SoundError(Reason reason, std::string name)
    : SoundError(Kind::kUnreadable, LineOf(reason), std::move(name), "") {}

SoundError::SoundError(Kind kind, const char* line, std::string name, const std::string& detail)
    : std::runtime_error(Fill(line, {name, detail})),
      kind_(kind),
      line_(line),
      name_(std::move(name)),
      detail_(detail) {}

Message SoundError::Said() const { return {kSoundContext, line_, {name_, detail_}}; }

WaveformMaker::WaveformMaker(int fps, int channels)
    : fps_(std::max(fps, 1)), channels_(std::max(channels, 1)) {
  slice_end_ = SampleAtFrame(1, 0, fps_);
}

void WaveformMaker::Add(const std::int16_t* samples, long long frames) {
  while (frames > 0) {
    // A piece is cut at the current slice's end, so one call may close several slices. Each
    // interleaved sample counts by itself. Because low_ and high_ start at 0, a slice's low is
    // never above 0 and its high is never below 0.
    const long long n = std::min(frames, slice_end_ - at_);
    const std::int16_t* stop = samples + n * channels_;
    for (; samples < stop; ++samples) {
      const int v = *samples;
      low_ = std::min(low_, v);
      high_ = std::max(high_, v);
      squares_ += static_cast<double>(v) * v;
    }
    at_ += n;
    frames -= n;
    if (at_ == slice_end_) Close();
  }
}

void WaveformMaker::Close() {
  WaveSlice slice;
  slice.low = static_cast<float>(low_) / 32768.0F;
  slice.high = static_cast<float>(high_) / 32768.0F;
  slice.loudness = static_cast<float>(
      std::sqrt(squares_ / static_cast<double>((at_ - slice_begin_) * channels_)) / 32768.0);
  slices_.push_back(slice);
  low_ = high_ = 0;
  squares_ = 0;
  slice_begin_ = at_;
  // Each end is computed from the slice's own frame number rather than by adding lengths, so
  // rounding never drifts. At 7 fps, frame 1 ends at 6857 and frame 2 at 13714.
  slice_end_ = SampleAtFrame(static_cast<long long>(slices_.size()) + 1, 0, fps_);
}

std::vector<WaveSlice> WaveformMaker::Finish() {
  // The last frame time holds what is left of the sound.
  if (at_ > slice_begin_) Close();
  return std::move(slices_);
}

OpenedSound OpenSound(const std::string& path, const std::string& name, int waveform_fps,
                      const SoundCancel& cancel) {
  auto source = std::make_shared<SoundSource>();
  source->file = OpenSoundFile(path, name);
  source->name = name;
  // The decoder is given the source's restart list, so this single pass notes the restart points
  // that later readers use.
  SoundDecoder decoder(*source, cancel, &source->restarts);
  const int channels = decoder.Channels();
  std::optional<WaveformMaker> wave;
  if (waveform_fps > 0) wave.emplace(waveform_fps, channels);
  std::vector<std::int16_t> piece;
  piece.reserve(kScanPiece + kScanPiece / 4);
  bool more = true;
  while (more) {
    more = decoder.Next(piece);
    // Decoded samples pile up until there are about kScanPiece of them, or the file ends. Only
    // then are they added to the waveform.
    if (piece.size() < kScanPiece && more) continue;
    if (wave) wave->Add(piece.data(), static_cast<long long>(piece.size()) / channels);
    piece.clear();
  }
  // The length is the count of output sample frames the whole decode made at kSoundRate.
  const long long length = decoder.Position();
  if (length == 0) throw SoundError(SoundError::Kind::kNoSound, name, "");
  // The list is final from here on, since the Sound made below is const and shared.
  source->restarts.shrink_to_fit();
  OpenedSound opened;
  opened.sound = std::make_shared<const Sound>(channels, length, std::move(source));
  if (wave) opened.waveform = wave->Finish();
  return opened;
}

SoundReader::SoundReader(std::shared_ptr<const Sound> sound, Mode mode, SoundCancel cancel)
    : sound_(std::move(sound)), mode_(mode), cancel_(std::move(cancel)) {}

SoundReader::~SoundReader() = default;

void SoundReader::Read(long long at, long long count, std::int16_t* out) {
  const int channels = Channels();
  const long long length = sound_->Length();
  // Each pass covers one run. Before the sound, the run is silence up to frame 0. After the end,
  // everything left is silence. Inside, the run ends no later than the sound's end. For example,
  // at = -100 and count = 300 with a length of 1000 gives 100 silent frames, then frames 0 to 199.
  while (count > 0) {
    long long n = count;
    if (at < 0 || at >= length) {
      n = at < 0 ? std::min(count, -at) : count;
      std::memset(out, 0, static_cast<std::size_t>(n * channels) * sizeof *out);
    } else {
      n = std::min(count, length - at);
      if (sound_->Source()) {
        Decode(at, n, out);
      } else {
        std::memcpy(out, sound_->Held().data() + at * channels,
                    static_cast<std::size_t>(n * channels) * sizeof *out);
      }
    }
    at += n;
    count -= n;
    out += n * channels;
  }
}

void SoundReader::Decode(long long at, long long count, std::int16_t* out) {
  const int channels = Channels();
  try {
    // After a failed decode the reader stays broken: every later read inside the sound is silence,
    // and GoTo is skipped.
    if (!broken_) GoTo(at);
    while (count > 0 && !broken_) {
      const long long end = buffer_at_ + static_cast<long long>(buffer_.size()) / channels;
      // The buffer holds the frames [buffer_at_, end). A read served from it moves on without
      // decoding.
      if (at >= buffer_at_ && at < end) {
        const long long n = std::min(count, end - at);
        std::memcpy(out, buffer_.data() + (at - buffer_at_) * channels,
                    static_cast<std::size_t>(n * channels) * sizeof *out);
        at += n;
        count -= n;
        out += n * channels;
        continue;
      }
      // What lies before the place read is no longer wanted.
      const long long drop = std::clamp(at - buffer_at_, 0LL, end - buffer_at_);
      buffer_.erase(buffer_.begin(), buffer_.begin() + drop * channels);
      buffer_at_ += drop;
      // The end of the file stops the loop. Whatever is still wanted is zeroed below.
      if (!More()) break;
    }
  } catch (const SoundCancelled&) {
    // Cancelling and lack of memory are not the file's fault, so they reach the caller instead of
    // silencing the sound.
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // Changed on the disk since it was opened: what cannot be decoded is
    // silence, as a player would play it.
    broken_ = true;
    decoder_.reset();
  }
  std::memset(out, 0, static_cast<std::size_t>(count * channels) * sizeof *out);
}

// Makes the decoder's way reach `at`: on from where it is, from a restart
// point, or from the start.
void SoundReader::GoTo(long long at) {
  const int channels = Channels();
  const long long end = buffer_at_ + static_cast<long long>(buffer_.size()) / channels;
  const bool behind = !decoder_ || at < buffer_at_;
  // A place ahead by at most kDecodeOnSamples past the buffer's end is reached by decoding on from
  // here.
  if (!behind && at <= end + kDecodeOnSamples) return;
  if (mode_ == Mode::kNearest) {
    const auto& points = sound_->Source()->restarts;
    // This finds the last restart point whose output lies at or before at - kWarmUpSamples.
    const auto after = std::upper_bound(
        points.begin(), points.end(), at - kWarmUpSamples,
        [](long long place, const RestartPoint& point) { return place < point.output; });
    // The point is used only when going back, or when it lies past what is already decoded, so
    // that it saves decoding.
    if (after != points.begin() && (behind || std::prev(after)->output > end)) {
      const RestartPoint& point = *std::prev(after);
      if (!decoder_) Fresh();
      buffer_.clear();
      // On a failed restart the decoder is dropped. The code below then starts a fresh decode from
      // the beginning.
      if (decoder_->Restart(point)) {
        ++moves_.restarts;
        buffer_at_ = point.output;
        return;
      }
      decoder_.reset();
    }
  }
  // kFromStart never restarts. It goes back only by a fresh decode, so its samples are those of
  // one decode from start to end.
  if (!decoder_ || at < buffer_at_) {
    Fresh();
    ++moves_.from_start;
  }
}

void SoundReader::Fresh() {
  decoder_ = std::make_unique<SoundDecoder>(*sound_->Source(), cancel_);
  buffer_.clear();
  buffer_at_ = 0;
}

bool SoundReader::More() {
  const int channels = Channels();
  const std::size_t had = buffer_.size();
  if (!decoder_->Next(buffer_)) return false;
  const auto added = static_cast<long long>(buffer_.size() - had) / channels;
  // An empty buffer takes its start from the decoder. After a restart, the position minus the
  // carry handed out is the point's output frame.
  if (had == 0) buffer_at_ = decoder_->Position() - added;
  return true;
}

std::vector<WaveSlice> Waveform(const std::shared_ptr<const Sound>& sound, int fps) {
  WaveformMaker wave(fps, sound->Channels());
  // kFromStart makes this waveform match the samples the video's sound has.
  SoundReader reader(sound, SoundReader::Mode::kFromStart);
  // The sound is read one second (48000 frames) at a time, into one reused piece.
  constexpr long long kPiece = kSoundRate;
  std::vector<std::int16_t> piece(static_cast<std::size_t>(kPiece * sound->Channels()));
  for (long long at = 0; at < sound->Length(); at += kPiece) {
    const long long n = std::min(kPiece, sound->Length() - at);
    reader.Read(at, n, piece.data());
    wave.Add(piece.data(), n);
  }
  return wave.Finish();
}

void MixChannels(const std::int16_t* in, int from, long long count, int to, std::int16_t* out) {
  for (long long i = 0; i < count; ++i, in += from) {
    if (to == 1) {
      // Stereo is averaged with integer division toward zero: L = 3 and R = -4 give 0. Mono gives
      // in[0] back unchanged.
      const int sum = in[0] + (from == 2 ? in[1] : in[0]);
      *out++ = static_cast<std::int16_t>(sum / 2);
    } else {
      // c % from repeats a mono sample into every output channel. Stereo to stereo is copied as it
      // is.
      for (int c = 0; c < to; ++c) *out++ = in[c % from];
    }
  }
}

FolderSound LoadFolderSound(const std::string& folder, const std::string& sound, int waveform_fps,
                            const SoundCancel& cancel) {
  FolderSound loaded;
  // An empty setting means the folder has no sound. This is not a problem.
  if (sound.empty()) return loaded;
  try {
    OpenedSound opened = OpenSound(SoundPathIn(folder, sound), sound, waveform_fps, cancel);
    loaded.sound = std::move(opened.sound);
    loaded.waveform = std::move(opened.waveform);
  } catch (const SoundCancelled&) {
    // A cancelled load gives no sound and no problem. Exceptions other than these three reach the
    // caller.
    return loaded;
  } catch (const SoundError& e) {
    loaded.problem = e.Said();
  } catch (const std::bad_alloc&) {
    loaded.problem = SoundError(SoundError::Kind::kNoMemory, sound, "").Said();
  }
  return loaded;
}

long long SampleAtFrame(long long frame, long long offset, int fps) {
  // A non-positive fps counts as 1. With offset 10 at 24 fps, frame 9 gives -2000 and frame 10
  // gives 0.
  return FloorDivide((frame - offset) * kSoundRate, std::max(fps, 1));
}

std::string SoundPathIn(const std::string& folder, const std::string& sound) {
  // An empty path or one starting with '/' is used as it is, not joined to the folder.
  if (sound.empty() || sound[0] == '/') return sound;
  return (std::filesystem::path(folder) / sound).string();
}

std::string SoundPathFor(const std::string& folder, const std::string& chosen) {
  std::error_code error;
  const auto file = std::filesystem::absolute(chosen, error);
  const auto base = std::filesystem::absolute(folder, error);
  if (error) return chosen;
  const auto relative = file.lexically_normal().lexically_relative(base.lexically_normal());
  // lexically_relative gives an empty path when no relative path can be formed. The absolute path
  // is kept then.
  return relative.empty() ? file.string() : relative.string();
}

}  // namespace kestrin::animation

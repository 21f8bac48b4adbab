// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/sound.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include "animation/av_handles.h"

namespace kestrin::animation {

namespace {

constexpr long long kMaxSampleFrames = kMaxSoundSeconds * kSoundRate;

constexpr const char* kSoundContext = "kestrin::Sound";

// The line of each kind; "%1" is the file's name, "%2" the detail.
const char* LineOf(SoundError::Kind kind) {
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

using InputDeleter = av::InputCloser;
using CodecDeleter = av::CodecFreer;
using FrameDeleter = av::FrameFreer;
using PacketDeleter = av::PacketFreer;
struct ResampleDeleter {
  void operator()(SwrContext* s) const { swr_free(&s); }
};

// One decode of one file: the demuxer, the decoder and the resampler to
// the fixed rate, appending to the sound as it goes.
class Decoder {
 public:
  Decoder(const std::string& path, const std::string& name) : name_(name) {
    AVFormatContext* input = nullptr;
    const std::string url = "file:" + path;
    Check(avformat_open_input(&input, url.c_str(), nullptr, nullptr));
    input_.reset(input);
    Check(avformat_find_stream_info(input_.get(), nullptr));
    const AVCodec* codec = nullptr;
    stream_ = av_find_best_stream(input_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream_ < 0 || codec == nullptr) {
      throw SoundError(SoundError::Kind::kNoSound, name_, "");
    }
    const AVStream* stream = input_->streams[stream_];
    if (input_->duration != AV_NOPTS_VALUE && input_->duration / AV_TIME_BASE > kMaxSoundSeconds) {
      throw SoundError(SoundError::Kind::kTooLong, name_, "");
    }
    codec_.reset(avcodec_alloc_context3(codec));
    if (!codec_) throw std::bad_alloc();
    Check(avcodec_parameters_to_context(codec_.get(), stream->codecpar));
    Check(avcodec_open2(codec_.get(), codec, nullptr));
    sound_.channels = codec_->ch_layout.nb_channels == 1 ? 1 : 2;
    if (input_->duration > 0) {
      sound_.samples.reserve(static_cast<std::size_t>(
          (input_->duration * kSoundRate / AV_TIME_BASE + kSoundRate) * sound_.channels));
    }
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!frame_ || !packet_) throw std::bad_alloc();
  }

  Sound Run() {
    for (;;) {
      const int status = av_read_frame(input_.get(), packet_.get());
      if (status == AVERROR_EOF) break;
      Check(status);
      if (packet_->stream_index == stream_) {
        // A damaged packet in the middle is passed over, as players do.
        if (avcodec_send_packet(codec_.get(), packet_.get()) >= 0) Receive();
      }
      av_packet_unref(packet_.get());
    }
    avcodec_send_packet(codec_.get(), nullptr);
    Receive();
    if (resample_) Append(nullptr, 0);
    if (sound_.Length() == 0) throw SoundError(SoundError::Kind::kNoSound, name_, "");
    sound_.samples.shrink_to_fit();
    return std::move(sound_);
  }

 private:
  void Check(int code) const {
    if (code >= 0) return;
    if (code == AVERROR(ENOMEM)) throw std::bad_alloc();
    const std::string detail =
        code == AVERROR_INVALIDDATA ? "not a sound file FFmpeg knows" : av::ErrorText(code);
    throw SoundError(SoundError::Kind::kUnreadable, name_, detail);
  }

  void Receive() {
    while (avcodec_receive_frame(codec_.get(), frame_.get()) >= 0) {
      if (!resample_) OpenResampler();
      Append(const_cast<const std::uint8_t**>(frame_->extended_data), frame_->nb_samples);
      av_frame_unref(frame_.get());
    }
  }

  // From the first decoded frame's layout: a file's header may not say it.
  void OpenResampler() {
    AVChannelLayout out_layout{};
    av_channel_layout_default(&out_layout, sound_.channels);
    SwrContext* resample = nullptr;
    Check(swr_alloc_set_opts2(&resample, &out_layout, AV_SAMPLE_FMT_S16, kSoundRate,
                              &frame_->ch_layout, static_cast<AVSampleFormat>(frame_->format),
                              frame_->sample_rate, 0, nullptr));
    resample_.reset(resample);
    Check(swr_init(resample_.get()));
  }

  void Append(const std::uint8_t** data, int count) {
    const int room = swr_get_out_samples(resample_.get(), count);
    if (room <= 0) return;
    const std::size_t had = sound_.samples.size();
    sound_.samples.resize(had + static_cast<std::size_t>(room) * sound_.channels);
    std::uint8_t* out[] = {reinterpret_cast<std::uint8_t*>(sound_.samples.data() + had)};
    const int made = swr_convert(resample_.get(), out, room, data, count);
    Check(made);
    sound_.samples.resize(had + static_cast<std::size_t>(made) * sound_.channels);
    if (sound_.Length() > kMaxSampleFrames) {
      throw SoundError(SoundError::Kind::kTooLong, name_, "");
    }
  }

  std::string name_;
  std::unique_ptr<AVFormatContext, InputDeleter> input_;
  std::unique_ptr<AVCodecContext, CodecDeleter> codec_;
  std::unique_ptr<AVFrame, FrameDeleter> frame_;
  std::unique_ptr<AVPacket, PacketDeleter> packet_;
  std::unique_ptr<SwrContext, ResampleDeleter> resample_;
  int stream_ = -1;
  Sound sound_;
};

long long FloorDivide(long long a, long long b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

}  // namespace

SoundError::SoundError(Kind kind, std::string name, const std::string& detail)
    : std::runtime_error(Fill(LineOf(kind), {name, detail})),
      kind_(kind),
      name_(std::move(name)),
      detail_(detail) {}

Message SoundError::Said() const { return {kSoundContext, LineOf(kind_), {name_, detail_}}; }

Sound DecodeSound(const std::string& path, const std::string& name) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) throw SoundError(SoundError::Kind::kMissing, name, "");
    throw SoundError(SoundError::Kind::kUnreadable, name, std::strerror(errno));
  }
  if (S_ISDIR(st.st_mode)) throw SoundError(SoundError::Kind::kUnreadable, name, "it is a folder");
  // The libraries would say what they find wrong on standard error; the
  // program says it in its own line.
  av_log_set_level(AV_LOG_QUIET);
  return Decoder(path, name).Run();
}

FolderSound LoadFolderSound(const std::string& folder, const std::string& sound) {
  FolderSound loaded;
  if (sound.empty()) return loaded;
  try {
    loaded.sound = std::make_shared<const Sound>(DecodeSound(SoundPathIn(folder, sound), sound));
  } catch (const SoundError& e) {
    loaded.problem = e.Said();
  } catch (const std::bad_alloc&) {
    loaded.problem = SoundError(SoundError::Kind::kNoMemory, sound, "").Said();
  }
  return loaded;
}

long long SampleAtFrame(long long frame, long long offset, int fps) {
  return FloorDivide((frame - offset) * kSoundRate, std::max(fps, 1));
}

std::string SoundPathIn(const std::string& folder, const std::string& sound) {
  if (sound.empty() || sound[0] == '/') return sound;
  return (std::filesystem::path(folder) / sound).string();
}

std::string SoundPathFor(const std::string& folder, const std::string& chosen) {
  std::error_code error;
  const auto file = std::filesystem::absolute(chosen, error);
  const auto base = std::filesystem::absolute(folder, error);
  if (error) return chosen;
  const auto relative = file.lexically_normal().lexically_relative(base.lexically_normal());
  return relative.empty() ? file.string() : relative.string();
}

std::vector<WaveSlice> Waveform(const Sound& sound, long long offset, int fps, long long first,
                                long long count) {
  std::vector<WaveSlice> slices(static_cast<std::size_t>(std::max(count, 0LL)));
  const long long length = sound.Length();
  const int channels = std::max(sound.channels, 1);
  for (long long i = 0; i < count; ++i) {
    const long long begin = std::clamp(SampleAtFrame(first + i, offset, fps), 0LL, length);
    const long long end = std::clamp(SampleAtFrame(first + i + 1, offset, fps), 0LL, length);
    if (end <= begin) continue;
    const std::int16_t* at = sound.samples.data() + begin * channels;
    const std::int16_t* stop = sound.samples.data() + end * channels;
    int low = 0;
    int high = 0;
    double squares = 0;
    for (; at < stop; ++at) {
      const int v = *at;
      low = std::min(low, v);
      high = std::max(high, v);
      squares += static_cast<double>(v) * v;
    }
    WaveSlice& slice = slices[static_cast<std::size_t>(i)];
    slice.low = static_cast<float>(low) / 32768.0F;
    slice.high = static_cast<float>(high) / 32768.0F;
    slice.loudness = static_cast<float>(
        std::sqrt(squares / static_cast<double>((end - begin) * channels)) / 32768.0);
  }
  return slices;
}

void CopySamples(const Sound& sound, long long at, long long count, int channels,
                 std::int16_t* out) {
  for (long long i = 0; i < count; ++i) {
    const long long s = at + i;
    if (channels == 1) {
      const int sum = sound.At(s, 0) + (sound.channels == 2 ? sound.At(s, 1) : sound.At(s, 0));
      *out++ = static_cast<std::int16_t>(sum / 2);
    } else {
      for (int c = 0; c < channels; ++c) *out++ = sound.At(s, c);
    }
  }
}

}  // namespace kestrin::animation

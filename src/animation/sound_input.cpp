// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/sound_input.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cerrno>
#include <numeric>
#include <optional>

#include "animation/av_handles.h"

namespace kestrin::animation {

namespace {

constexpr int kIoBufferBytes = 64 * 1024;
constexpr long long kMaxSampleFrames = kMaxSoundSeconds * kSoundRate;
// Restart points lie about this far apart (a divisor of the input rate:
// two a second), and the anchor this far after the packet, past any
// codec's own pre-roll (Opus asks 80 ms) and the overlap of its transforms.
constexpr int kPointsASecond = 2;
constexpr int kSettleDivisor = 5;  // 200 ms
// The highest input rate taken: above the highest studio rates (768 kHz),
// a header's rate is no sound's (and would have the resampler ask for
// gigabytes).
constexpr int kMostInputRate = 768000;
// A restart whose anchor has not come after this many packets gives up.
constexpr int kMostSettlePackets = 1000;

// The descriptor as FFmpeg's input, read with pread and never past the
// size the file had when it was opened.
struct Io {
  const OpenedFile* file = nullptr;
  std::uint64_t at = 0;
  const SoundCancel* cancel = nullptr;
};

bool Cancelled(const SoundCancel* cancel) { return cancel != nullptr && *cancel && (*cancel)(); }

int ReadIo(void* opaque, std::uint8_t* buffer, int size) {
  auto& io = *static_cast<Io*>(opaque);
  if (Cancelled(io.cancel)) return AVERROR_EXIT;
  const long long n = ReadOpenedAt(*io.file, io.at, buffer, static_cast<std::size_t>(size));
  if (n < 0) return AVERROR(errno);
  if (n == 0) return AVERROR_EOF;
  io.at += static_cast<std::uint64_t>(n);
  return static_cast<int>(n);
}

std::int64_t SeekIo(void* opaque, std::int64_t offset, int whence) {
  auto& io = *static_cast<Io*>(opaque);
  const auto size = static_cast<std::int64_t>(io.file->size);
  std::int64_t to = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return size;
    case SEEK_SET:
      to = offset;
      break;
    case SEEK_CUR:
      to = static_cast<std::int64_t>(io.at) + offset;
      break;
    case SEEK_END:
      to = size + offset;
      break;
    default:
      return AVERROR(EINVAL);
  }
  if (to < 0) return AVERROR(EINVAL);
  io.at = static_cast<std::uint64_t>(to);
  return to;
}

int Interrupted(void* opaque) { return Cancelled(static_cast<const SoundCancel*>(opaque)) ? 1 : 0; }

// The file opened is the only one read: a playlist, a reference to another
// file or an URL inside it opens nothing.
int RefuseOpen(AVFormatContext* /*s*/, AVIOContext** /*pb*/, const char* /*url*/, int /*flags*/,
               AVDictionary** /*options*/) {
  return AVERROR(EPERM);
}

struct IoFreer {
  void operator()(AVIOContext* io) const {
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};
struct ResampleFreer {
  void operator()(SwrContext* s) const { swr_free(&s); }
};

std::int64_t FramePts(const AVFrame& frame) {
  return frame.pts != AV_NOPTS_VALUE ? frame.pts : frame.best_effort_timestamp;
}

// Input samples of one step at `rate` that fall exactly on an output
// sample, and the output samples of that step.
struct Phase {
  long long input = 1;
  long long output = 1;
};
Phase PhaseOf(int rate) {
  const int common = std::gcd(rate, kSoundRate);
  return {rate / common, kSoundRate / common};
}

}  // namespace

struct SoundDecoder::Impl {
  Impl(const SoundSource& s, SoundCancel c, std::vector<RestartPoint>* r)
      : source(s), cancel(std::move(c)), record(r) {}
  ~Impl() { av_channel_layout_uninit(&input_layout); }

  const SoundSource& source;
  SoundCancel cancel;
  std::vector<RestartPoint>* record;
  Io io;
  // Freed after the demuxer, which reads through it.
  std::unique_ptr<AVIOContext, IoFreer> avio;
  std::unique_ptr<AVFormatContext, av::InputCloser> format;
  std::unique_ptr<AVCodecContext, av::CodecFreer> codec;
  std::unique_ptr<AVFrame, av::FrameFreer> frame;
  std::unique_ptr<AVPacket, av::PacketFreer> packet;
  std::unique_ptr<SwrContext, ResampleFreer> resample;
  int stream = -1;
  int channels = 0;
  // The input the resampler was made for.
  int input_rate = 0;
  int input_format = -1;
  AVChannelLayout input_layout{};
  long long position = 0;     // sample frames made
  long long input_count = 0;  // input samples taken, counted as the first decode does
  long long skip_input = 0;   // input samples still to pass over after a restart
  bool ended = false;
  std::vector<std::int16_t> carry;  // made by a restart, handed out by the next Next

  // Noting restart points (the first decode).
  bool recording = true;
  long long next_mark = 0;
  std::optional<RestartPoint> pending;
  long long pending_settle = 0;
  std::int64_t last_packet_pts = AV_NOPTS_VALUE;
  std::int64_t last_frame_pts = AV_NOPTS_VALUE;

  void Check(int code) const {
    if (code >= 0) return;
    if (code == AVERROR_EXIT || Cancelled(&cancel)) throw SoundCancelled();
    // FFmpeg says it has no memory when a header asks for absurd sizes
    // (tens of thousands of channels, say): the file is what is wrong.
    if (code == AVERROR_INVALIDDATA) {
      throw SoundError(SoundError::Reason::kUnknownFormat, source.name);
    }
    if (code == AVERROR(ENOMEM)) throw SoundError(SoundError::Reason::kAbsurdSize, source.name);
    throw SoundError(SoundError::Kind::kUnreadable, source.name, av::ErrorText(code));
  }

  void OpenInput() {
    io = Io{&source.file, 0, &cancel};
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
    if (buffer == nullptr) throw std::bad_alloc();
    AVIOContext* context =
        avio_alloc_context(buffer, kIoBufferBytes, 0, &io, ReadIo, nullptr, SeekIo);
    if (context == nullptr) {
      av_free(buffer);
      throw std::bad_alloc();
    }
    avio.reset(context);
    AVFormatContext* input = avformat_alloc_context();
    if (input == nullptr) throw std::bad_alloc();
    input->pb = context;
    input->flags |= AVFMT_FLAG_CUSTOM_IO;
    input->io_open = RefuseOpen;
    input->interrupt_callback = AVIOInterruptCB{Interrupted, &cancel};
    // The name only hints at the format by its extension; nothing opens it.
    Check(avformat_open_input(&input, source.name.c_str(), nullptr, nullptr));
    format.reset(input);
    Check(avformat_find_stream_info(format.get(), nullptr));
  }

  void OpenDecoder() {
    const AVCodec* found = nullptr;
    stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &found, 0);
    if (stream < 0 || found == nullptr) {
      throw SoundError(SoundError::Kind::kNoSound, source.name, "");
    }
    if (format->duration != AV_NOPTS_VALUE && format->duration / AV_TIME_BASE > kMaxSoundSeconds) {
      throw SoundError(SoundError::Kind::kTooLong, source.name, "");
    }
    const AVStream* in = format->streams[stream];
    codec.reset(avcodec_alloc_context3(found));
    if (!codec) throw std::bad_alloc();
    Check(avcodec_parameters_to_context(codec.get(), in->codecpar));
    codec->pkt_timebase = in->time_base;
    Check(avcodec_open2(codec.get(), found, nullptr));
    channels = codec->ch_layout.nb_channels == 1 ? 1 : 2;
    frame.reset(av_frame_alloc());
    packet.reset(av_packet_alloc());
    if (!frame || !packet) throw std::bad_alloc();
  }

  bool Next(std::vector<std::int16_t>& out) {
    if (!carry.empty()) {
      out.insert(out.end(), carry.begin(), carry.end());
      carry.clear();
      return true;
    }
    const std::size_t had = out.size();
    while (!ended && out.size() == had) {
      const int status = av_read_frame(format.get(), packet.get());
      if (status == AVERROR_EOF) {
        avcodec_send_packet(codec.get(), nullptr);
        Receive(out);
        if (resample) Append(nullptr, 0, out);
        ended = true;
        break;
      }
      Check(status);
      if (packet->stream_index == stream) {
        NotePacket();
        // A damaged packet in the middle is passed over, as players do.
        if (avcodec_send_packet(codec.get(), packet.get()) >= 0) Receive(out);
      }
      av_packet_unref(packet.get());
    }
    return out.size() > had;
  }

  void Receive(std::vector<std::int16_t>& out) {
    while (avcodec_receive_frame(codec.get(), frame.get()) >= 0) {
      Take(out);
      av_frame_unref(frame.get());
    }
  }

  // The decoded frame into the resampler, less what a restart passes over.
  void Take(std::vector<std::int16_t>& out) {
    const int count = frame->nb_samples;
    const auto skip = static_cast<int>(std::min<long long>(skip_input, count));
    skip_input -= skip;
    if (skip < count) {
      if (!resample || Changed()) Configure(out);
      NoteFrame();
      std::vector<const std::uint8_t*> planes(frame->extended_data,
                                              frame->extended_data + PlaneCount());
      const int bytes = av_get_bytes_per_sample(static_cast<AVSampleFormat>(frame->format));
      const int step = PlaneCount() == 1 ? bytes * frame->ch_layout.nb_channels : bytes;
      for (const std::uint8_t*& plane : planes) plane += static_cast<std::ptrdiff_t>(skip) * step;
      Append(planes.data(), count - skip, out);
    }
    input_count += count;
  }

  int PlaneCount() const {
    return av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format)) != 0
               ? frame->ch_layout.nb_channels
               : 1;
  }

  bool Changed() const {
    return frame->sample_rate != input_rate || frame->format != input_format ||
           av_channel_layout_compare(&frame->ch_layout, &input_layout) != 0;
  }

  // From the first decoded frame's layout (a file's header may not say it),
  // and again should a stream change its rate or layout on the way: the
  // old resampler's last samples go out first.
  void Configure(std::vector<std::int16_t>& out) {
    if (frame->sample_rate <= 0 || frame->sample_rate > kMostInputRate) {
      throw SoundError(SoundError::Reason::kImpossibleRate, source.name);
    }
    if (resample) {
      Append(nullptr, 0, out);
      recording = false;  // the count of input samples no longer maps on the output
    }
    AVChannelLayout out_layout{};
    av_channel_layout_default(&out_layout, channels);
    SwrContext* made = nullptr;
    Check(swr_alloc_set_opts2(&made, &out_layout, AV_SAMPLE_FMT_S16, kSoundRate, &frame->ch_layout,
                              static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                              nullptr));
    resample.reset(made);
    Check(swr_init(resample.get()));
    input_rate = frame->sample_rate;
    input_format = frame->format;
    av_channel_layout_uninit(&input_layout);
    Check(av_channel_layout_copy(&input_layout, &frame->ch_layout));
  }

  void Append(const std::uint8_t** data, int count, std::vector<std::int16_t>& out) {
    const int room = swr_get_out_samples(resample.get(), count);
    if (room <= 0) return;
    const std::size_t had = out.size();
    out.resize(had + static_cast<std::size_t>(room) * channels);
    std::uint8_t* to[] = {reinterpret_cast<std::uint8_t*>(out.data() + had)};
    const int made = swr_convert(resample.get(), to, room, data, count);
    Check(made);
    out.resize(had + static_cast<std::size_t>(made) * channels);
    position += made;
    if (position > kMaxSampleFrames) throw SoundError(SoundError::Kind::kTooLong, source.name, "");
  }

  // A packet where a restart point may begin (every half second of input).
  void NotePacket() {
    if (record == nullptr || !recording) return;
    const std::int64_t pts = packet->pts;
    if (pts == AV_NOPTS_VALUE || (last_packet_pts != AV_NOPTS_VALUE && pts <= last_packet_pts)) {
      recording = false;  // packets a restart could not tell apart
      return;
    }
    last_packet_pts = pts;
    if (pending || input_rate == 0 || input_count < next_mark) return;
    pending = RestartPoint{.packet_pos = packet->pos, .packet_pts = pts};
    const long long preroll = codec->seek_preroll;
    pending_settle = input_count + std::max<long long>(preroll, input_rate / kSettleDivisor);
  }

  // The frame about to be resampled, which may be the anchor of the
  // pending restart point.
  void NoteFrame() {
    if (record == nullptr || !recording) return;
    const std::int64_t pts = FramePts(*frame);
    if (pts == AV_NOPTS_VALUE || (last_frame_pts != AV_NOPTS_VALUE && pts <= last_frame_pts)) {
      recording = false;
      return;
    }
    last_frame_pts = pts;
    if (!pending || input_count < pending_settle) return;
    const Phase phase = PhaseOf(input_rate);
    RestartPoint point = *pending;
    point.anchor_pts = pts;
    point.anchor_input = input_count;
    point.start_input = (input_count + phase.input - 1) / phase.input * phase.input;
    point.output = point.start_input / phase.input * phase.output;
    record->push_back(point);
    pending.reset();
    next_mark = input_count + input_rate / kPointsASecond;
  }

  // Reads packets, without decoding them, up to the restart point's.
  bool FindPacket(const RestartPoint& point) {
    for (;;) {
      const int status = av_read_frame(format.get(), packet.get());
      if (status < 0) {
        if (status == AVERROR_EXIT || Cancelled(&cancel)) throw SoundCancelled();
        return false;
      }
      if (packet->stream_index != stream) {
        av_packet_unref(packet.get());
        continue;
      }
      const std::int64_t pts = packet->pts;
      const bool known = point.packet_pos >= 0 && packet->pos >= 0;
      if (pts == point.packet_pts && (!known || packet->pos == point.packet_pos)) return true;
      av_packet_unref(packet.get());
      // Past it: a seek that landed only near it (an MP3's) says so.
      if ((known && packet->pos > point.packet_pos) ||
          (pts != AV_NOPTS_VALUE && pts > point.packet_pts)) {
        return false;
      }
    }
  }

  // Decodes from the restart packet (held in `packet`) up to the anchor,
  // and from there on into `carry`.
  bool Settle(const RestartPoint& point) {
    for (int n = 0; n < kMostSettlePackets; ++n) {
      if (n > 0 && !ReadStreamPacket()) return false;
      const bool sent = avcodec_send_packet(codec.get(), packet.get()) >= 0;
      av_packet_unref(packet.get());
      while (sent && avcodec_receive_frame(codec.get(), frame.get()) >= 0) {
        const std::int64_t pts = FramePts(*frame);
        if (pts == AV_NOPTS_VALUE || pts < point.anchor_pts) {
          av_frame_unref(frame.get());
          continue;
        }
        if (pts > point.anchor_pts) return false;
        input_count = point.anchor_input;
        skip_input = point.start_input - point.anchor_input;
        position = point.output;
        Take(carry);
        av_frame_unref(frame.get());
        Receive(carry);
        return true;
      }
    }
    return false;
  }

  bool ReadStreamPacket() {
    for (;;) {
      const int status = av_read_frame(format.get(), packet.get());
      if (status < 0) {
        if (status == AVERROR_EXIT || Cancelled(&cancel)) throw SoundCancelled();
        return false;
      }
      if (packet->stream_index == stream) return true;
      av_packet_unref(packet.get());
    }
  }

  bool Restart(const RestartPoint& point) {
    record = nullptr;
    ended = false;
    carry.clear();
    resample.reset();
    avcodec_flush_buffers(codec.get());
    bool found = av_seek_frame(format.get(), stream, point.packet_pts, AVSEEK_FLAG_BACKWARD) >= 0 &&
                 FindPacket(point);
    if (!found) {
      // Read from the start instead, demuxing only, which finds it
      // wherever the seek went.
      format.reset();
      avio.reset();
      OpenInput();
      found = FindPacket(point);
    }
    return found && Settle(point);
  }
};

SoundDecoder::SoundDecoder(const SoundSource& source, SoundCancel cancel,
                           std::vector<RestartPoint>* record)
    : impl_(std::make_unique<Impl>(source, std::move(cancel), record)) {
  // The libraries would say what they find wrong on standard error; the
  // program says it in its own line.
  av_log_set_level(AV_LOG_QUIET);
  impl_->OpenInput();
  impl_->OpenDecoder();
}

SoundDecoder::~SoundDecoder() = default;

int SoundDecoder::Channels() const { return impl_->channels; }

bool SoundDecoder::Next(std::vector<std::int16_t>& out) { return impl_->Next(out); }

long long SoundDecoder::Position() const { return impl_->position; }

bool SoundDecoder::Restart(const RestartPoint& point) { return impl_->Restart(point); }

}  // namespace kestrin::animation

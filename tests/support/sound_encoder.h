// SPDX-License-Identifier: GPL-3.0-or-later
// Compressed sound files for the tests, made by FFmpeg's own encoders and
// muxers (Opus in Ogg, MP3, Vorbis, AAC in MP4, FLAC), from 16-bit samples
// the test knows; and noise whose every stretch differs, so a misplaced
// sample shows.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrin::testing {

// Pairs a muxer with an encoder for EncodeSoundFile; both are looked up by name in FFmpeg, so a
// name this build lacks makes the encode throw.
struct SoundFormat {
  const char* muxer;    // "ogg", "mp3", "mp4", "flac", "wav"
  const char* encoder;  // "libopus", "libmp3lame", "aac", "flac", "pcm_s16le"
  const char* file;     // a name with the usual extension
};

// A tone that glides and noise under it, `seconds` long, at half loudness.
inline std::vector<std::int16_t> GlideAndNoise(int rate, int channels, double seconds) {
  // The fixed seed makes the noise the same on every run, so a test can rebuild the exact samples.
  std::minstd_rand noise(11);
  const auto frames = static_cast<long long>(seconds * rate);
  std::vector<std::int16_t> out(static_cast<std::size_t>(frames * channels));
  double phase = 0;
  for (long long i = 0; i < frames; ++i) {
    // Phase is summed step by step so the glide has no jumps; the pitch rises from 200 Hz to 800
    // Hz over each second and starts again, e.g. at i = rate / 2 the step is 2π·500 / rate.
    phase += 2 * 3.14159265358979 * (200.0 + 600.0 * static_cast<double>(i % rate) / rate) / rate;
    for (int c = 0; c < channels; ++c) {
      // The tone reaches 0.4 and the noise 0.1, so v stays within ±0.5 and v * 32767 fits an
      // int16; channel c's tone is shifted by c radians.
      const double v =
          0.4 * std::sin(phase + c) + 0.1 * (static_cast<int>(noise() % 2001) - 1000) / 1000.0;
      out[static_cast<std::size_t>(i * channels + c)] = static_cast<std::int16_t>(v * 32767);
    }
  }
  return out;
}

// Writes `samples` (`channels` interleaved at `rate`) to `path` in `format`.
inline void EncodeSoundFile(const std::string& path, const SoundFormat& format, int rate,
                            int channels, const std::vector<std::int16_t>& samples) {
  const auto fail = [&](const char* what) {
    throw std::runtime_error(std::string(what) + " for " + format.encoder);
  };
  const AVCodec* codec = avcodec_find_encoder_by_name(format.encoder);
  if (codec == nullptr) fail("no encoder");
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, format.muxer, path.c_str()) < 0)
    fail("no muxer");
  AVStream* stream = avformat_new_stream(out, nullptr);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->sample_rate = rate;
  av_channel_layout_default(&context->ch_layout, channels);
  // Takes the encoder's first listed sample format; the copy below handles only S16, S32 and
  // float, packed or planar.
  context->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  // 96 kbit/s per channel, e.g. 192000 for stereo.
  context->bit_rate = 96000L * channels;
  // With a time base of 1 / rate, a frame's pts is the index of its first sample, as set below.
  context->time_base = {1, rate};
  // Muxers with this flag, such as MP4, want the codec headers in extradata, which the encoder
  // fills only if asked before it opens.
  if ((out->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  if (avcodec_open2(context, codec, nullptr) < 0) fail("cannot open the encoder");
  // Copied after avcodec_open2, so the stream also gets what opening filled in.
  avcodec_parameters_from_context(stream->codecpar, context);
  stream->time_base = context->time_base;
  if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) fail("cannot write");
  if (avformat_write_header(out, nullptr) < 0) fail("no header");
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  // A frame_size of 0 means the encoder takes any count, and chunks of 1024 are used; the last
  // chunk is what remains, e.g. 2500 samples give 1024, 1024 and 452.
  const int size = context->frame_size > 0 ? context->frame_size : 1024;
  // Moves every ready packet to the file, rescaling its times from 1 / rate to the stream's time
  // base, which the muxer may have changed in write_header.
  const auto drain = [&] {
    while (avcodec_receive_packet(context, packet) == 0) {
      av_packet_rescale_ts(packet, context->time_base, stream->time_base);
      packet->stream_index = stream->index;
      av_interleaved_write_frame(out, packet);
    }
  };
  const long long total = static_cast<long long>(samples.size()) / channels;
  for (long long at = 0; at < total; at += size) {
    const int n = static_cast<int>(std::min<long long>(size, total - at));
    frame->nb_samples = n;
    frame->format = context->sample_fmt;
    frame->sample_rate = rate;
    av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
    // A new buffer is needed each time round because av_frame_unref below gives the last one back.
    av_frame_get_buffer(frame, 0);
    const auto fmt = static_cast<AVSampleFormat>(frame->format);
    const bool planar = av_sample_fmt_is_planar(fmt) != 0;
    for (int i = 0; i < n; ++i) {
      for (int c = 0; c < channels; ++c) {
        const std::int16_t v = samples[static_cast<std::size_t>((at + i) * channels + c)];
        const int plane = planar ? c : 0;
        const int index = planar ? i : i * channels + c;
        // S16 is stored as it is, S32 shifted up 16 bits, float scaled to -1..1: -32768 becomes
        // -1.0.
        switch (av_get_packed_sample_fmt(fmt)) {
          case AV_SAMPLE_FMT_S16:
            reinterpret_cast<std::int16_t*>(frame->extended_data[plane])[index] = v;
            break;
          case AV_SAMPLE_FMT_S32:
            reinterpret_cast<std::int32_t*>(frame->extended_data[plane])[index] = v * 65536;
            break;
          case AV_SAMPLE_FMT_FLT:
            reinterpret_cast<float*>(frame->extended_data[plane])[index] = v / 32768.0F;
            break;
          default:
            fail("an unknown sample format");
        }
      }
    }
    frame->pts = at;
    if (avcodec_send_frame(context, frame) < 0) fail("cannot encode");
    av_frame_unref(frame);
    drain();
  }
  // A null frame flushes the encoder, so packets it held back are written before the trailer.
  avcodec_send_frame(context, nullptr);
  drain();
  av_write_trailer(out);
  avio_closep(&out->pb);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  avformat_free_context(out);
}

}  // namespace kestrin::testing

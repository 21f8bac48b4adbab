// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/mp4_audio.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <string>
#include <vector>

#include "animation/av_handles.h"
#include "export/writers.h"

namespace kestrin::animation {

namespace {

// Raises EncoderFailed for a negative libav return code, naming the step and giving the library's
// text for the code; zero and positive codes pass through.
void CheckAac(int code, const char* what) {
  if (code >= 0) return;
  EncoderFailed(std::string(what) + ": " + av::ErrorText(code));
}

}  // namespace

// Holds the AAC encoder and its buffers behind Mp4Audio, so the header needs no FFmpeg types; the
// destructor frees the codec context, frame and packet, while the stream belongs to the format
// context.
struct Mp4Audio::Coder {
  explicit Coder(std::shared_ptr<const Sound> s)
      : sound(std::move(s)), reader(sound, SoundReader::Mode::kFromStart) {}

  std::shared_ptr<const Sound> sound;
  // Decodes the sound as the video goes, exactly as one decode from its
  // start gives it.
  SoundReader reader;
  std::vector<std::int16_t> samples;  // one frame's, interleaved
  // The sound's sample that stream sample 0 reads, so stream sample n is the sound's sample start
  // + n.
  long long start = 0;
  long long coded = 0;  // samples sent to the encoder
  AVStream* stream = nullptr;
  AVCodecContext* codec = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;

  ~Coder() {
    avcodec_free_context(&codec);
    av_frame_free(&frame);
    av_packet_free(&packet);
  }

  // One frame of `count` samples from the stream's sample `coded`.
  void Send(int count, const Write& write) {
    frame->nb_samples = count;
    // The encoder may still hold a reference to the frame's buffer, so the buffer is made writable
    // before it is filled again.
    CheckAac(av_frame_make_writable(frame), "aac");
    const int channels = sound->Channels();
    samples.resize(static_cast<std::size_t>(count) * channels);
    reader.Read(start + coded, count, samples.data());
    for (int c = 0; c < channels; ++c) {
      auto* out = reinterpret_cast<float*>(frame->extended_data[c]);
      for (int i = 0; i < count; ++i) {
        // The reader gives interleaved int16 samples; the planar float frame takes channel c's
        // sample i from i * channels + c, scaled so that -32768 becomes -1.0 and 32767 just under
        // 1.0.
        out[i] = static_cast<float>(samples[static_cast<std::size_t>(i) * channels + c]) / 32768.0F;
      }
    }
    // The time base is one sample, so a frame's pts is its first sample's index: the third full
    // frame of 1024 samples gets pts 2048.
    frame->pts = coded;
    coded += count;
    CheckAac(avcodec_send_frame(codec, frame), "aac");
    Drain(write);
  }

  void Drain(const Write& write) {
    for (;;) {
      const int status = avcodec_receive_packet(codec, packet);
      // EAGAIN means the encoder needs more input and EOF means it is fully flushed; both end the
      // loop, and any other negative status raises.
      if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return;
      CheckAac(status, "aac");
      // The muxer may change the stream's time base when it writes the header, so each packet is
      // rescaled from the codec's time base.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      write(packet);
    }
  }
};

Mp4Audio::Mp4Audio(AVFormatContext* format, std::shared_ptr<const Sound> sound, long long start)
    : coder_(std::make_unique<Coder>(std::move(sound))) {
  Coder& c = *coder_;
  c.start = start;
  const AVCodec* aac = avcodec_find_encoder_by_name("aac");
  if (!aac) EncoderFailed("FFmpeg has no aac encoder");
  c.stream = avformat_new_stream(format, nullptr);
  c.codec = avcodec_alloc_context3(aac);
  c.frame = av_frame_alloc();
  c.packet = av_packet_alloc();
  // The four allocations are checked together, after all of them have run.
  if (!c.stream || !c.codec || !c.frame || !c.packet) EncoderFailed("out of memory");
  c.codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
  c.codec->sample_rate = kSoundRate;
  av_channel_layout_default(&c.codec->ch_layout, c.sound->Channels());
  // 96 kb/s for each channel: 192000 for stereo.
  c.codec->bit_rate = 96000LL * c.sound->Channels();
  c.codec->time_base = AVRational{1, kSoundRate};
  if (format->oformat->flags & AVFMT_GLOBALHEADER) c.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  CheckAac(avcodec_open2(c.codec, aac, nullptr), "aac");
  // Copied after avcodec_open2, so the stream gets the codec's extradata, which a global header
  // needs.
  CheckAac(avcodec_parameters_from_context(c.stream->codecpar, c.codec), "aac");
  c.stream->time_base = c.codec->time_base;
  c.frame->format = AV_SAMPLE_FMT_FLTP;
  c.frame->sample_rate = kSoundRate;
  CheckAac(av_channel_layout_copy(&c.frame->ch_layout, &c.codec->ch_layout), "aac");
  // frame_size is known only once the encoder is open; the buffer is allocated once at this full
  // size, and a shorter last frame only lowers nb_samples.
  c.frame->nb_samples = c.codec->frame_size;
  CheckAac(av_frame_get_buffer(c.frame, 0), "aac");
}

Mp4Audio::~Mp4Audio() = default;

void Mp4Audio::CodeUntil(long long until, const Write& write) {
  Coder& c = *coder_;
  while (c.coded + c.codec->frame_size <= until) c.Send(c.codec->frame_size, write);
}

void Mp4Audio::Finish(long long end, const Write& write) {
  Coder& c = *coder_;
  CodeUntil(end, write);
  // The encoder takes a shorter last frame, so the stream ends with the
  // video rather than up to a frame of samples after it.
  if (end > c.coded) c.Send(static_cast<int>(end - c.coded), write);
  // A null frame puts the encoder into flush mode; Drain then writes what it still holds until it
  // reports EOF.
  CheckAac(avcodec_send_frame(c.codec, nullptr), "aac");
  c.Drain(write);
}

}  // namespace kestrin::animation

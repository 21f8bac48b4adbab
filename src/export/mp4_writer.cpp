// SPDX-License-Identifier: GPL-3.0-or-later
// H.264 video in MP4 with FFmpeg's libraries: libswscale turns the BGR
// frames into yuv420p, libavcodec's libx264 encoder codes them and
// libavformat's mp4 muxer writes the file (index at the front, so a player
// can start before it has it all). yuv420p needs an even size: an odd width
// or height gets a black column or row at the right or bottom.
//
// The muxer writes through our own I/O context into the safe output (so
// its bytes pass the same fault seam and fail with the same messages as
// the other formats'); for the index at the front it reads the file back by
// the output's path.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "animation/av_handles.h"
#include "export/mp4_audio.h"
#include "export/writers.h"
#include "platform/errors.h"

namespace kestrin::animation {

namespace {

// x264's constant quality. On a drawn frame (thin coloured lines on black)
// the halved colour resolution of yuv420p costs far more than the coding:
// about 39 dB even without any loss in x264, about 38.5 dB at 18.
constexpr const char* kQuality = "18";
// x264's own default, as the ffmpeg command line has it: "fast" is a tenth
// quicker but its files are a few hundredths larger at the same quality.
constexpr const char* kPreset = "medium";

void CheckAv(int code, const char* what) {
  if (code < 0) EncoderFailed(std::string(what) + ": " + av::ErrorText(code));
}

using CodecDeleter = av::CodecFreer;
using FrameDeleter = av::FrameFreer;
using PacketDeleter = av::PacketFreer;
using ScaleDeleter = av::ScaleFreer;
struct FormatDeleter {
  void operator()(AVFormatContext* f) const { avformat_free_context(f); }
};
// Our I/O context and its buffer; freed without a flush, which after a
// failure would only write again.
struct IoDeleter {
  void operator()(AVIOContext* io) const {
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};

// The muxer's write callback takes const bytes from libavformat 61 on.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
using PacketBytes = const std::uint8_t*;
#else
using PacketBytes = std::uint8_t*;
#endif

constexpr int kIoBufferSize = 64 * 1024;
// An AVDictionary that the libraries take by address and may replace.
class Dictionary {
 public:
  Dictionary() = default;
  Dictionary(const Dictionary&) = delete;
  Dictionary& operator=(const Dictionary&) = delete;
  ~Dictionary() { av_dict_free(&dict_); }
  void Set(const char* key, const char* value) { av_dict_set(&dict_, key, value, 0); }
  AVDictionary** Address() { return &dict_; }

 private:
  AVDictionary* dict_ = nullptr;
};

int Even(int n) { return n + (n & 1); }

class Mp4Writer : public AnimationWriter {
 public:
  explicit Mp4Writer(const WriterTarget& target) : target_(target) {
    // The libraries talk on standard error at "info" level; the program
    // reports their failures itself.
    av_log_set_level(AV_LOG_ERROR);
    const int width = Even(target.width);
    const int height = Even(target.height);
    AVFormatContext* format = nullptr;
    // The muxer reads the file back by this name to put the index first;
    // "file:" keeps a ":" in the name from reading as a protocol.
    const std::string url = "file:" + target.output->WritingPath();
    CheckAv(avformat_alloc_output_context2(&format, nullptr, "mp4", url.c_str()), "mp4 muxer");
    format_.reset(format);
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) EncoderFailed("FFmpeg has no libx264 encoder");
    stream_ = avformat_new_stream(format_.get(), nullptr);
    codec_.reset(avcodec_alloc_context3(codec));
    if (!stream_ || !codec_) EncoderFailed("out of memory");
    const int fps = target.options.fps;
    codec_->width = width;
    codec_->height = height;
    codec_->pix_fmt = AV_PIX_FMT_YUV420P;
    codec_->time_base = AVRational{1, fps};
    codec_->framerate = AVRational{fps, 1};
    codec_->color_range = AVCOL_RANGE_MPEG;
    codec_->colorspace = AVCOL_SPC_SMPTE170M;  // what libswscale converts with
    codec_->color_primaries = AVCOL_PRI_SMPTE170M;
    codec_->color_trc = AVCOL_TRC_SMPTE170M;
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) {
      codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    Dictionary codec_options;
    codec_options.Set("preset", kPreset);
    // As many threads as x264 finds cores for (libavcodec's default is one).
    codec_->thread_count = 0;
    codec_options.Set("crf", kQuality);
    CheckAv(avcodec_open2(codec_.get(), codec, codec_options.Address()), "libx264");
    CheckAv(avcodec_parameters_from_context(stream_->codecpar, codec_.get()), "libx264");
    stream_->time_base = codec_->time_base;
    stream_->avg_frame_rate = codec_->framerate;

    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!frame_ || !packet_) EncoderFailed("out of memory");
    frame_->format = AV_PIX_FMT_YUV420P;
    frame_->width = width;
    frame_->height = height;
    CheckAv(av_frame_get_buffer(frame_.get(), 0), "frame buffer");
    scale_.reset(sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, AV_PIX_FMT_YUV420P,
                                SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scale_) EncoderFailed("libswscale cannot convert BGR to yuv420p");
    if (width != target.width || height != target.height) padded_ = Raster(width, height);

    if (target.options.sound) {
      audio_ = std::make_unique<Mp4Audio>(format_.get(), target.options.sound,
                                          target.options.sound_start);
    }
    OpenOutput();
    Dictionary muxer_options;
    muxer_options.Set("movflags", "+faststart");
    Check(avformat_write_header(format_.get(), muxer_options.Address()), "mp4 muxer");
  }

  void Add(Raster frame, long long start, long long length) override {
    const Raster* picture = &frame;
    if (!padded_.Empty()) {
      // The black border stays black: only the picture's rows are copied.
      for (int y = 0; y < frame.Height(); ++y) {
        std::memcpy(padded_.Row(y), frame.Row(y), static_cast<std::size_t>(frame.Width()) * 3);
      }
      picture = &padded_;
    }
    CheckAv(av_frame_make_writable(frame_.get()), "frame buffer");
    const std::uint8_t* const source[] = {picture->Data()};
    const int source_stride[] = {picture->Stride()};
    sws_scale(scale_.get(), source, source_stride, 0, picture->Height(), frame_->data,
              frame_->linesize);
    spent_ = std::move(frame);
    // A held drawing is the same picture again for each frame time: the
    // video keeps one rate, and x264 makes each repeat a few bytes.
    for (long long k = 0; k < length; ++k) {
      frame_->pts = start + k;
      CheckAv(avcodec_send_frame(codec_.get(), frame_.get()), "libx264");
      Drain();
    }
    end_ = start + length;
    if (audio_) audio_->CodeUntil(SoundSamplesAt(end_), WriteSound());
  }

  Raster TakeSpent() override { return std::exchange(spent_, Raster()); }

  void Finish() override {
    CheckAv(avcodec_send_frame(codec_.get(), nullptr), "libx264");
    Drain();
    if (audio_) audio_->Finish(SoundSamplesAt(end_), WriteSound());
    Check(av_write_trailer(format_.get()), "mp4 muxer");
    avio_flush(io_.get());
    Check(io_->error, "mp4 muxer");
  }

 private:
  void OpenOutput() {
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (!buffer) EncoderFailed("out of memory");
    io_.reset(avio_alloc_context(buffer, kIoBufferSize, 1, this, nullptr, &Mp4Writer::WritePacket,
                                 &Mp4Writer::Seek));
    if (!io_) {
      av_free(buffer);
      EncoderFailed("out of memory");
    }
    format_->pb = io_.get();
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  }

  // No exception may cross libavformat's C frames: a failed write is
  // reported to it as an error and raised again after it returns.
  static int WritePacket(void* opaque, PacketBytes bytes, int size) {
    auto* self = static_cast<Mp4Writer*>(opaque);
    try {
      self->target_.output->Write(bytes, static_cast<std::size_t>(size));
      return size;
    } catch (const OutputError& e) {
      self->write_failure_ = std::current_exception();
      return AVERROR(e.ErrorCode() > 0 ? e.ErrorCode() : EIO);
    } catch (...) {
      self->write_failure_ = std::current_exception();
      return AVERROR(EIO);
    }
  }

  static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
    const int fd = static_cast<Mp4Writer*>(opaque)->target_.output->Fd();
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) {
      struct stat st {};
      return fstat(fd, &st) == 0 ? st.st_size : AVERROR(errno);
    }
    const off_t at = lseek(fd, static_cast<off_t>(offset), whence);
    return at < 0 ? AVERROR(errno) : at;
  }

  // A failed write of ours first (its message names the output), then
  // libavformat's own failures.
  void Check(int code, const char* what) const {
    if (write_failure_) std::rethrow_exception(write_failure_);
    CheckAv(code, what);
  }

  // Moves every packet the encoder has ready into the file.
  void Drain() {
    for (;;) {
      const int status = avcodec_receive_packet(codec_.get(), packet_.get());
      if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return;
      CheckAv(status, "libx264");
      av_packet_rescale_ts(packet_.get(), codec_->time_base, stream_->time_base);
      packet_->stream_index = stream_->index;
      Check(av_interleaved_write_frame(format_.get(), packet_.get()), "mp4 muxer");
    }
  }

  // The sound's samples up to frame time `frames` of the video.
  long long SoundSamplesAt(long long frames) const {
    return frames * kSoundRate / target_.options.fps;
  }
  Mp4Audio::Write WriteSound() {
    return [this](AVPacket* packet) {
      Check(av_interleaved_write_frame(format_.get(), packet), "mp4 muxer");
    };
  }

  WriterTarget target_;
  std::exception_ptr write_failure_;
  // Declared before format_, so freed after it.
  std::unique_ptr<AVIOContext, IoDeleter> io_;
  std::unique_ptr<AVFormatContext, FormatDeleter> format_;
  std::unique_ptr<AVCodecContext, CodecDeleter> codec_;
  std::unique_ptr<AVFrame, FrameDeleter> frame_;
  std::unique_ptr<AVPacket, PacketDeleter> packet_;
  std::unique_ptr<SwsContext, ScaleDeleter> scale_;
  AVStream* stream_ = nullptr;       // owned by format_
  Raster padded_;                    // the even-sized picture when the frames are odd
  Raster spent_;                     // a frame no longer needed, for the reader
  std::unique_ptr<Mp4Audio> audio_;  // the sound's stream, when there is a sound
  long long end_ = 0;                // the video's frame times so far
};

}  // namespace

std::unique_ptr<AnimationWriter> MakeMp4Writer(const WriterTarget& target) {
  return std::make_unique<Mp4Writer>(target);
}

}  // namespace kestrin::animation

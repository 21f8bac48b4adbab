// SPDX-License-Identifier: GPL-3.0-or-later
// Sources for the import tests, made by other writers than the program's:
// PNG pictures by FFmpeg's PNG encoder, an animated GIF by giflib and
// videos by FFmpeg's encoders and muxers (MP4, Matroska, WebM).
#pragma once

#include <gif_lib.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrin::testing {

// One source pixel: red, green, blue, alpha.
struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};
using PixelAt = std::function<Rgba(int x, int y)>;

struct CodecCloser {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};

// Encodes one picture with FFmpeg's PNG encoder (RGBA when `alpha`).
inline std::vector<std::uint8_t> PngBytes(int width, int height, const PixelAt& pixel,
                                          bool alpha = false) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
  std::unique_ptr<AVCodecContext, CodecCloser> context(avcodec_alloc_context3(codec));
  context->width = width;
  context->height = height;
  context->pix_fmt = alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
  context->time_base = {1, 1};
  if (avcodec_open2(context.get(), codec, nullptr) < 0) throw std::runtime_error("no PNG encoder");
  AVFrame* frame = av_frame_alloc();
  frame->width = width;
  frame->height = height;
  frame->format = context->pix_fmt;
  av_frame_get_buffer(frame, 0);
  const int channels = alpha ? 4 : 3;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgba p = pixel(x, y);
      std::uint8_t* to = frame->data[0] + static_cast<std::size_t>(y) * frame->linesize[0] +
                         static_cast<std::size_t>(x) * channels;
      to[0] = p.r;
      to[1] = p.g;
      to[2] = p.b;
      if (alpha) to[3] = p.a;
    }
  }
  avcodec_send_frame(context.get(), frame);
  avcodec_send_frame(context.get(), nullptr);
  AVPacket* packet = av_packet_alloc();
  std::vector<std::uint8_t> bytes;
  while (avcodec_receive_packet(context.get(), packet) == 0) {
    bytes.insert(bytes.end(), packet->data, packet->data + packet->size);
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  return bytes;
}

// An animated GIF by giflib: one full image a colour, each shown for
// `delay` hundredths of a second.
inline void WriteGif(const std::string& path, int width, int height,
                     const std::vector<Rgba>& colours, int delay) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (gif == nullptr) throw std::runtime_error("giflib cannot write " + path);
  std::vector<GifColorType> table(4);
  for (std::size_t i = 0; i < colours.size() && i < table.size(); ++i) {
    table[i] = {colours[i].r, colours[i].g, colours[i].b};
  }
  ColorMapObject* map = GifMakeMapObject(4, table.data());
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, width, height, 2, 0, map);
  std::vector<GifPixelType> row(static_cast<std::size_t>(width));
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const std::uint8_t control[4] = {0, static_cast<std::uint8_t>(delay & 0xFF),
                                     static_cast<std::uint8_t>(delay >> 8), 0};
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
    EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
    std::fill(row.begin(), row.end(), static_cast<GifPixelType>(i));
    for (int y = 0; y < height; ++y) EGifPutLine(gif, row.data(), width);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
}

// How a test video is written: its container follows the name (.mp4,
// .mkv, .webm, ...); `streamed` writes it as a live stream is, without
// going back to fill in lengths (a Matroska Segment of unknown size, no
// duration).
// `times`, when given, are the pictures' timestamps in seconds, instead of
// one picture every 1/fps.
struct VideoLayout {
  bool streamed = false;
  std::vector<int> times;
};

// A video: `frames` pictures at `fps`, each `picture(index, x, y)`, coded
// as MPEG-4 part 2 at a high quality (VP8 in WebM).
inline void WriteVideo(const std::string& path, int width, int height, int fps, int frames,
                       const std::function<Rgba(int index, int x, int y)>& picture,
                       const VideoLayout& layout = {}) {
  AVFormatContext* format = nullptr;
  avformat_alloc_output_context2(&format, nullptr, nullptr, path.c_str());
  if (format == nullptr) throw std::runtime_error("no container for " + path);
  const bool webm = std::string(format->oformat->name) == "webm";
  const AVCodec* codec = avcodec_find_encoder(webm ? AV_CODEC_ID_VP8 : AV_CODEC_ID_MPEG4);
  std::unique_ptr<AVCodecContext, CodecCloser> context(avcodec_alloc_context3(codec));
  context->width = width;
  context->height = height;
  context->pix_fmt = AV_PIX_FMT_YUV420P;
  context->time_base = {1, fps};
  context->framerate = {fps, 1};
  context->gop_size = 12;
  context->flags |= AV_CODEC_FLAG_QSCALE;
  context->global_quality = FF_QP2LAMBDA * 2;
  if (webm) context->bit_rate = 2'000'000;
  if (format->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(context.get(), codec, nullptr) < 0) throw std::runtime_error("no encoder");
  AVStream* stream = avformat_new_stream(format, nullptr);
  avcodec_parameters_from_context(stream->codecpar, context.get());
  stream->time_base = context->time_base;
  avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE);
  AVDictionary* options = nullptr;
  if (layout.streamed) av_dict_set(&options, "live", "1", 0);
  const int header = avformat_write_header(format, &options);
  av_dict_free(&options);
  if (header < 0) throw std::runtime_error("no header");
  AVPacket* packet = av_packet_alloc();
  const auto drain = [&] {
    while (avcodec_receive_packet(context.get(), packet) == 0) {
      av_packet_rescale_ts(packet, context->time_base, stream->time_base);
      packet->stream_index = stream->index;
      av_interleaved_write_frame(format, packet);
    }
  };
  AVFrame* frame = av_frame_alloc();
  frame->width = width;
  frame->height = height;
  frame->format = AV_PIX_FMT_YUV420P;
  av_frame_get_buffer(frame, 0);
  for (int i = 0; i < frames; ++i) {
    av_frame_make_writable(frame);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const Rgba p = picture(i, x, y);
        // Full-range grey levels are enough for these pictures.
        frame->data[0][y * frame->linesize[0] + x] =
            static_cast<std::uint8_t>(16 + (p.r + p.g + p.b) / 3 * 219 / 255);
      }
    }
    for (int y = 0; y < height / 2; ++y) {
      std::fill_n(frame->data[1] + y * frame->linesize[1], width / 2, 128);
      std::fill_n(frame->data[2] + y * frame->linesize[2], width / 2, 128);
    }
    const auto at = static_cast<std::size_t>(i);
    frame->pts = at < layout.times.size() ? static_cast<std::int64_t>(layout.times[at]) * fps : i;
    avcodec_send_frame(context.get(), frame);
    drain();
  }
  avcodec_send_frame(context.get(), nullptr);
  drain();
  av_write_trailer(format);
  avio_closep(&format->pb);
  avformat_free_context(format);
  av_packet_free(&packet);
  av_frame_free(&frame);
}

}  // namespace kestrin::testing

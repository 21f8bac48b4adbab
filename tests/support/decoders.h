// SPDX-License-Identifier: GPL-3.0-or-later
// Independent readers of the exported files for the tests: giflib's reader
// (frames composed here, with disposal and transparency), libwebp's
// animation decoder, FFmpeg's demuxer and H.264 decoder, and libpng's
// reader. Each gives the pictures as the viewer sees them, with how long
// each is shown and, where the format has it, which pixels are see-through.
#pragma once

#include <gif_lib.h>
#include <png.h>
#include <webp/demux.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/raster.h"

namespace kestrin::testing {

struct ShownFrame {
  Raster picture;
  int duration = 0;  // in the format's unit (GIF: 1/100 s, WebP: 1/1000 s)
  // Per pixel, row by row: 0 where nothing covers the canvas (see-through),
  // else the pixel's alpha. GIF and WebP only.
  std::vector<std::uint8_t> alpha;
};

struct DecodedGif {
  std::vector<ShownFrame> frames;
  std::optional<int> loop_count;  // from the NETSCAPE2.0 block; none when absent
  std::vector<GifImageDesc> images;
  std::vector<int> transparent;  // each image's transparent index, or NO_TRANSPARENT_COLOR
  bool global_palette = false;
  int global_colours = 0;  // the entries of the global palette
};

// Reads a GIF with giflib and composes its images as a viewer does.
inline DecodedGif DecodeGif(const std::string& path) {
  int error = 0;
  std::unique_ptr<GifFileType, void (*)(GifFileType*)> gif(DGifOpenFileName(path.c_str(), &error),
                                                           [](GifFileType* g) {
                                                             int e = 0;
                                                             DGifCloseFile(g, &e);
                                                           });
  if (!gif || DGifSlurp(gif.get()) != GIF_OK)
    throw std::runtime_error("giflib cannot read " + path);
  DecodedGif out;
  out.global_palette = gif->SColorMap != nullptr;
  out.global_colours = gif->SColorMap ? gif->SColorMap->ColorCount : 0;
  Raster canvas(gif->SWidth, gif->SHeight);  // black where nothing was drawn yet
  std::vector<std::uint8_t> covered(static_cast<std::size_t>(gif->SWidth) * gif->SHeight, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = image.ExtensionBlocks[e];
      const ExtensionBlock& next = image.ExtensionBlocks[e + 1];
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && next.ByteCount == 3 &&
          next.Bytes[0] == 1) {
        out.loop_count = next.Bytes[1] | (next.Bytes[2] << 8);
      }
    }
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif.get(), i, &gcb);
    const GifImageDesc& d = image.ImageDesc;
    out.images.push_back(d);
    out.transparent.push_back(gcb.TransparentColor);
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map) throw std::runtime_error("an image without a palette");
    const Raster before = canvas;
    const std::vector<std::uint8_t> covered_before = covered;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const int index = image.RasterBits[y * d.Width + x];
        if (index == gcb.TransparentColor) continue;
        if (index >= map->ColorCount) throw std::runtime_error("an index beyond the palette");
        const GifColorType c = map->Colors[index];
        if (canvas.Contains(d.Left + x, d.Top + y)) {
          canvas.SetPixel(d.Left + x, d.Top + y, RgbWord(c.Red, c.Green, c.Blue));
          covered[static_cast<std::size_t>(d.Top + y) * canvas.Width() + d.Left + x] = 255;
        }
      }
    }
    out.frames.push_back({canvas, gcb.DelayTime, covered});
    if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
      // Cleared to the background: see-through, as viewers show it.
      for (int y = d.Top; y < d.Top + d.Height && y < canvas.Height(); ++y) {
        canvas.FillSpan(y, d.Left, std::min(d.Left + d.Width, canvas.Width()), 0);
        for (int x = d.Left; x < d.Left + d.Width && x < canvas.Width(); ++x) {
          covered[static_cast<std::size_t>(y) * canvas.Width() + x] = 0;
        }
      }
    } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
      canvas = before;
      covered = covered_before;
    }
  }
  return out;
}

inline std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Each image's LZW code size (the bits of its codes right after a clear,
// less one), read from the file's blocks: giflib keeps none of them.
inline std::vector<int> GifCodeSizes(const std::string& path) {
  const std::vector<std::uint8_t> bytes = FileBytes(path);
  const auto table = [&](std::size_t flags_at) {
    return (bytes.at(flags_at) & 0x80) ? 3 * (std::size_t{2} << (bytes[flags_at] & 7)) : 0;
  };
  const auto skip_blocks = [&](std::size_t at) {
    while (bytes.at(at) != 0) at += 1 + bytes[at];
    return at + 1;
  };
  std::vector<int> sizes;
  std::size_t at = 13 + table(10);
  while (at < bytes.size() && bytes[at] != 0x3B) {
    if (bytes[at] == 0x21) {
      at = skip_blocks(at + 2);
    } else if (bytes[at] == 0x2C) {
      at += 10 + table(at + 9);
      sizes.push_back(bytes.at(at));
      at = skip_blocks(at + 1);
    } else {
      throw std::runtime_error("an unknown block in " + path);
    }
  }
  return sizes;
}

struct DecodedWebp {
  std::vector<ShownFrame> frames;
  int loop_count = -1;
  int width = 0, height = 0;
};

// Reads an animated WebP with libwebp's animation decoder. A see-through
// pixel is an error unless `see_through` allows it.
inline DecodedWebp DecodeWebp(const std::string& path, bool see_through = false) {
  const std::vector<std::uint8_t> bytes = FileBytes(path);
  WebPData data{bytes.data(), bytes.size()};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_BGRA;
  std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(
      WebPAnimDecoderNew(&data, &options), WebPAnimDecoderDelete);
  if (!decoder) throw std::runtime_error("libwebp cannot read " + path);
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(decoder.get(), &info);
  DecodedWebp out;
  out.loop_count = static_cast<int>(info.loop_count);
  out.width = static_cast<int>(info.canvas_width);
  out.height = static_cast<int>(info.canvas_height);
  int shown_until = 0;
  while (WebPAnimDecoderHasMoreFrames(decoder.get())) {
    std::uint8_t* bgra = nullptr;
    int end = 0;  // the time the frame's showing ends, in ms
    if (!WebPAnimDecoderGetNext(decoder.get(), &bgra, &end)) {
      throw std::runtime_error("a broken WebP frame");
    }
    Raster picture(out.width, out.height);
    std::vector<std::uint8_t> alpha;
    for (int y = 0; y < out.height; ++y) {
      for (int x = 0; x < out.width; ++x) {
        const std::uint8_t* p = bgra + (static_cast<std::size_t>(y) * out.width + x) * 4;
        if (p[3] != 255 && !see_through) throw std::runtime_error("a see-through pixel");
        picture.SetPixel(x, y, RgbWord(p[2], p[1], p[0]));
        alpha.push_back(p[3]);
      }
    }
    out.frames.push_back({std::move(picture), end - shown_until, std::move(alpha)});
    shown_until = end;
  }
  return out;
}

struct DecodedPng {
  Raster picture;
  std::vector<std::uint8_t> alpha;  // per pixel; 255 everywhere without an alpha channel
  bool has_alpha = false;           // the file has an alpha channel
};

// Reads a PNG file with libpng's own reader.
inline DecodedPng DecodePng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    throw std::runtime_error("libpng cannot read " + path + ": " + image.message);
  }
  DecodedPng out;
  out.has_alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    throw std::runtime_error("libpng cannot decode " + path + ": " + image.message);
  }
  const int width = static_cast<int>(image.width);
  const int height = static_cast<int>(image.height);
  out.picture = Raster(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
      out.picture.SetPixel(x, y, RgbWord(p[0], p[1], p[2]));
      out.alpha.push_back(p[3]);
    }
  }
  return out;
}

struct DecodedVideo {
  std::vector<Raster> frames;
  std::vector<std::int64_t> pts;  // in time_base
  AVRational time_base{0, 1};
  AVRational frame_rate{0, 1};
  std::string codec;
  int width = 0, height = 0;
  std::string pixel_format;
};

// A file opened with libavformat and the decoder of its best stream of
// `type` opened with libavcodec.
struct OpenedStream {
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> format{
      nullptr, [](AVFormatContext* f) { avformat_close_input(&f); }};
  std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> context{
      nullptr, [](AVCodecContext* c) { avcodec_free_context(&c); }};
  const AVStream* stream = nullptr;
  const AVCodec* codec = nullptr;
  int index = -1;
};

inline OpenedStream OpenStream(const std::string& path, AVMediaType type, const char* what) {
  OpenedStream opened;
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
    throw std::runtime_error("libavformat cannot open " + path);
  }
  opened.format.reset(raw);
  if (avformat_find_stream_info(raw, nullptr) < 0) throw std::runtime_error("no info");
  opened.index = av_find_best_stream(raw, type, -1, -1, nullptr, 0);
  if (opened.index < 0) throw std::runtime_error(std::string("no ") + what + " stream");
  opened.stream = raw->streams[opened.index];
  opened.codec = avcodec_find_decoder(opened.stream->codecpar->codec_id);
  opened.context.reset(avcodec_alloc_context3(opened.codec));
  avcodec_parameters_to_context(opened.context.get(), opened.stream->codecpar);
  if (avcodec_open2(opened.context.get(), opened.codec, nullptr) < 0) {
    throw std::runtime_error("no decoder");
  }
  return opened;
}

// Reads a video with libavformat and decodes it with libavcodec.
inline DecodedVideo DecodeVideo(const std::string& path) {
  OpenedStream opened = OpenStream(path, AVMEDIA_TYPE_VIDEO, "video");
  auto& format = opened.format;
  auto& context = opened.context;
  const AVStream* stream = opened.stream;
  const AVCodec* codec = opened.codec;
  const int index = opened.index;
  DecodedVideo out;
  out.time_base = stream->time_base;
  out.frame_rate = stream->avg_frame_rate;
  out.codec = codec->name;
  out.width = stream->codecpar->width;
  out.height = stream->codecpar->height;
  out.pixel_format = av_get_pix_fmt_name(static_cast<AVPixelFormat>(stream->codecpar->format));
  std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(),
                                                        [](AVPacket* p) { av_packet_free(&p); });
  std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(),
                                                     [](AVFrame* f) { av_frame_free(&f); });
  const auto receive = [&] {
    while (avcodec_receive_frame(context.get(), frame.get()) == 0) {
      Raster picture(frame->width, frame->height);
      SwsContext* scale = sws_getContext(
          frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
          frame->height, AV_PIX_FMT_BGR24, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
          nullptr, nullptr, nullptr);
      std::uint8_t* planes[] = {picture.Data()};
      const int strides[] = {picture.Stride()};
      sws_scale(scale, frame->data, frame->linesize, 0, frame->height, planes, strides);
      sws_freeContext(scale);
      out.frames.push_back(std::move(picture));
      out.pts.push_back(frame->best_effort_timestamp);
    }
  };
  while (av_read_frame(format.get(), packet.get()) >= 0) {
    if (packet->stream_index == index) {
      avcodec_send_packet(context.get(), packet.get());
      receive();
    }
    av_packet_unref(packet.get());
  }
  avcodec_send_packet(context.get(), nullptr);
  receive();
  return out;
}

struct DecodedAudio {
  std::string codec;
  int rate = 0;
  int channels = 0;
  std::vector<float> first_channel;  // as decoded, the encoder's priming left out
  double start = 0;                  // the first sample's time, in seconds
};

// Reads a file's sound stream with libavformat and decodes it with
// libavcodec (whose float output the AAC decoder gives).
inline DecodedAudio DecodeAudio(const std::string& path) {
  OpenedStream opened = OpenStream(path, AVMEDIA_TYPE_AUDIO, "audio");
  auto& format = opened.format;
  auto& context = opened.context;
  const AVStream* stream = opened.stream;
  const AVCodec* codec = opened.codec;
  const int index = opened.index;
  DecodedAudio out;
  out.codec = codec->name;
  out.rate = stream->codecpar->sample_rate;
  out.channels = stream->codecpar->ch_layout.nb_channels;
  std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(),
                                                        [](AVPacket* p) { av_packet_free(&p); });
  std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(),
                                                     [](AVFrame* f) { av_frame_free(&f); });
  bool first = true;
  const auto receive = [&] {
    while (avcodec_receive_frame(context.get(), frame.get()) == 0) {
      if (frame->format != AV_SAMPLE_FMT_FLTP) throw std::runtime_error("not planar float");
      if (first && frame->best_effort_timestamp != AV_NOPTS_VALUE) {
        out.start = static_cast<double>(frame->best_effort_timestamp) * av_q2d(stream->time_base);
      }
      first = false;
      const auto* samples = reinterpret_cast<const float*>(frame->extended_data[0]);
      out.first_channel.insert(out.first_channel.end(), samples, samples + frame->nb_samples);
    }
  };
  while (av_read_frame(format.get(), packet.get()) >= 0) {
    if (packet->stream_index == index) {
      avcodec_send_packet(context.get(), packet.get());
      receive();
    }
    av_packet_unref(packet.get());
  }
  avcodec_send_packet(context.get(), nullptr);
  receive();
  return out;
}

// The peak signal-to-noise ratio of b against a, over the bytes of a's
// picture area (b may be larger: the extra is compared with black).
inline double Psnr(const Raster& a, const Raster& b) {
  double squares = 0;
  long long n = 0;
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) {
      const ColorWord ca = a.Contains(x, y) ? a.Pixel(x, y) : 0;
      const ColorWord cb = b.Pixel(x, y);
      for (int shift = 0; shift < 24; shift += 8) {
        const double d = static_cast<double>((ca >> shift) & 0xFF) - ((cb >> shift) & 0xFF);
        squares += d * d;
        ++n;
      }
    }
  }
  if (squares == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(n) / squares);
}

}  // namespace kestrin::testing

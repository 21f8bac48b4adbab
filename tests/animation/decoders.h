// SPDX-License-Identifier: GPL-3.0-or-later
// Independent readers of the exported files for the tests: giflib's reader
// (frames composed here, with disposal and transparency), libwebp's
// animation decoder and FFmpeg's demuxer and H.264 decoder. Each gives the
// pictures as the viewer sees them, with how long each is shown.
#pragma once

#include <gif_lib.h>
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

// A picture as the viewer sees it at one point of the animation, always the whole canvas rather
// than the changed part, with the time it stays on screen.
struct ShownFrame {
  Raster picture;
  int duration = 0;  // in the format's unit (GIF: 1/100 s, WebP: 1/1000 s)
};

// Everything the GIF tests look at: composed frames, one per image in file order, the loop count,
// each image's giflib descriptor as stored, and whether the file has a screen-wide palette.
struct DecodedGif {
  std::vector<ShownFrame> frames;
  std::optional<int> loop_count;  // from the NETSCAPE2.0 block; none when absent
  std::vector<GifImageDesc> images;
  bool global_palette = false;
};

// Reads a GIF with giflib and composes its images as a viewer does.
inline DecodedGif DecodeGif(const std::string& path) {
  int error = 0;
  // The deleter closes the file through DGifCloseFile, so every throw below still releases it;
  // unique_ptr skips the deleter when the open gave null.
  std::unique_ptr<GifFileType, void (*)(GifFileType*)> gif(DGifOpenFileName(path.c_str(), &error),
                                                           [](GifFileType* g) {
                                                             int e = 0;
                                                             DGifCloseFile(g, &e);
                                                           });
  if (!gif || DGifSlurp(gif.get()) != GIF_OK)
    throw std::runtime_error("giflib cannot read " + path);
  DecodedGif out;
  out.global_palette = gif->SColorMap != nullptr;
  // The canvas carries over from image to image: each image is drawn onto what the one before left
  // after its disposal.
  Raster canvas(gif->SWidth, gif->SHeight);  // black where nothing was drawn yet
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    // Scans each pair of neighbouring extension blocks; e + 1 < count keeps the second block in
    // range, and a later match overwrites an earlier one.
    for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = image.ExtensionBlocks[e];
      const ExtensionBlock& next = image.ExtensionBlocks[e + 1];
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && next.ByteCount == 3 &&
          next.Bytes[0] == 1) {
        // The count is little-endian in the sub-block's last two bytes, e.g. bytes {1, 0x05, 0x00}
        // give 5 and {1, 0x00, 0x01} give 256.
        out.loop_count = next.Bytes[1] | (next.Bytes[2] << 8);
      }
    }
    // The call's return is not checked; these are the values kept when the image has no graphics
    // control block: no transparent index, a delay of 0, and a disposal mode of 0, which neither
    // branch at the end handles, so the canvas is kept.
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif.get(), i, &gcb);
    const GifImageDesc& d = image.ImageDesc;
    out.images.push_back(d);
    // A local palette wins over the screen-wide one; an image with neither cannot be coloured and
    // stops the read.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map) throw std::runtime_error("an image without a palette");
    const Raster before = canvas;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        // RasterBits holds one palette index per pixel, row by row, d.Width to a row.
        const int index = image.RasterBits[y * d.Width + x];
        if (index == gcb.TransparentColor) continue;
        if (index >= map->ColorCount) throw std::runtime_error("an index beyond the palette");
        const GifColorType c = map->Colors[index];
        if (canvas.Contains(d.Left + x, d.Top + y)) {
          canvas.SetPixel(d.Left + x, d.Top + y, RgbWord(c.Red, c.Green, c.Blue));
        }
      }
    }
    // The frame is taken after drawing and before disposal, so disposal only changes what the next
    // image is drawn onto; DelayTime is in hundredths of a second.
    out.frames.push_back({canvas, gcb.DelayTime});
    // The rectangle goes back to 0, the canvas's starting black, not to the file's background
    // colour, clipped to the canvas: Left 8, Width 10 on a 12-wide canvas clears 8 to 12.
    if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
      for (int y = d.Top; y < d.Top + d.Height && y < canvas.Height(); ++y) {
        canvas.FillSpan(y, d.Left, std::min(d.Left + d.Width, canvas.Width()), 0);
      }
    } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
      canvas = before;
    }
  }
  return out;
}

// Reads a whole file into memory; a file that cannot be opened gives an empty vector rather than
// an exception.
inline std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct DecodedWebp {
  std::vector<ShownFrame> frames;
  int loop_count = -1;
  int width = 0, height = 0;
};

// Reads an animated WebP with libwebp's animation decoder.
inline DecodedWebp DecodeWebp(const std::string& path) {
  const std::vector<std::uint8_t> bytes = FileBytes(path);
  // data only points into bytes, which must outlive the decoder; bytes is declared first, so it is
  // destroyed last.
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
  // Frames report when their showing ends, not how long, so each duration is the difference from
  // the previous end: ends at 100, 250 and 300 ms give 100, 150 and 50.
  int shown_until = 0;
  while (WebPAnimDecoderHasMoreFrames(decoder.get())) {
    std::uint8_t* bgra = nullptr;
    int end = 0;  // the time the frame's showing ends, in ms
    // The buffer is the decoder's own, the whole canvas already blended and disposed, and the next
    // call reuses it, so it is copied out before the loop goes on.
    if (!WebPAnimDecoderGetNext(decoder.get(), &bgra, &end)) {
      throw std::runtime_error("a broken WebP frame");
    }
    Raster picture(out.width, out.height);
    for (int y = 0; y < out.height; ++y) {
      for (int x = 0; x < out.width; ++x) {
        const std::uint8_t* p = bgra + (static_cast<std::size_t>(y) * out.width + x) * 4;
        // Any pixel that is not fully opaque fails the read, so no frame is flattened onto an
        // assumed colour.
        if (p[3] != 255) throw std::runtime_error("a see-through pixel");
        picture.SetPixel(x, y, RgbWord(p[2], p[1], p[0]));
      }
    }
    out.frames.push_back({std::move(picture), end - shown_until});
    shown_until = end;
  }
  return out;
}

// pts[i] belongs to frames[i], both in the order the decoder gives frames out; pixel_format is the
// one the stream declares, before conversion.
struct DecodedVideo {
  std::vector<Raster> frames;
  std::vector<std::int64_t> pts;  // in time_base
  AVRational time_base{0, 1};
  AVRational frame_rate{0, 1};
  std::string codec;
  int width = 0, height = 0;
  std::string pixel_format;
};

// Reads a video with libavformat and decodes it with libavcodec.
inline DecodedVideo DecodeVideo(const std::string& path) {
  AVFormatContext* raw = nullptr;
  // avformat_open_input allocates the context into raw and frees it itself on failure, so the
  // unique_ptr takes it only after success.
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
    throw std::runtime_error("libavformat cannot open " + path);
  }
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> format(
      raw, [](AVFormatContext* f) { avformat_close_input(&f); });
  if (avformat_find_stream_info(format.get(), nullptr) < 0) throw std::runtime_error("no info");
  const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) throw std::runtime_error("no video stream");
  const AVStream* stream = format->streams[index];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> context(
      avcodec_alloc_context3(codec), [](AVCodecContext* c) { avcodec_free_context(&c); });
  avcodec_parameters_to_context(context.get(), stream->codecpar);
  if (avcodec_open2(context.get(), codec, nullptr) < 0) throw std::runtime_error("no decoder");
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
  // Drains every frame the decoder has ready; a decoder can hold frames back over several packets,
  // so this runs after each packet and once more after the flush.
  const auto receive = [&] {
    while (avcodec_receive_frame(context.get(), frame.get()) == 0) {
      Raster picture(frame->width, frame->height);
      // A scaler per frame, at the same size, from the frame's own format to BGR24, so a format
      // that changes mid-stream is still converted; the flags favour accuracy over speed.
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
  // A null packet puts the decoder into draining mode; the receive after it collects the frames it
  // still held.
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
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
    throw std::runtime_error("libavformat cannot open " + path);
  }
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> format(
      raw, [](AVFormatContext* f) { avformat_close_input(&f); });
  if (avformat_find_stream_info(format.get(), nullptr) < 0) throw std::runtime_error("no info");
  const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) throw std::runtime_error("no audio stream");
  const AVStream* stream = format->streams[index];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> context(
      avcodec_alloc_context3(codec), [](AVCodecContext* c) { avcodec_free_context(&c); });
  avcodec_parameters_to_context(context.get(), stream->codecpar);
  if (avcodec_open2(context.get(), codec, nullptr) < 0) throw std::runtime_error("no decoder");
  DecodedAudio out;
  out.codec = codec->name;
  out.rate = stream->codecpar->sample_rate;
  out.channels = stream->codecpar->ch_layout.nb_channels;
  std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(),
                                                        [](AVPacket* p) { av_packet_free(&p); });
  std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(),
                                                     [](AVFrame* f) { av_frame_free(&f); });
  // Only the first decoded frame may set start; if it has no timestamp start stays 0, since first
  // is cleared either way.
  bool first = true;
  const auto receive = [&] {
    while (avcodec_receive_frame(context.get(), frame.get()) == 0) {
      // Only planar float is read, where extended_data[0] is the first channel alone, nb_samples
      // floats long; any other format stops the read rather than being misread.
      if (frame->format != AV_SAMPLE_FMT_FLTP) throw std::runtime_error("not planar float");
      if (first && frame->best_effort_timestamp != AV_NOPTS_VALUE) {
        // Seconds from stream ticks: a timestamp of 1024 at a time_base of 1/48000 gives about
        // 0.0213 s.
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
  // Walks b's area only: a's pixels beyond it are ignored, a's missing ones count as 0, and each
  // of a ColorWord's three low bytes is one sample, so n is three times b's area.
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
  // 255² times n over squares is 255² over the mean squared error: every sample off by 1 gives 10
  // · log10(65025), about 48.1 dB; identical pictures return 99.
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(n) / squares);
}

}  // namespace kestrin::testing

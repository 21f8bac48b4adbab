// SPDX-License-Identifier: GPL-3.0-or-later
// One source of an import, open on its first video stream with a decoder.
// It is checked before a picture is decoded: there, no folder, readable,
// of a kind the import reads (import_types.h, known by its content), and
// not larger than kMaxImportSide, from its header alone where the header
// says (a few bytes can declare a picture of gigabytes). Then its pictures
// are decoded one at a time. A damaged source throws ImportError.
#pragma once

#include <memory>
#include <new>
#include <string>

#include "animation/av_handles.h"
#include "import/import.h"

namespace kestrin::animation {

using FramePtr = std::unique_ptr<AVFrame, av::FrameFreer>;
FramePtr NewFrame();

// Whether a picture is larger than an import takes, and the line saying so.
bool TooLarge(long long width, long long height);
std::string TooLargeMessage(const std::string& source, long long width, long long height);

// "a.mp4 is damaged or cut short".
std::string Damaged(const std::string& source);

class SourceReader {
 public:
  // Opens and checks the source; throws ImportError saying what is wrong.
  explicit SourceReader(const std::string& source);

  // At least the frames sampling at `fps` gives (1 where the header does
  // not say how long the source is).
  long long EstimatedFrames(int fps) const;

  // Calls `take` with each decoded picture, in order, until it returns
  // false (then returns false). Throws ImportError for a damaged source.
  template <typename Take>
  bool Decode(Take&& take) {
    std::unique_ptr<AVPacket, av::PacketFreer> packet(av_packet_alloc());
    if (!packet) throw std::bad_alloc();
    const FramePtr frame = NewFrame();
    int status = 0;
    while ((status = av_read_frame(format_.get(), packet.get())) >= 0) {
      if (packet->stream_index != index_) {
        av_packet_unref(packet.get());
        continue;
      }
      const bool corrupt = (packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
      status = avcodec_send_packet(decoder_.get(), packet.get());
      av_packet_unref(packet.get());
      if (corrupt || status < 0) throw ImportError(Damaged(source_));
      if (!Drain(frame.get(), take)) return false;
    }
    if (status != AVERROR_EOF) throw ImportError(Damaged(source_));
    avcodec_send_packet(decoder_.get(), nullptr);
    return Drain(frame.get(), take);
  }

  const AVStream* Stream() const { return format_->streams[index_]; }
  const std::string& Name() const { return source_; }

 private:
  const AVInputFormat* ProbeFormat() const;
  void Open();
  void FindStream();
  void OpenDecoder();

  template <typename Take>
  bool Drain(AVFrame* frame, Take& take) {
    int status = 0;
    while ((status = avcodec_receive_frame(decoder_.get(), frame)) >= 0) {
      if (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0) {
        throw ImportError(Damaged(source_));
      }
      const bool go_on = take(frame);
      av_frame_unref(frame);
      if (!go_on) return false;
    }
    if (status != AVERROR(EAGAIN) && status != AVERROR_EOF) throw ImportError(Damaged(source_));
    return true;
  }

  std::string source_;
  std::unique_ptr<AVFormatContext, av::InputCloser> format_;
  std::unique_ptr<AVCodecContext, av::CodecFreer> decoder_;
  int index_ = -1;
};

}  // namespace kestrin::animation

// SPDX-License-Identifier: GPL-3.0-or-later
// The sound's stream in the MP4 video: AAC from FFmpeg's own encoder, cut
// to the exported run. Sample n of the stream is the sound's sample
// `start` + n (silence before the sound and after its end), so the video's
// first frame and the stream's first sample are the same time.
#pragma once

#include <functional>
#include <memory>

#include "animation/sound.h"

struct AVFormatContext;
struct AVPacket;

namespace kestrin::animation {

class Mp4Audio {
 public:
  // Writes a packet, its time in the stream's time base, into the file.
  using Write = std::function<void(AVPacket*)>;

  // Adds the stream to `format`, before its header is written.
  Mp4Audio(AVFormatContext* format, std::shared_ptr<const Sound> sound, long long start);
  ~Mp4Audio();
  Mp4Audio(const Mp4Audio&) = delete;
  Mp4Audio& operator=(const Mp4Audio&) = delete;

  // Codes the stream up to sample `until` (from the video's start), in
  // step with the video so the file interleaves them.
  void CodeUntil(long long until, const Write& write);
  // Codes up to `end`, the video's end, and drains the encoder.
  void Finish(long long end, const Write& write);

 private:
  struct Coder;
  std::unique_ptr<Coder> coder_;
};

}  // namespace kestrin::animation

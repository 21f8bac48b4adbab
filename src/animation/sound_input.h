// SPDX-License-Identifier: GPL-3.0-or-later
// FFmpeg's side of the sound track (animation/sound.h is the rest of the
// program's): the file is read through the descriptor Kestrin opened, never
// opened again by name, so a file swapped for a FIFO after the check cannot
// make anything wait; it is demuxed, decoded and resampled to kSoundRate
// 16-bit samples in pieces. The first decode, from the start to the end,
// notes restart points on its way, from which a later decode starts again
// in the middle of the file and gives the same samples at the same places.
//
// A restart point is a packet where decoding starts anew and the first
// decoded frame taken after it (the anchor), far enough on for the decoder
// to have settled. The packet is found again by its byte position (and its
// rank among packets at that position: an Ogg page holds several), so a
// demuxer whose seek lands only near it still finds it; from the anchor on
// the input samples are counted as in the first decode. Where the input
// rate is not kSoundRate the restart also waits for an input sample that
// falls on an output sample, so the resampler starts in phase.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "animation/sound.h"
#include "platform/files.h"

namespace kestrin::animation {

struct RestartPoint {
  std::int64_t packet_pos = -1;  // byte position of the packet decoding starts at
  int packet_rank = 0;           // packets of the stream before it at that position
  std::int64_t packet_pts = 0;   // its time stamp in the first decode
  std::int64_t anchor_pts = 0;   // the first frame taken, by its time stamp
  long long anchor_input = 0;    // input samples before the anchor in the first decode
  long long start_input = 0;     // the first input sample used (on an output sample)
  long long output = 0;          // the sample frame, at kSoundRate, that sample is
};

// What every decode of one sound file shares, unchanged once opened.
struct SoundSource {
  OpenedFile file;
  std::string name;  // as the user gave it, for messages
  std::vector<RestartPoint> restarts;
};

class SoundDecoder {
 public:
  // Opens the stream at the file's start. With `record` (the first decode)
  // restart points are added to it on the way. Throws SoundError.
  SoundDecoder(const SoundSource& source, SoundCancel cancel,
               std::vector<RestartPoint>* record = nullptr);
  ~SoundDecoder();
  SoundDecoder(const SoundDecoder&) = delete;
  SoundDecoder& operator=(const SoundDecoder&) = delete;

  int Channels() const;
  // Appends the next decoded samples (Channels() interleaved) to `out`;
  // false at the end of the stream. Throws SoundError, SoundCancelled.
  bool Next(std::vector<std::int16_t>& out);
  // The sample frame after the last one Next has appended.
  long long Position() const;
  // Goes to a restart point: true when the next samples are those from
  // point.output on; false when the point was not found (the decoder is
  // then of no further use).
  bool Restart(const RestartPoint& point);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrin::animation

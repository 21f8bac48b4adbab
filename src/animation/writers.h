// SPDX-License-Identifier: GPL-3.0-or-later
// The per-format writers behind ExportAnimation. The driver checks the
// request, makes the temporary file, fetches each frame and reports
// progress; a writer only turns frames into its format's bytes in that
// temporary file. Every writer throws Error on failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "animation/export.h"
#include "platform/raster.h"

namespace kestrin::animation {

class AnimationWriter {
 public:
  virtual ~AnimationWriter() = default;

  // Whether the writer wants to look at every frame before the first Add
  // (the GIF writer does, to find a palette all frames share). Survey is
  // called in frame order until this turns false or the frames run out.
  virtual bool WantsSurvey() const { return false; }
  virtual void Survey(const Raster& /*frame*/) {}

  // The next frame (in order, each once), width x height, shown from frame
  // time `start` for `length` frame times.
  virtual void Add(Raster frame, long long start, long long length) = 0;
  // Completes the file (the driver then flushes it to disk).
  virtual void Finish() = 0;
};

// The writers write to `path`, a fresh empty file that `fd` is open on for
// writing (a writer may use either; the driver closes `fd` after Finish or
// failure).
struct WriterTarget {
  std::string path;
  std::string shown;  // the output's name, for messages
  int fd = -1;
  int width = 0;
  int height = 0;
  ExportOptions options;
};

std::unique_ptr<AnimationWriter> MakeGifWriter(const WriterTarget& target);
std::unique_ptr<AnimationWriter> MakeWebpWriter(const WriterTarget& target);
std::unique_ptr<AnimationWriter> MakeMp4Writer(const WriterTarget& target);

// Writes all of `bytes` to `fd`; throws Error(kCannotWriteOutput) naming
// `shown` on failure.
void WriteAll(int fd, const std::uint8_t* bytes, std::size_t size, const std::string& shown);

// "the encoder failed: <what>".
[[noreturn]] void EncoderFailed(const std::string& what);

}  // namespace kestrin::animation

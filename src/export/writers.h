// SPDX-License-Identifier: GPL-3.0-or-later
// The per-format writers behind ExportAnimation. The driver checks the
// request, opens the safe output, fetches each frame and reports progress;
// a writer only turns frames into its format's bytes in that output. Every
// writer throws Error on failure: OutputError from the output itself, which
// the driver turns into the export's messages.
#pragma once

#include <memory>
#include <string>

#include "export/export.h"
#include "platform/raster.h"
#include "platform/safe_output.h"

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
  // A picture an Add gave the writer and that it no longer needs, for the
  // next frame to be read into; empty when there is none.
  virtual Raster TakeSpent() { return {}; }
  // Completes the file (the driver then flushes it to disk).
  virtual void Finish() = 0;
};

// The writers write to `output`, fresh and empty, through its Write (or,
// for a library that must seek, its descriptor; one that reads back what it
// wrote may open its WritingPath). The driver commits it after Finish.
struct WriterTarget {
  SafeOutput* output = nullptr;
  int width = 0;
  int height = 0;
  ExportOptions options;
};

std::unique_ptr<AnimationWriter> MakeGifWriter(const WriterTarget& target);
std::unique_ptr<AnimationWriter> MakeWebpWriter(const WriterTarget& target);
std::unique_ptr<AnimationWriter> MakeMp4Writer(const WriterTarget& target);
// One picture a file: a sequence gives each frame a writer of its own.
std::unique_ptr<AnimationWriter> MakePngWriter(const WriterTarget& target);

// "the encoder failed: <what>".
[[noreturn]] void EncoderFailed(const std::string& what);

// Raises the export's own message (OutputExists for a name that is taken)
// for a failed safe output of the file `shown`.
[[noreturn]] void RaiseOutputError(const OutputError& e, const std::string& shown);

// The frame the writers get: frame `index` of `frames`, checked against
// their size, for a transparent export with its smoothed edges made hard
// against the see-through colour (platform/ink_share.h), and scaled up.
Raster FetchFrame(const FrameSource& frames, int index, const ExportOptions& options);

// Writes a sequence (formats.h): each frame a file named by `pattern` and
// its number, all put in place at the end (all or none). False when
// `progress` cancelled it. Throws as ExportAnimation does.
bool WriteSequence(ExportFormat format, const FrameSource& frames, const std::string& pattern,
                   const ExportOptions& options, const ExportProgress& progress,
                   WriteFaults* faults);

}  // namespace kestrin::animation

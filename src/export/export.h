// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a run of frames as one animation file: animated GIF, animated
// lossless WebP or H.264 video in MP4, chosen by the output's extension.
// The file is written safely (platform/safe_output.h) and put in place only
// when it is whole, so a cancelled or failed export leaves nothing behind.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "animation/frame_steps.h"
#include "animation/sound.h"
#include "animation/timing.h"
#include "export/formats.h"
#include "platform/errors.h"
#include "platform/raster.h"
#include "platform/safe_output.h"

namespace kestrin::animation {

// The frames to write: `count` pictures, all of width x height (the source
// fits every frame to that size).
struct FrameSource {
  int count = 0;
  int width = 0;
  int height = 0;
  // The picture of frame `index` (0 <= index < count), width x height.
  // May throw (a FrameError names the file); the export then fails and
  // leaves nothing behind. May be called more than once for an index.
  std::function<Raster(int index)> frame;
  // How many frame times each picture shows (a held drawing lasts more
  // than one); empty: every picture one frame time.
  std::vector<long long> lengths;
  // Takes back a picture the export is done with, so that the next frame
  // is read into its storage instead of fresh memory; none: it is let go.
  std::function<void(Raster&& spent)> reuse;
  // Each picture's own frame number, which names its file in a sequence;
  // empty: 0, 1, 2, ...
  std::vector<long long> numbers;
};

struct ExportOptions {
  int fps = kDefaultFps;          // kMinFps ... kMaxFps
  bool loop = true;               // play for ever; otherwise once
  bool replace_existing = false;  // an existing output is replaced only when set
  // Each frame's see-through colour (frame_steps.h) made transparent;
  // formats without transparency refuse it (SeeThroughProblem).
  bool transparent = false;
  int scale = 1;  // kMinScale ... kMaxScale, each pixel a scale x scale block
  // The sound for a format that carries one (MP4), and its sample frame at
  // the first frame's time; the others leave it out.
  std::shared_ptr<const Sound> sound;
  long long sound_start = 0;
};

// After each frame is written: frames done and the total. Return false to
// cancel; the export then stops and leaves nothing behind.
using ExportProgress = std::function<bool(int done, int total)>;

// The messages an export can fail with ("%s" stands for a name).
// (An unknown extension: UnknownFormatMessage; frames too large:
// FrameSizeProblem, both in formats.h.)
inline constexpr const char* kOutputExists = "%s already exists";
inline constexpr const char* kOutputIsFolder = "%s is a folder; name a file to write";
inline constexpr const char* kNoFramesToExport = "no frames to export";
inline constexpr const char* kBadFps = "the rate must be 1 to 60 frames per second";
inline constexpr const char* kCannotWriteOutput = "cannot write %s";
inline constexpr const char* kEncoderFailed = "the encoder failed: %s";
inline constexpr const char* kBadScale = "the scale must be 1 to 8";

// The output, or one file of a sequence, exists and replacing was not asked.
class OutputExists : public Error {
 public:
  explicit OutputExists(const std::string& shown) : Error(FormatMessage(kOutputExists, shown)) {}
};

// Writes the animation through the one safe output of platform/ (a hidden
// temporary file beside the output, locked while it is written). A sequence
// (formats.h) writes every frame's file so and puts them all in place only
// at the end; should that fail, the files it put there go again. Returns
// true when the file was written, false when `progress` cancelled it.
// Throws Error (with one of the messages above, kCannotWriteOutput followed
// by the system's reason where it says one, or the frame's FrameError) for
// everything else; nothing is left behind then. `faults` is the write path's
// test seam.
bool ExportAnimation(const FrameSource& frames, const std::string& out_path,
                     const ExportOptions& options, const ExportProgress& progress = {},
                     WriteFaults* faults = nullptr);

// Checks the names a sequence (formats.h) of the frames numbered `numbers`
// would write, as its export does first: throws Error when the pattern is
// wrong, its folder is missing or a name is a folder, OutputExists when a
// file is there and `replace` is not set.
void CheckSequenceTargets(const std::string& pattern, const std::vector<long long>& numbers,
                          bool replace);

// The delay of frame `index` at `fps`, in the format's time unit of
// `units_per_second` (100 for GIF's centiseconds, 1000 for WebP's
// milliseconds): delays are rounded so that their running sum never drifts
// from the true time.
int FrameDelay(int index, int fps, int units_per_second);

}  // namespace kestrin::animation

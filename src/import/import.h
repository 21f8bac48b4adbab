// SPDX-License-Identifier: GPL-3.0-or-later
// Bringing pictures in as frames: a video, an animated GIF or still
// pictures (whatever FFmpeg's libraries decode among the formats listed in
// import.cpp) become numbered 24-bit frames of the folder. Each picture is
// fitted into 640 x 480 keeping its shape, centred on black; a moving
// source is sampled at a frame rate, a still gives one frame. Frames take
// the first free numbers from a starting number and never replace a file;
// each is written through the safe output, as the window's Save writes.
//
// Every source is opened and checked first (there, a picture or video, not
// larger than kMaxImportSide, not longer than the free numbers), so most
// refusals come before any frame is written. A source found broken later,
// or the numbers running out, removes the frames this import wrote: a
// failed import leaves the folder as it was. A cancel keeps the frames
// written so far, each whole. One picture is held at a time, so memory
// does not grow with the source's length.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "animation/timing.h"
#include "platform/errors.h"
#include "platform/raster.h"

namespace kestrin::animation {

inline constexpr int kImportWidth = 640;
inline constexpr int kImportHeight = 480;

// The largest source picture taken, per side and in all: a header that
// declares more is refused before anything is decoded.
inline constexpr int kMaxImportSide = 16384;
inline constexpr long long kMaxImportPixels = 64LL * 1024 * 1024;

// A failure of the whole import, already worded for the user: the source
// reader, the saving pool and the run throw it, and ImportFrames gives it
// as the result's message.
class ImportError : public Error {
 public:
  using Error::Error;
};

struct ImportRequest {
  std::vector<std::string> sources;  // in the order their frames go
  std::string folder = ".";
  // The first number a frame may take; none: after the folder's last frame.
  std::optional<long long> at;
  int fps = kDefaultFps;  // the sampling rate of moving sources
};

enum class ImportOutcome { kImported, kCancelled, kFailed };

struct ImportResult {
  ImportOutcome outcome = ImportOutcome::kFailed;
  int written = 0;  // frames kept in the folder
  long long first = -1;
  long long last = -1;  // the lowest and highest numbers written
  // One line in English, without the program's name.
  std::string message;
};

// After each frame written: `done` of about `total` (a moving source's
// length is known from its header only roughly; total grows with done).
// Returning false stops the import, keeping the frames written so far.
using ImportProgress = std::function<bool(int done, int total)>;

// Called once every source has been checked, before the first frame is
// written: the estimated frame count and the number the first frame tries.
using ImportStarting = std::function<void(int total, long long first_number)>;

// The line of an import that stopped part-way, `stopped` naming what
// stopped it ("cancelled", "interrupted"): "cancelled; kept the 12 frames
// imported (010.bmp to 021.bmp)".
std::string StoppedLine(const ImportResult& result, const std::string& stopped);

// Never throws: every failure is the result's message.
ImportResult ImportFrames(const ImportRequest& request, const ImportProgress& progress = {},
                          const ImportStarting& starting = {});

// Where a picture of width x height (in display pixels) lands in the
// 640 x 480 frame: its own shape, as large as fits, centred (the left and
// top margins take the smaller half of an odd remainder).
struct FitRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const FitRect&) const = default;
};
FitRect FitInFrame(long long width, long long height);

}  // namespace kestrin::animation

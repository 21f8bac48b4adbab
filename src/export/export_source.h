// SPDX-License-Identifier: GPL-3.0-or-later
// A run of a folder's frames as the source of an export: the frames
// numbered `from` to `to`, shown on the first frame's size.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "animation/frame_steps.h"
#include "animation/timing.h"
#include "export/export.h"
#include "frames/frame_folder.h"

namespace kestrin::animation {

// "Up to the last frame there is", as a range's end.
inline constexpr long long kLastFrame = std::numeric_limits<long long>::max();

struct FolderRun {
  std::string directory;
  std::vector<FrameEntry> frames;  // the drawings, in the order they show
  std::vector<long long> lengths;  // frame times each drawing shows
  int width = 0;                   // the first frame's size
  int height = 0;
};

// A frame an export will not take: its header declares a size beyond
// kMaxExportSide. Reason() is the complete line ("frame 005.bmp is 8192 x
// 8192 pixels: ...").
class FrameRefused : public FrameError {
 public:
  FrameRefused(std::string name, const std::string& line) : FrameError(std::move(name), line) {}
};

// Lists the frames numbered `from` to `to`, timed by `timing` (with hold
// timing a held drawing lasts up to the next number, the last one up to
// the scene's end, `scene_length` frame times from 000 when set, and a
// range starting inside a hold starts with the held drawing), reads every frame's header and
// takes the first's size. Throws Error naming what is wrong: no such folder, a file
// that is no folder, a folder that cannot be read, a range with no frames
// (and the frames there are); FrameError when a frame's header is broken
// or declares a picture larger than an export takes.
FolderRun OpenFolderRun(const std::string& directory, long long from, long long to,
                        Timing timing = Timing::kSkip, long long scene_length = 0);

// Reads frame i of the run when asked, fitted to the run's size. A frame
// whose header declares more than kMaxExportSide a side is refused before
// its pixels are read (FrameError), so a few bytes of file cannot make an
// export allocate gigabytes. The source reads through buffers of its own,
// kept from one frame to the next: call it from one thread at a time.
FrameSource SourceOf(const FolderRun& run);

}  // namespace kestrin::animation

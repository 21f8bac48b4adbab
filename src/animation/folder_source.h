// SPDX-License-Identifier: GPL-3.0-or-later
// A run of a folder's frames as the source of an export: the frames
// numbered `from` to `to`, shown on the first frame's size.
#pragma once

#include <string>
#include <vector>

#include "animation/export.h"
#include "animation/sequence.h"

namespace kestrin::animation {

struct FolderRun {
  std::string directory;
  std::vector<FrameEntry> frames;
  int width = 0;  // the first frame's size
  int height = 0;
};

// Lists the frames numbered `from` to `to` and reads the first for its
// size. Throws Error(kNoFramesInRange) when the range holds none, and
// FrameError when the first cannot be read.
FolderRun OpenFolderRun(const std::string& directory, long long from, long long to);

// Reads frame i of the run when asked, fitted to the run's size.
FrameSource SourceOf(const FolderRun& run);

}  // namespace kestrin::animation

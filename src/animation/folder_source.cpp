// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/folder_source.h"

#include "platform/errors.h"

namespace kestrin::animation {

// Only the first frame in the range is read here, for its size; every other frame is read when the
// export asks for it.
FolderRun OpenFolderRun(const std::string& directory, long long from, long long to) {
  FolderRun run;
  run.directory = directory;
  run.frames = FramesInRange(ListFrames(directory), from, to);
  if (run.frames.empty()) throw Error(FormatMessage(kNoFramesInRange, directory));
  const Raster first = ReadFrameFile(directory, run.frames.front().name);
  run.width = first.Width();
  run.height = first.Height();
  return run;
}

FrameSource SourceOf(const FolderRun& run) {
  FrameSource source;
  source.count = static_cast<int>(run.frames.size());
  source.width = run.width;
  source.height = run.height;
  // The lambda holds its own copy of the run, so the source outlives the FolderRun it was made
  // from; each call reads the file again, and at() throws on an index outside the run.
  source.frame = [run](int index) {
    const FrameEntry& entry = run.frames.at(static_cast<std::size_t>(index));
    // Frames of another size are fitted to the first frame's size.
    return FitToSize(ReadFrameFile(run.directory, entry.name), run.width, run.height);
  };
  return source;
}

}  // namespace kestrin::animation

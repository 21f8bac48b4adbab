// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/frame_folder.h"

#include <algorithm>
#include <new>

#include "frames/frames.h"
#include "platform/bmp.h"
#include "platform/files.h"

namespace kestrin {

std::vector<FrameEntry> ListFrames(const std::string& directory) {
  std::vector<FrameEntry> frames;
  for (std::string& name : ListFiles(directory, "*.bmp")) {
    const long long number = FrameNumberOf(name);
    if (number >= 0) frames.push_back({number, std::move(name)});
  }
  std::stable_sort(frames.begin(), frames.end(),
                   [](const FrameEntry& a, const FrameEntry& b) { return a.number < b.number; });
  frames.erase(
      std::unique(frames.begin(), frames.end(),
                  [](const FrameEntry& a, const FrameEntry& b) { return a.number == b.number; }),
      frames.end());
  return frames;
}

std::vector<FrameEntry> FramesInRange(const std::vector<FrameEntry>& frames, long long from,
                                      long long to) {
  std::vector<FrameEntry> run;
  for (const FrameEntry& frame : frames) {
    if (frame.number >= from && frame.number <= to) run.push_back(frame);
  }
  return run;
}

Raster ReadFrameFile(const std::string& directory, const std::string& name) {
  try {
    return ReadBmpFile(PathIn(directory, name), name).raster;
  } catch (const Error& e) {
    throw FrameError(name, e.what());
  } catch (const std::bad_alloc&) {
    throw FrameError(name, kOutOfMemory);
  }
}

void ReadFrameFileInto(const std::string& directory, const std::string& name,
                       std::vector<std::uint8_t>& file_bytes, Raster& picture) {
  try {
    ReadBmpFileInto(PathIn(directory, name), name, file_bytes, picture);
  } catch (const Error& e) {
    throw FrameError(name, e.what());
  } catch (const std::bad_alloc&) {
    throw FrameError(name, kOutOfMemory);
  }
}

BmpSize ReadFrameSize(const std::string& directory, const std::string& name) {
  try {
    return ReadBmpSize(ReadFileHead(PathIn(directory, name), name, kBmpHeadBytes));
  } catch (const Error& e) {
    throw FrameError(name, e.what());
  }
}

}  // namespace kestrin

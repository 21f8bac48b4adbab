// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/sequence.h"

#include <algorithm>
#include <new>

#include "frames/frames.h"
#include "platform/bmp.h"
#include "platform/files.h"
#include "platform/text.h"

namespace kestrin::animation {

namespace {

// Longest number we take as a frame number; far above what inbetweening
// can reach and far below overflow.
constexpr std::size_t kMaxDigits = 9;

}  // namespace

long long FrameNumberOf(const std::string& name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos || dot < 3 || dot > kMaxDigits) return -1;
  if (!IsBmpExtension(name.substr(dot + 1))) return -1;
  long long number = 0;
  for (std::size_t i = 0; i < dot; ++i) {
    const char c = name[i];
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  // Only the name the program itself writes for that number: "0012.bmp"
  // would be a second file for frame 12.
  if (dot > 3 && name[0] == '0') return -1;
  return number;
}

std::vector<FrameEntry> ListFrames(const std::string& directory) {
  std::vector<FrameEntry> frames;
  for (std::string& name : ListFiles(directory, "*.bmp")) {
    const long long number = FrameNumberOf(name);
    if (number >= 0) frames.push_back({number, std::move(name)});
  }
  // Names of one number differ only in the extension's letter case; the
  // listing's order keeps the first of them.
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
    return DecodeBmp(ReadWholeFile(PathIn(directory, name), name)).raster;
  } catch (const Error& e) {
    throw FrameError(name, e.what());
  } catch (const std::bad_alloc&) {
    throw FrameError(name, "not enough memory to read it");
  }
}

Raster FitToSize(Raster picture, int width, int height) {
  if (picture.Width() == width && picture.Height() == height) return picture;
  Raster fitted(width, height);
  const int rows = std::min(height, picture.Height());
  const auto bytes = static_cast<std::size_t>(std::min(width, picture.Width())) * 3;
  for (int y = 0; y < rows; ++y) std::copy_n(picture.Row(y), bytes, fitted.Row(y));
  return fitted;
}

}  // namespace kestrin::animation

// SPDX-License-Identifier: GPL-3.0-or-later
// The numbered frames of a folder as an animation: which frame files exist
// (000.bmp ... 999.bmp and the longer numbers inbetweening makes), in number
// order, each read with our own BMP codec and shown on the first frame's size.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "animation/messages.h"
#include "platform/errors.h"
#include "platform/raster.h"

namespace kestrin::animation {

struct FrameEntry {
  long long number = 0;
  std::string name;  // the file's name in the folder, as listed
  bool operator==(const FrameEntry&) const = default;
};

// The frame files of a folder in number order: names that are a frame
// number written as the program writes it ("007.bmp", "1000.bmp"; the
// extension in any letter case). Other names ("7.bmp", "012.old.bmp") are
// not frames of the animation.
std::vector<FrameEntry> ListFrames(const std::string& directory);

// The frame number a name stands for, or -1 when it is no frame name.
long long FrameNumberOf(const std::string& name);

// The entries whose numbers lie in [from, to]; a missing number inside the
// range is simply not there.
std::vector<FrameEntry> FramesInRange(const std::vector<FrameEntry>& frames, long long from,
                                      long long to);

// A frame that cannot be read: which one and why (the codec's or the file
// layer's message).
class FrameError : public Error {
 public:
  FrameError(std::string name, const std::string& reason)
      : Error(name + ": " + reason), name_(std::move(name)), reason_(reason) {}
  const std::string& Name() const { return name_; }
  const std::string& Reason() const { return reason_; }

 private:
  std::string name_;
  std::string reason_;
};

// Reads one frame file as a 24-bit picture. Throws FrameError.
Raster ReadFrameFile(const std::string& directory, const std::string& name);

// A picture on a canvas of the given size: drawn at the top left, the rest
// black, anything beyond cut off. Returns the picture itself when it already
// has that size.
Raster FitToSize(Raster picture, int width, int height);

inline constexpr const char* kNoFramesInRange = "no frames in %s";

}  // namespace kestrin::animation

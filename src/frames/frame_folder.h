// SPDX-License-Identifier: GPL-3.0-or-later
// A folder of numbered frames as the player, the export and later the
// exposure sheet see it: which frame files exist (000.bmp ... 999.bmp and
// the longer numbers inbetweening makes), in number order, and one frame
// read as a picture with the same size limit the window's Open has.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/bmp.h"
#include "platform/errors.h"
#include "platform/raster.h"

namespace kestrin {

struct FrameEntry {
  long long number = 0;
  std::string name;  // the file's name in the folder, as listed
  bool operator==(const FrameEntry&) const = default;
};

// The frame files of a folder in number order (see FrameNumberOf). Of two
// names for one number, which differ only in the extension's letter case,
// the first listed counts.
std::vector<FrameEntry> ListFrames(const std::string& directory);

// The entries whose numbers lie in [from, to]; a missing number inside the
// range is simply not there.
std::vector<FrameEntry> FramesInRange(const std::vector<FrameEntry>& frames, long long from,
                                      long long to);

// A frame that cannot be read: which one and why (the codec's or the file
// layer's message, or kOutOfMemory).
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

// Reads one frame file of the folder as a 24-bit picture. A file larger
// than any picture the codec takes is refused before it is read, as the
// window's Open refuses it. Throws FrameError, also when memory runs out.
Raster ReadFrameFile(const std::string& directory, const std::string& name);

// The same into `picture`, the file read through `file_bytes`; both keep
// their storage from one frame to the next, so that an export reading
// hundreds of frames of one size allocates once. `picture` is unspecified
// after a failure.
void ReadFrameFileInto(const std::string& directory, const std::string& name,
                       std::vector<std::uint8_t>& file_bytes, Raster& picture);

// A frame file scaled down to fit max_width x max_height (never up), each
// pixel the mean of the box of the frame it covers. The file is read into a
// buffer each thread keeps and summarised row by row, without a picture of
// the whole frame: a sheet of a thousand thumbnails reads them in well under
// a second. Throws FrameError as ReadFrameFile.
Raster ReadFrameThumbnail(const std::string& directory, const std::string& name, int max_width,
                          int max_height);

// The size a frame file's headers declare, read without its pixels, so a
// reader can refuse a picture larger than it wants before decoding it (a
// few bytes of RLE can declare 8192 x 8192). Throws FrameError.
BmpSize ReadFrameSize(const std::string& directory, const std::string& name);

}  // namespace kestrin

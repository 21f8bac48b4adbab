// SPDX-License-Identifier: GPL-3.0-or-later
// A folder of numbered frames as the player, the exports, the import and
// the exposure sheet see it: the folder checked, which frame files exist
// (000.bmp ... 999.bmp and the longer numbers inbetweening makes) in number
// order, the numbers still free, what tells one version of a file from the
// next, and one frame read as a picture with the same size limit the
// window's Open has.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "frames/frames.h"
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

// Throws Error with one line unless `directory` is a folder whose frames
// can be listed and opened: "no folder X", "X is not a folder", "cannot
// read folder X: permission denied" (the listing takes a folder it cannot
// open as an empty one, so a reader of frames asks here first).
void CheckFrameFolder(const std::string& directory);

// The folder as messages name it: "." is "the current folder".
std::string ShownFolder(const std::string& directory);

// The free frame numbers from `start` up to `highest`, in order: the
// numbers no frame file of `frames` (a folder's ListFrames) has, whatever
// the letter case of its extension, so that no number gets a second file.
// Save under "File Over Write" "No" and the import both take numbers here.
class FreeNumbers {
 public:
  FreeNumbers(const std::vector<FrameEntry>& frames, long long start,
              long long highest = kHighestFrameNumber);
  // How many numbers are free from the next one on.
  long long Count() const;
  // The next free number, or -1 when none is left.
  long long Peek() const { return next_ > highest_ ? -1 : next_; }
  long long Take();

 private:
  void Skip();
  std::vector<long long> taken_;
  std::size_t at_ = 0;
  long long next_;
  long long highest_;
};

// The first free number of the folder from `start` up to `highest`, or -1.
long long FirstFreeNumber(const std::string& directory, long long start, long long highest);

// What tells one version of a file from the next: a rename keeps the
// times, so the file's identity counts too. A file that is not there has
// the empty stamp.
struct FileStamp {
  long long size = -1;
  long long modified_ns = 0;
  unsigned long long inode = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::string& path);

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

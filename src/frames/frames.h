// SPDX-License-Identifier: GPL-3.0-or-later
// Frame numbers and names, reading a picture file (bounded) into an image
// control and writing one out, and the inbetweening plan that renumbers a run
// of frames. Every name rule about frame files lives here.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/bmp.h"
#include "platform/controls.h"
#include "platform/files.h"

namespace kestrin {

inline constexpr const char* kUnsupportedExtension = "拡張子 .%s の画像形式は処理できません";

// The decimal text of n, led by zeros up to `width` characters (never more
// than six zeros; a minus sign counts as a character).
std::string PadNumber(long long n, int width);

// The highest number "File No." and Save take: frames the window writes
// have three digits.
inline constexpr int kHighestSaveNumber = 999;

// The longest frame number: inbetweening moves frames past 999 ("1000.bmp"),
// nine digits are far above what it can reach and far below overflow.
inline constexpr int kFrameNumberDigits = 9;
inline constexpr long long kHighestFrameNumber = 999'999'999;

// "007.bmp" for 7; "1000.bmp" for 1000.
std::string FrameFileName(long long n);

// The frame number a name stands for, or -1 when it is no frame name: only
// the name FrameFileName writes for that number counts, the extension in any
// letter case ("007.bmp", "1000.BMP"; not "7.bmp", "0012.bmp" or
// "012.old.bmp", which would be second files for one number).
long long FrameNumberOf(const std::string& name);

// The value of the first three characters when all three are digits, else
// -1: the number the Inbetweening tab reads from a chosen name.
int ParseFrameNumber(const std::string& name);

// The number " Open" takes from a chosen name: the part before its first
// "." as an integer ("7.bmp" is 7, "1000.bmp" 1000). Throws Error ("'abc'
// は整数ではありません") when that part is no integer.
int OpenedFrameNumber(const std::string& name);

// Whether a name is a three-digit frame name that the Inbetweening tab
// takes: three digits before its first ".".
bool IsThreeDigitFrameName(const std::string& name);

// Whether a file name extension (without its ".") is "bmp" in any letter
// case: the only pictures the program reads.
bool IsBmpExtension(const std::string& ext);

// The bytes of a BMP file, read as ReadBmpFile reads them, into `bytes`
// (whose memory is reused when it is large enough).
void ReadBmpBytes(const std::string& path, const std::string& shown_name,
                  std::vector<std::uint8_t>& bytes);

// Reads a BMP file whole: only the extension "bmp" (any letter case) is
// taken, and a file too long for any picture the codec takes is refused
// before it is read. `shown_name` names the file in messages.
BmpImage ReadBmpFile(const std::string& path, const std::string& shown_name);
// The same into `picture`, the file read through `file_bytes`: both keep
// their storage from one call to the next, so a reader of many frames
// allocates once.
void ReadBmpFileInto(const std::string& path, const std::string& shown_name,
                     std::vector<std::uint8_t>& file_bytes, Raster& picture);

// Reads a BMP file into an image control: its picture and layout are
// replaced only when the whole read succeeded. Only the extension "bmp"
// (any letter case) is taken; a file too long for any picture the reader
// takes is refused before it is read.
void ReadPictureFile(Image& image, const std::string& path, const std::string& name);

// Writes an image control's picture in the layout it was read in, or as a
// 24-bit frame when the program made it.
void WritePictureFile(Image& image, const std::string& path, const std::string& name,
                      WriteFaults* faults = nullptr);

// The same as a new file that replaces none: when another program takes the
// name first, `next` gives the name to try instead (see WriteNewFileSafely).
FileTarget WriteNewPictureFile(Image& image, const FileTarget& first,
                               const std::function<FileTarget()>& next,
                               WriteFaults* faults = nullptr);

// A new frame file of a picture, as the program makes its frames (an
// uncompressed 24-bit BMP), never over a file: as WriteNewPictureFile.
FileTarget WriteNewFrameFile(const Raster& picture, const FileTarget& first,
                             const std::function<FileTarget()>& next,
                             WriteFaults* faults = nullptr);

struct Rename {
  std::string from;
  std::string to;
  bool operator==(const Rename&) const = default;
};

// The renames that open a free number after every frame of the run from
// `begin` to `last` (begin < last), visiting the listed names from last to
// first: n >= last moves to n + D, begin < n < last to 2n - begin.
std::vector<Rename> InbetweenPlan(const std::vector<std::string>& listed, int begin, int last);

}  // namespace kestrin

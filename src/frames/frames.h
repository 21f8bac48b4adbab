// SPDX-License-Identifier: GPL-3.0-or-later
// Frame numbers and names, reading a picture file into an image control and
// writing one out, and the inbetweening plan that renumbers a run of frames.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/files.h"

namespace kestrin {

inline constexpr const char* kUnsupportedExtension = "拡張子 .%s の画像形式は処理できません";

// The decimal text of n, led by zeros up to `width` characters (never more
// than six zeros; a minus sign counts as a character).
std::string PadNumber(long long n, int width);

// "007.bmp" for 7; "1000.bmp" for 1000.
std::string FrameFileName(long long n);

// The value of the first three characters when all three are digits, else -1.
int ParseFrameNumber(const std::string& name);

// Whether a file name extension (without its ".") is "bmp" in any letter
// case: the only pictures the program reads.
bool IsBmpExtension(const std::string& ext);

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

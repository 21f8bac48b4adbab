// SPDX-License-Identifier: GPL-3.0-or-later
// The name of a sequence of files, one a frame, as FFmpeg and printf take
// it: "png/%03d.png" names frame 7 "png/007.png". The pattern has exactly
// one number field, "%d" or "%0Nd", in the file's own name; "%%" is a
// percent sign.
#pragma once

#include <string>

namespace kestrin::animation {

struct NamePattern {
  std::string before;  // the text before the field, "%%" already made "%"
  std::string after;
  int width = 0;  // digits at least, padded with zeros; 0 for "%d"
};

// The widest field: frame numbers have at most nine digits.
inline constexpr int kMaxFieldWidth = 9;

// Reads the pattern. Throws Error with one line saying what is wrong
// ("png/frames.png: a sequence's name needs one number field, such as
// %03d").
NamePattern ParseNamePattern(const std::string& pattern);

// The name of frame `number`.
std::string NameFor(const NamePattern& pattern, long long number);

// The folder the files go into ("." for a bare name).
std::string FolderOf(const NamePattern& pattern);

// Throws Error ("no folder png to write into") unless that folder is there.
void CheckFolderOf(const NamePattern& pattern);

}  // namespace kestrin::animation

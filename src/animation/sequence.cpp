// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/sequence.h"

#include <algorithm>

#include "frames/frames.h"
#include "platform/bmp.h"
#include "platform/files.h"
#include "platform/text.h"

namespace kestrin::animation {

// The picture is copied row by row at three bytes a pixel. For example, a 100×50 picture fitted to
// 80×60 copies 50 rows of 240 bytes each. Rows 50 to 59, and any columns past the picture's width,
// stay as the new Raster holds them.
Raster FitToSize(Raster picture, int width, int height) {
  if (picture.Width() == width && picture.Height() == height) return picture;
  Raster fitted(width, height);
  const int rows = std::min(height, picture.Height());
  const auto bytes = static_cast<std::size_t>(std::min(width, picture.Width())) * 3;
  for (int y = 0; y < rows; ++y) std::copy_n(picture.Row(y), bytes, fitted.Row(y));
  return fitted;
}

std::string InEnglish(const std::string& message) {
  struct Gloss {
    const char* program;  // the message, "%s" standing for a name
    const char* english;
  };
  static constexpr Gloss kGlosses[] = {
      {kBmpInvalid, "not a valid BMP picture"},
      {kStreamReadError, "the file ends before its picture does"},
      {kCannotOpen, "cannot be opened"},
      {kUnsupportedExtension, "not a BMP file"},
      {kOutOfMemory, "not enough memory to read it"},
  };
  // A pattern without "%s" must equal the message exactly. A pattern with "%s" matches when the
  // message begins with the text before the hole and ends with the text after it. For "a%sbc",
  // hole is 1 and tail is 2, so the message needs at least 3 characters, must start with "a" and
  // must end with "bc". The size check comes first so that message.size() - tail cannot wrap below
  // zero.
  auto matches = [&message](const std::string& pattern) {
    const std::size_t hole = pattern.find("%s");
    if (hole == std::string::npos) return message == pattern;
    const std::size_t tail = pattern.size() - hole - 2;
    return message.size() >= hole + tail && message.compare(0, hole, pattern, 0, hole) == 0 &&
           message.compare(message.size() - tail, tail, pattern, hole + 2, tail) == 0;
  };
  for (const Gloss& gloss : kGlosses) {
    // The first gloss that matches wins, and the program's own words stay in parentheses after the
    // English.
    if (matches(gloss.program)) return std::string(gloss.english) + " (" + message + ")";
  }
  // A message that matches no gloss comes back unchanged.
  return message;
}

}  // namespace kestrin::animation

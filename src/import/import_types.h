// SPDX-License-Identifier: GPL-3.0-or-later
// The kinds of file an import reads, one row each: the names the import
// window's chooser offers them by, and FFmpeg's demuxers that may read
// them. Each file is known by its content, not its name: left to probe
// freely, FFmpeg would also read a text file as ANSI art, a playlist that
// names other files, or any bytes in a file named .png as a picture to be
// found damaged, so only these demuxers are let read. A new kind is one row.
#pragma once

#include <span>
#include <string>

namespace kestrin::animation {

struct ImportType {
  const char* patterns;  // "*.png *.apng": a file chooser's name patterns
  const char* demuxers;  // "apng,png_pipe": FFmpeg's demuxers for them
};

std::span<const ImportType> ImportTypes();

// Every row's demuxers, joined by ",": FFmpeg's whitelist.
std::string ImportDemuxers();

// Every row's patterns, joined by " ": "*.mp4 *.mov ... *.png ...".
std::string ImportPatterns();

}  // namespace kestrin::animation

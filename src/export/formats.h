// SPDX-License-Identifier: GPL-3.0-or-later
// The export formats, one row each: what the output's extension picks, what
// the export window lists and its file chooser filters by, what the usage
// text and the messages name, and which writer makes the file. A new format
// is one row here and its writer.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

namespace kestrin::animation {

enum class ExportFormat { kGif, kWebp, kMp4, kPng };

class AnimationWriter;
struct WriterTarget;
using WriterFactory = std::unique_ptr<AnimationWriter> (*)(const WriterTarget& target);

struct ExportFormatInfo {
  ExportFormat format;
  const char* extension;  // without the dot, in lower case
  const char* label;  // "Animated GIF", as the export window lists it (context "kestrin::Formats")
  bool loops;         // whether the file can say "play for ever" or "once"
  int max_side;       // the format's own largest width or height
  WriterFactory make_writer;
  bool see_through;    // whether a transparent background can be kept
  bool sequence;       // one file a frame, OUT a name pattern (name_pattern.h)
  bool carries_sound;  // whether the file has a place for the sound track
};

// Every format, in the order the export window lists them.
std::span<const ExportFormatInfo> ExportFormats();

const ExportFormatInfo& InfoOf(ExportFormat format);

// By the output's extension ("walk.GIF" is a GIF); none for a bare
// extension, which names a hidden file rather than a picture.
std::optional<ExportFormat> ExportFormatFor(const std::string& path);

// ".gif, .webp, .mp4 or .png".
std::string ExtensionList();

// The extensions of the formats with `column` set: ".gif, .webp, .png", the
// last joined by `last_joint`.
std::string ExtensionsWith(bool ExportFormatInfo::*column, const char* last_joint = ", ");

// Why frames cannot go transparent in `format` ("" when they can): "Video,
// H.264 cannot be transparent (.gif, .webp and .png can)".
std::string SeeThroughProblem(ExportFormat format);

// "PATH: unknown output format (use .gif, .webp or .mp4)".
std::string UnknownFormatMessage(const std::string& path);

// A file chooser's filter for one format: "Animated GIF (*.gif)".
std::string FileFilter(const ExportFormatInfo& info);

// The largest side of a frame an export takes, in any format: far above the
// 640 x 480 the program draws, and small enough that the few frames an
// export holds at once stay within a few hundred megabytes (the video
// encoder keeps a few dozen frames in its look-ahead).
inline constexpr int kMaxExportSide = 4096;

// Why frames of width x height cannot be exported ("" when they can):
// "5000 x 10 pixels: an export takes at most 4096 x 4096 pixels".
std::string ExportSizeProblem(int width, int height);

// The same for one format, which may hold less than kMaxExportSide.
std::string FrameSizeProblem(ExportFormat format, int width, int height);

}  // namespace kestrin::animation

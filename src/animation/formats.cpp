// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/formats.h"

#include <algorithm>

#include "animation/writers.h"
#include "platform/files.h"

namespace kestrin::animation {

namespace {

// GIF's screen size is two bytes; WebP's canvas is 14 bits; H.264 levels
// stop at 8192 x 4320 but x264 takes 16384 a side.
constexpr ExportFormatInfo kFormats[] = {
    {ExportFormat::kGif, "gif", "Animated GIF", true, 65535, MakeGifWriter},
    {ExportFormat::kWebp, "webp", "Animated WebP, lossless", true, 16383, MakeWebpWriter},
    {ExportFormat::kMp4, "mp4", "Video, H.264", false, 16384, MakeMp4Writer},
};

std::string SizeText(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

}  // namespace

std::span<const ExportFormatInfo> ExportFormats() { return kFormats; }

// A format with no row falls back to the first row, GIF.
const ExportFormatInfo& InfoOf(ExportFormat format) {
  const auto* row =
      std::find_if(std::begin(kFormats), std::end(kFormats),
                   [format](const ExportFormatInfo& f) { return f.format == format; });
  return row != std::end(kFormats) ? *row : kFormats[0];
}

// Only the name after the last '/' is matched, so a dot in a folder name never counts; "?*" asks
// for at least one character, so a file named just ".gif" has no format.
std::optional<ExportFormat> ExportFormatFor(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  for (const ExportFormatInfo& info : kFormats) {
    // Any letter case; "?*" wants a name before the extension.
    if (MatchesMask(base, std::string("?*.") + info.extension)) return info.format;
  }
  return std::nullopt;
}

// With the three rows this gives ".gif, .webp or .mp4": commas between, "or" before the last.
std::string ExtensionList() {
  std::string list;
  const std::size_t n = std::size(kFormats);
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) list += i + 1 == n ? " or " : ", ";
    list += std::string(".") + kFormats[i].extension;
  }
  return list;
}

std::string UnknownFormatMessage(const std::string& path) {
  return path + ": unknown output format (use " + ExtensionList() + ")";
}

std::string FileFilter(const ExportFormatInfo& info) {
  return std::string(info.label) + " (*." + info.extension + ")";
}

// A format's own limit is said only when it is tighter than kMaxExportSide; otherwise the general
// limit decides. For WebP, 20000 x 100 exceeds its 16383 a side and gets WebP's message.
std::string FrameSizeProblem(ExportFormat format, int width, int height) {
  const ExportFormatInfo& info = InfoOf(format);
  const int side = std::max(width, height);
  if (side > info.max_side && info.max_side < kMaxExportSide) {
    return SizeText(width, height) + ": " + info.label + " takes at most " +
           std::to_string(info.max_side) + " pixels a side";
  }
  return ExportSizeProblem(width, height);
}

// An empty text means the size fits.
std::string ExportSizeProblem(int width, int height) {
  if (std::max(width, height) <= kMaxExportSide) return "";
  return SizeText(width, height) + ": an export takes at most " + std::to_string(kMaxExportSide) +
         " x " + std::to_string(kMaxExportSide) + " pixels";
}

}  // namespace kestrin::animation

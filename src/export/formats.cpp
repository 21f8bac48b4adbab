// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/formats.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "animation/messages.h"
#include "export/writers.h"
#include "platform/files.h"

namespace kestrin::animation {

namespace {

// GIF's screen size is two bytes; WebP's canvas is 14 bits; H.264 levels
// stop at 8192 x 4320 but x264 takes 16384 a side; PNG's own limit is far
// beyond any export.
constexpr ExportFormatInfo kFormats[] = {
    {ExportFormat::kGif, "gif", KESTRIN_TEXT("kestrin::Formats", "Animated GIF"), true, 65535,
     MakeGifWriter, true, false, false},
    {ExportFormat::kWebp, "webp", KESTRIN_TEXT("kestrin::Formats", "Animated WebP, lossless"), true,
     16383, MakeWebpWriter, true, false, false},
    {ExportFormat::kMp4, "mp4", KESTRIN_TEXT("kestrin::Formats", "Video, H.264"), false, 16384,
     MakeMp4Writer, false, false, true},
    {ExportFormat::kPng, "png", KESTRIN_TEXT("kestrin::Formats", "PNG sequence"), false, 65535,
     MakePngWriter, true, true, false},
};

// ".gif, .webp or .mp4": the extensions of the rows that `keep` keeps.
std::string ListOf(const std::function<bool(const ExportFormatInfo&)>& keep,
                   const char* last_joint) {
  std::vector<const ExportFormatInfo*> rows;
  for (const ExportFormatInfo& info : kFormats) {
    if (keep(info)) rows.push_back(&info);
  }
  std::string list;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // A joint goes before every extension but the first: with four rows, the second and third get
    // ", " and the last gets `last_joint`, giving ".gif, .webp, .mp4 or .png". A single row gets
    // no joint at all, and no rows give "".
    if (i > 0) list += i + 1 == rows.size() ? last_joint : ", ";
    list += std::string(".") + rows[i]->extension;
  }
  return list;
}

std::string SizeText(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

}  // namespace

// The span views the static table itself, so its rows and their order are those of kFormats, the
// order the export window lists them in.
std::span<const ExportFormatInfo> ExportFormats() { return kFormats; }

const ExportFormatInfo& InfoOf(ExportFormat format) {
  const auto* row =
      std::find_if(std::begin(kFormats), std::end(kFormats),
                   [format](const ExportFormatInfo& f) { return f.format == format; });
  // A format with no row of its own falls back to the first row, GIF, so the caller always gets a
  // row to read.
  return row != std::end(kFormats) ? *row : kFormats[0];
}

std::optional<ExportFormat> ExportFormatFor(const std::string& path) {
  // Only the part after the last '/' is matched, so a dot in a directory name cannot pass for an
  // extension.
  const auto slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  for (const ExportFormatInfo& info : kFormats) {
    // Any letter case; "?*" wants a name before the extension.
    if (MatchesMask(base, std::string("?*.") + info.extension)) return info.format;
  }
  // Reached for a name with no known extension ("walk.tiff") or a bare one (".gif").
  return std::nullopt;
}

std::string ExtensionList() {
  return ListOf([](const ExportFormatInfo&) { return true; }, " or ");
}

// `column` picks which bool of each row decides, such as &ExportFormatInfo::see_through or
// &ExportFormatInfo::loops.
std::string ExtensionsWith(bool ExportFormatInfo::*column, const char* last_joint) {
  return ListOf([column](const ExportFormatInfo& row) { return row.*column; }, last_joint);
}

std::string SeeThroughProblem(ExportFormat format) {
  const ExportFormatInfo& info = InfoOf(format);
  if (info.see_through) return "";
  // For kMp4 this gives "Video, H.264 cannot be transparent (.gif, .webp and .png can)".
  return std::string(info.label) + " cannot be transparent (" +
         ExtensionsWith(&ExportFormatInfo::see_through, " and ") + " can)";
}

std::string UnknownFormatMessage(const std::string& path) {
  return path + ": unknown output format (use " + ExtensionList() + ")";
}

std::string FileFilter(const ExportFormatInfo& info) {
  return std::string(info.label) + " (*." + info.extension + ")";
}

std::string FrameSizeProblem(ExportFormat format, int width, int height) {
  const ExportFormatInfo& info = InfoOf(format);
  const int side = std::max(width, height);
  // The format's own limit is named only when it is tighter than the general one. Every row's
  // max_side is now above 4096, so for now the general check below decides.
  if (side > info.max_side && info.max_side < kMaxExportSide) {
    return SizeText(width, height) + ": " + info.label + " takes at most " +
           std::to_string(info.max_side) + " pixels a side";
  }
  return ExportSizeProblem(width, height);
}

std::string ExportSizeProblem(int width, int height) {
  // The limit is inclusive: 4096 x 4096 passes with "", while 5000 x 10 fails because its larger
  // side, 5000, is over 4096.
  if (std::max(width, height) <= kMaxExportSide) return "";
  return SizeText(width, height) + ": an export takes at most " + std::to_string(kMaxExportSide) +
         " x " + std::to_string(kMaxExportSide) + " pixels";
}

}  // namespace kestrin::animation

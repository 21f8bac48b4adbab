// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/export.h"

#include "platform/errors.h"

// Placeholder until the encoders land.
namespace kestrin::animation {

std::optional<ExportFormat> ExportFormatFor(const std::string& path) {
  auto ends = [&path](const std::string& tail) {
    if (path.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
      char c = path[path.size() - tail.size() + i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != tail[i]) return false;
    }
    return true;
  };
  if (ends(".gif")) return ExportFormat::kGif;
  if (ends(".webp")) return ExportFormat::kWebp;
  if (ends(".mp4")) return ExportFormat::kMp4;
  return std::nullopt;
}

bool ExportAnimation(const FrameSource&, const std::string&, const ExportOptions&,
                     const ExportProgress&) {
  throw Error(FormatMessage(kEncoderFailed, "not built yet"));
}

}  // namespace kestrin::animation

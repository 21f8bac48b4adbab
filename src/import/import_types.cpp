// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/import_types.h"

namespace kestrin::animation {

namespace {

// Videos first, then moving and still pictures.
constexpr ImportType kImportTypes[] = {
    {"*.mp4 *.mov *.m4v *.3gp *.3g2 *.mj2", "mov,mp4,m4a,3gp,3g2,mj2,m4v"},
    {"*.mkv *.webm", "matroska,webm"},
    {"*.avi", "avi"},
    {"*.flv", "flv"},
    {"*.mpg *.mpeg *.ts", "mpeg,mpegts"},
    {"*.ogv *.ogg", "ogg"},
    {"*.asf *.wmv", "asf"},
    {"*.nut", "nut"},
    {"*.ivf", "ivf"},
    {"*.h264 *.264", "h264"},
    {"*.hevc *.h265", "hevc"},
    {"*.y4m", "yuv4mpegpipe"},
    {"*.mjpg *.mjpeg", "mjpeg"},
    {"*.gif", "gif,gif_pipe"},
    {"*.png *.apng", "apng,png_pipe"},
    {"*.jpg *.jpeg", "jpeg_pipe"},
    {"*.bmp", "bmp_pipe"},
    {"*.webp", "webp_pipe"},
    {"*.tif *.tiff", "tiff_pipe"},
    {"*.qoi", "qoi_pipe"},
    {"*.pgm *.ppm *.pbm *.pam *.pnm", "pgm_pipe,ppm_pipe,pbm_pipe,pam_pipe"},
    {"*.jls", "jpegls_pipe"},
    {"*.j2k *.jp2", "j2k_pipe"},
};

// Builds one string from a single column of every row, chosen by the member pointer. The joint
// goes before each row but the first, so nothing leads or trails. For example, the demuxers of the
// first two rows give "mov,mp4,m4a,3gp,3g2,mj2,m4v,matroska,webm".
std::string Joined(const char* ImportType::*column, const char* joint) {
  std::string joined;
  for (const ImportType& type : kImportTypes) {
    if (!joined.empty()) joined += joint;
    joined += type.*column;
  }
  return joined;
}

}  // namespace

// The span views the static table, so it stays valid for the program's whole run.
std::span<const ImportType> ImportTypes() { return kImportTypes; }

// This is the list that is matched against the probed format and set as the context's whitelist.
std::string ImportDemuxers() { return Joined(&ImportType::demuxers, ","); }

std::string ImportPatterns() { return Joined(&ImportType::patterns, " "); }

}  // namespace kestrin::animation

// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/frames.h"

#include "platform/bmp.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace kestrin {

std::string PadNumber(long long n, int width) {
  std::string text = IntToStr(n);
  const long long k = static_cast<long long>(width) - static_cast<long long>(text.size());
  if (k <= 0) return text;
  return std::string("000000").substr(0, static_cast<std::size_t>(k)) + text;
}

std::string FrameFileName(long long n) { return PadNumber(n, 3) + ".bmp"; }

int ParseFrameNumber(const std::string& name) {
  static constexpr int kWeights[] = {100, 10, 1};
  int sum = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    const char c = i < name.size() ? name[i] : '\0';
    sum += (c >= '0' && c <= '9') ? (c - '0') * kWeights[i] : -1000;
  }
  return sum < 0 ? -1 : sum;
}

namespace {

std::string Extension(const std::string& name) {
  const auto slash = name.find_last_of('/');
  const auto dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return name.substr(dot + 1);
}

std::vector<std::uint8_t> EncodePicture(Image& image) {
  const BmpLayout layout = image.layout ? *image.layout : DefaultBmpLayout();
  return EncodeBmp(image.canvas.Picture(), layout);
}

}  // namespace

bool IsBmpExtension(const std::string& ext) { return MatchesMask(ext, "bmp"); }

void ReadPictureFile(Image& image, const std::string& path, const std::string& name) {
  const std::string ext = Extension(name);
  if (!IsBmpExtension(ext)) throw Error(FormatMessage(kUnsupportedExtension, ext));
  BmpImage picture = DecodeBmp(ReadWholeFile(path, name, kBmpMaxFileBytes, kBmpInvalid));
  image.canvas.ReplacePicture(std::move(picture.raster));
  image.layout = std::move(picture.layout);
}

void WritePictureFile(Image& image, const std::string& path, const std::string& name,
                      WriteFaults* faults) {
  WriteFileSafely(path, name, EncodePicture(image), faults);
}

FileTarget WriteNewPictureFile(Image& image, const FileTarget& first,
                               const std::function<FileTarget()>& next, WriteFaults* faults) {
  return WriteNewFileSafely(first, next, EncodePicture(image), faults);
}

std::vector<Rename> InbetweenPlan(const std::vector<std::string>& listed, int begin, int last) {
  std::vector<Rename> plan;
  const int d = last - begin;
  for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
    const std::string& name = *it;
    const int n = ParseFrameNumber(name);
    if (n < 0) continue;
    if (SplitFirst(name, ".").before.size() != 3) continue;
    if (n <= begin) continue;
    const int m = n >= last ? n + d : (n + d) - (last - n);
    plan.push_back({name, FrameFileName(m)});
  }
  return plan;
}

}  // namespace kestrin

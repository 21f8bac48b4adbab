// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/frames.h"

#include "platform/bmp.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace kestrin {

// Takes the first k characters of six zeros, so at most six are added: for n 7 and width 3, text
// "7" gives k 2 and "007"; a text at least `width` long comes back unchanged.
std::string PadNumber(long long n, int width) {
  std::string text = IntToStr(n);
  const long long k = static_cast<long long>(width) - static_cast<long long>(text.size());
  if (k <= 0) return text;
  return std::string("000000").substr(0, static_cast<std::size_t>(k)) + text;
}

std::string FrameFileName(long long n) { return PadNumber(n, 3) + ".bmp"; }

// Accepts 3 to kFrameNumberDigits digits before the first "." and a bmp extension after it; nine
// digits cannot overflow a long long.
long long FrameNumberOf(const std::string& name) {
  const std::size_t dot = name.find('.');
  const auto digits = static_cast<std::size_t>(kFrameNumberDigits);
  // Splitting at the first "." makes "012.old.bmp" carry the extension "old.bmp", which fails the
  // bmp check.
  if (dot == std::string::npos || dot < 3 || dot > digits) return -1;
  if (!IsBmpExtension(name.substr(dot + 1))) return -1;
  long long number = 0;
  for (std::size_t i = 0; i < dot; ++i) {
    const char c = name[i];
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  // A leading zero is allowed only at exactly three digits: "0012.bmp" has dot 4 and gives -1,
  // while "007.bmp" gives 7.
  if (dot > 3 && name[0] == '0') return -1;
  return number;
}

int ParseFrameNumber(const std::string& name) {
  static constexpr int kWeights[] = {100, 10, 1};
  int sum = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    const char c = i < name.size() ? name[i] : '\0';
    // A non-digit, or a missing character read as '\0', adds -1000, which outweighs the largest
    // digit sum of 999: "0a7" sums to -993 and returns -1.
    sum += (c >= '0' && c <= '9') ? (c - '0') * kWeights[i] : -1000;
  }
  return sum < 0 ? -1 : sum;
}

int OpenedFrameNumber(const std::string& name) { return StrToInt(SplitFirst(name, ".").before); }

namespace {

// The last "." counts only when it comes after the last "/", so "dir.x/file" has no extension.
std::string Extension(const std::string& name) {
  const auto slash = name.find_last_of('/');
  const auto dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return name.substr(dot + 1);
}

std::vector<std::uint8_t> EncodePicture(Image& image) {
  // A picture with no stored layout is written in the default layout.
  const BmpLayout layout = image.layout ? *image.layout : DefaultBmpLayout();
  return EncodeBmp(image.canvas.Picture(), layout);
}

}  // namespace

bool IsBmpExtension(const std::string& ext) { return MatchesMask(ext, "bmp"); }

bool IsThreeDigitFrameName(const std::string& name) {
  // The length check rejects names like "1000.bmp" whose first three characters are digits but
  // whose number is longer.
  return ParseFrameNumber(name) >= 0 && SplitFirst(name, ".").before.size() == 3;
}

void ReadBmpBytes(const std::string& path, const std::string& shown_name,
                  std::vector<std::uint8_t>& bytes) {
  const std::string ext = Extension(shown_name);
  // The extension is checked before the file is read.
  if (!IsBmpExtension(ext)) throw Error(FormatMessage(kUnsupportedExtension, ext));
  ReadWholeFileInto(path, shown_name, kBmpMaxFileBytes, kBmpInvalid, bytes);
}

BmpImage ReadBmpFile(const std::string& path, const std::string& shown_name) {
  std::vector<std::uint8_t> bytes;
  ReadBmpBytes(path, shown_name, bytes);
  return DecodeBmp(bytes);
}

void ReadBmpFileInto(const std::string& path, const std::string& shown_name,
                     std::vector<std::uint8_t>& file_bytes, Raster& picture) {
  ReadBmpBytes(path, shown_name, file_bytes);
  DecodeBmpInto(file_bytes, picture);
}

void ReadPictureFile(Image& image, const std::string& path, const std::string& name) {
  // The image is changed only after the whole read has returned, so a throw leaves its picture and
  // layout as they were.
  BmpImage picture = ReadBmpFile(path, name);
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

FileTarget WriteNewFrameFile(const Raster& picture, const FileTarget& first,
                             const std::function<FileTarget()>& next, WriteFaults* faults) {
  return WriteNewFileSafely(first, next, EncodeBmp(picture, DefaultBmpLayout()), faults);
}

// Walks the list from its end, so with an ascending list, higher frames move out of the way before
// lower ones take their new names.
std::vector<Rename> InbetweenPlan(const std::vector<std::string>& listed, int begin, int last) {
  std::vector<Rename> plan;
  const int d = last - begin;
  for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
    const std::string& name = *it;
    if (!IsThreeDigitFrameName(name)) continue;
    const int n = ParseFrameNumber(name);
    if (n <= begin) continue;
    // With begin 1, last 3 and d 2: frame 4 goes to 6, frame 3 to 5, and frame 2 to (2+2)-(3-2) =
    // 3. Frames at or below begin stay where they are.
    const int m = n >= last ? n + d : (n + d) - (last - n);
    plan.push_back({name, FrameFileName(m)});
  }
  return plan;
}

}  // namespace kestrin

// SPDX-License-Identifier: GPL-3.0-or-later
// Frame names both ways. A name taken as frame n must be the very name the
// program writes for n, but for the extension's letter case (else two files
// would be one frame); every number the names can hold must come back from
// its name; and the three-digit reading the form uses must agree with it.
// Names hold no NUL (no file name can), so the bytes are cut at the first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frames/frames.h"

namespace {

using kestrin::FrameFileName;
using kestrin::FrameNumberOf;
using kestrin::ParseFrameNumber;

constexpr long long kLargest = kestrin::kHighestFrameNumber;

std::string LowerExtension(std::string name) {
  const std::size_t dot = name.find('.');
  for (std::size_t i = dot == std::string::npos ? name.size() : dot; i < name.size(); ++i) {
    if (name[i] >= 'A' && name[i] <= 'Z') name[i] = static_cast<char>(name[i] - 'A' + 'a');
  }
  return name;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void CheckName(const std::string& name) {
  const long long n = FrameNumberOf(name);
  if (n < -1 || n > kLargest) std::abort();
  if (n >= 0 && LowerExtension(name) != FrameFileName(n)) std::abort();
  const bool three_digits =
      name.size() > 3 && IsDigit(name[0]) && IsDigit(name[1]) && IsDigit(name[2]);
  if (three_digits && LowerExtension(name.substr(3)) == ".bmp" && ParseFrameNumber(name) != n) {
    std::abort();
  }
}

void CheckNumber(long long n) {
  const std::string name = FrameFileName(n);
  const long long back = FrameNumberOf(name);
  if (n >= 0 && n <= kLargest) {
    if (back != n) std::abort();
    std::string upper = name;
    for (std::size_t i = name.find('.') + 1; i < upper.size(); ++i)
      upper[i] = static_cast<char>(upper[i] - 'a' + 'A');
    if (FrameNumberOf(upper) != n) std::abort();
  } else if (back != -1) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto* text = reinterpret_cast<const char*>(data);
  CheckName(std::string(text, strnlen(text, size)));
  if (size >= sizeof(long long)) {
    long long n = 0;
    std::memcpy(&n, data, sizeof n);
    CheckNumber(n);
    // Mostly numbers the names can hold, around the digit-count edges too.
    CheckNumber(n % (kLargest + 2));
  }
  return 0;
}

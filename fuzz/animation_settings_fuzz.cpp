// SPDX-License-Identifier: GPL-3.0-or-later
// Reads an arbitrary animation settings file: reading never throws, every
// value lands in its range, and what is written back reads back the same,
// without a word of complaint.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "animation/animation_settings.h"
#include "frames/frames.h"

namespace {

const std::string& Folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/kestrin-animation-settings-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    return std::string(made);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrin::animation;
  {
    std::ofstream out(Folder() + "/" + kAnimationSettingsName, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const LoadedSettings loaded = LoadAnimationSettings(Folder());
  const AnimationSettings& s = loaded.settings;
  if (s.fps < kMinFps || s.fps > kMaxFps) std::abort();
  if (s.from < 0 || s.from > kestrin::kHighestFrameNumber) std::abort();
  if (s.to < -1 || s.to > kestrin::kHighestFrameNumber) std::abort();
  if (s.sound_offset < 0 || s.sound_offset > kestrin::kHighestFrameNumber) std::abort();
  SaveAnimationSettings(Folder(), s);
  const LoadedSettings again = LoadAnimationSettings(Folder());
  if (!(again.settings == s) || !again.problem.empty()) std::abort();
  return 0;
}

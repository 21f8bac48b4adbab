// SPDX-License-Identifier: GPL-3.0-or-later
// Opens an arbitrary file as the sound track and reads it as the player
// does, anywhere: opening says why in one SoundError or gives a sound no
// longer than the hour, its waveform has one slice a frame time, and reads
// at any place (from a restart point or on) never fail or touch memory they
// should not.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "animation/sound.h"

namespace {

const std::string& File() {
  static const std::string file = [] {
    char pattern[] = "/tmp/kestrin-sound-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    return std::string(made) + "/sound";
  }();
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrin::animation;
  {
    std::ofstream out(File(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  OpenedSound opened;
  try {
    opened = OpenSound(File(), "sound", 24);
  } catch (const SoundError& e) {
    if (std::string(e.what()).find('\n') != std::string::npos) std::abort();
    return 0;
  }
  const Sound& sound = *opened.sound;
  const long long length = sound.Length();
  if (length <= 0 || length > kMaxSoundSeconds * kSoundRate) std::abort();
  const long long slices = (length * 24 + kSoundRate - 1) / kSoundRate;
  if (static_cast<long long>(opened.waveform.size()) != slices) std::abort();
  SoundReader reader(opened.sound);
  std::vector<std::int16_t> out(static_cast<std::size_t>(4096 * sound.Channels()));
  for (const long long at : {length / 2, length - 100, 3 * length / 4, 1LL, length / 3}) {
    reader.Read(at, 4096, out.data());
  }
  return 0;
}

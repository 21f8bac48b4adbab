// SPDX-License-Identifier: GPL-3.0-or-later
// Sound files for the tests: a plain 16-bit PCM WAV of silence followed by
// a sine tone, so a test knows the sample the tone starts at.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace kestrin::testing {

inline void PutLittle(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// `channels` interleaved samples at `rate` as a WAV file's bytes.
inline std::vector<std::uint8_t> WavBytes(int rate, int channels,
                                          const std::vector<std::int16_t>& samples) {
  std::vector<std::uint8_t> out = {'R', 'I', 'F', 'F'};
  const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  PutLittle(out, 36 + data_bytes, 4);
  for (const char c : std::string_view("WAVEfmt ")) out.push_back(static_cast<std::uint8_t>(c));
  PutLittle(out, 16, 4);
  PutLittle(out, 1, 2);  // PCM
  PutLittle(out, static_cast<std::uint32_t>(channels), 2);
  PutLittle(out, static_cast<std::uint32_t>(rate), 4);
  PutLittle(out, static_cast<std::uint32_t>(rate * channels * 2), 4);
  PutLittle(out, static_cast<std::uint32_t>(channels * 2), 2);
  PutLittle(out, 16, 2);
  for (const char c : std::string_view("data")) out.push_back(static_cast<std::uint8_t>(c));
  PutLittle(out, data_bytes, 4);
  for (const std::int16_t s : samples) PutLittle(out, static_cast<std::uint16_t>(s), 2);
  return out;
}

// `silence` seconds of silence, then `tone` seconds of a sine of
// `frequency` Hz at `amplitude` (0..1), on every channel.
inline std::vector<std::int16_t> SilenceThenTone(int rate, int channels, double silence,
                                                 double tone, double frequency = 440,
                                                 double amplitude = 0.5) {
  const auto quiet = static_cast<long long>(silence * rate);
  const auto loud = static_cast<long long>(tone * rate);
  std::vector<std::int16_t> samples(static_cast<std::size_t>((quiet + loud) * channels), 0);
  for (long long i = 0; i < loud; ++i) {
    const double v = amplitude * std::sin(2 * std::numbers::pi * frequency * i / rate);
    for (int c = 0; c < channels; ++c) {
      samples[static_cast<std::size_t>((quiet + i) * channels + c)] =
          static_cast<std::int16_t>(std::lround(v * 32767));
    }
  }
  return samples;
}

}  // namespace kestrin::testing

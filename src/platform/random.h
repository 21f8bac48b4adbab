// SPDX-License-Identifier: GPL-3.0-or-later
// The program's one random source: a 32-bit linear congruential generator
// that starts at seed 0 and is never reseeded, so every run draws the same
// sequence.
#pragma once

#include <cstdint>

namespace kestrin {

class Random {
 public:
  // Each draw moves the seed by s -> kMultiplier * s + kIncrement (mod 2^32).
  static constexpr std::uint32_t kMultiplier = 134775813u;
  static constexpr std::uint32_t kIncrement = 1u;

  // A value from 0 to n - 1 (0 for n of 0 or 1; the seed still advances).
  // n is taken as unsigned, so a negative n is a very large range.
  std::uint32_t operator()(std::uint32_t n) {
    seed_ = seed_ * kMultiplier + kIncrement;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(seed_) * n) >> 32);
  }
  std::uint32_t Seed() const { return seed_; }
  void SetSeed(std::uint32_t seed) { seed_ = seed; }

  // Moves on by `draws` draws in O(log draws), as if each had been made: a
  // stroke too long to walk skips what cannot reach the surface this way.
  void Advance(std::uint64_t draws) {
    // The affine steps compose by squaring.
    std::uint32_t m = kMultiplier;
    std::uint32_t c = kIncrement;
    while (draws != 0) {
      if (draws & 1) seed_ = m * seed_ + c;
      c = m * c + c;
      m = m * m;
      draws >>= 1;
    }
  }

 private:
  std::uint32_t seed_ = 0;
};

}  // namespace kestrin

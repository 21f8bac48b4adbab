// SPDX-License-Identifier: GPL-3.0-or-later
// The program's one random source: a 32-bit linear congruential generator
// that starts at seed 0 and is never reseeded, so every run draws the same
// sequence.
#pragma once

#include <cstdint>

namespace kestrin {

class Random {
 public:
  // A value from 0 to n - 1 (0 for n of 0 or 1; the seed still advances).
  // n is taken as unsigned, so a negative n is a very large range.
  std::uint32_t operator()(std::uint32_t n) {
    seed_ = seed_ * 134775813u + 1u;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(seed_) * n) >> 32);
  }
  std::uint32_t Seed() const { return seed_; }
  void SetSeed(std::uint32_t seed) { seed_ = seed; }

 private:
  std::uint32_t seed_ = 0;
};

}  // namespace kestrin

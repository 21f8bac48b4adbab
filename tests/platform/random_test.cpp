// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/random.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kestrin {
namespace {

// A fresh Random starts at seed 0, and each draw first steps the seed to seed * 134775813 + 1. The
// first draw makes the seed 1, and the high word of 1 * 4 is 0.
TEST(RandomSource, FirstDrawsFromSeedZero) {
  Random random;
  EXPECT_EQ(random.Seed(), 0u);
  EXPECT_EQ(random(4), 0u);
  EXPECT_EQ(random(2), 0u);
  EXPECT_EQ(random(4), 3u);
  // There are three steps from 0: 0 becomes 1, then 1 * m + 1, then that result * m + 1, all taken
  // mod 2^32.
  EXPECT_EQ(random.Seed(), ((1u * 134775813u + 1u) * 134775813u + 1u));  // three steps
}

TEST(RandomSource, RangeIsTheHighWordOfSeedTimesN) {
  Random random;
  random.SetSeed(0xDEADBEEF);
  // These ranges include 0 and the extremes. The seed must step the same way whatever the range.
  for (std::uint32_t n : {0u, 1u, 2u, 30u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    const std::uint32_t next = random.Seed() * 134775813u + 1u;
    const std::uint32_t got = random(n);
    EXPECT_EQ(random.Seed(), next);
    EXPECT_EQ(got, static_cast<std::uint32_t>((static_cast<std::uint64_t>(next) * n) >> 32)) << n;
    // The result is below n for every n > 0, because next < 2^32 makes next * n < 2^32 * n.
    if (n > 0) {
      EXPECT_LT(got, n);
    }
  }
}

// Ranges 0 and 1 always give 0, since next * 1 < 2^32, yet each still steps the seed. From 0 the
// seed becomes 1, then 134775813 + 1.
TEST(RandomSource, ZeroAndOneGiveZeroButAdvance) {
  Random random;
  EXPECT_EQ(random(0), 0u);
  EXPECT_EQ(random.Seed(), 1u);
  EXPECT_EQ(random(1), 0u);
  EXPECT_EQ(random.Seed(), 134775814u);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(random(0), 0u);
    EXPECT_EQ(random(1), 0u);
  }
}

TEST(RandomSource, NegativeRangeIsTakenAsUnsigned) {
  Random a;
  a(0);
  a(1);
  Random b;
  // b copies a's seed after two draws, so b's next draw is the one a would make.
  b.SetSeed(a.Seed());
  // -1 as a range is 2^32 - 1: the value is the high half of seed * range.
  const std::uint32_t next_seed = a.Seed() * 134775813u + 1u;
  const auto expected =
      static_cast<std::uint32_t>((static_cast<std::uint64_t>(next_seed) * 0xFFFFFFFFull) >> 32);
  EXPECT_EQ(b(static_cast<std::uint32_t>(-1)), expected);
}

// Advance(n) must land on the seed that n single draws reach. n = 0 must leave the seed as it was,
// and the range 7 does not affect the stepping.
TEST(RandomSource, AdvanceMatchesSteppingOneDrawAtATime) {
  for (std::uint64_t n : {0ull, 1ull, 2ull, 3ull, 95ull, 1000ull, 65537ull, 1234567ull}) {
    for (std::uint32_t seed : {0u, 1u, 0x9E3779B9u}) {
      Random stepped;
      stepped.SetSeed(seed);
      for (std::uint64_t i = 0; i < n; ++i) stepped(7);
      Random jumped;
      jumped.SetSeed(seed);
      jumped.Advance(n);
      EXPECT_EQ(jumped.Seed(), stepped.Seed()) << n << " from " << seed;
    }
  }
}

// The multiplier is 1 mod 4 and the increment is odd, so the sequence has the full period 2^32.
// Advancing 2^32 - 1 steps and then one draw also comes back to the start.
TEST(RandomSource, AdvanceByThePeriodReturnsToTheStart) {
  Random random;
  random.SetSeed(12345);
  random.Advance(1ull << 32);
  EXPECT_EQ(random.Seed(), 12345u);
  random.Advance((1ull << 32) - 1);
  random(0);
  EXPECT_EQ(random.Seed(), 12345u);
}

}  // namespace
}  // namespace kestrin

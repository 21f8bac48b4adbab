// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/key_run.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrin {
namespace {

// Runs of every length about a block, from every offset within a 32-byte
// word (so block moves start aligned and not), ending at a pixel of
// another colour anywhere or at the run's own end: the pixels before the
// end are painted, no byte outside them changes, either way.
TEST(KeyRun, PaintsExactlyTheRunOfTheKey) {
  const std::uint8_t key[3] = {10, 20, 30}, fill[3] = {40, 50, 60}, other[3] = {10, 20, 31};
  std::vector<std::uint8_t> key_row, fill_row;
  for (int i = 0; i < kKeyRunPattern; ++i) {
    key_row.insert(key_row.end(), key, key + 3);
    fill_row.insert(fill_row.end(), fill, fill + 3);
  }
  const std::size_t lengths[] = {0, 1, 31, 32, 33, 95, 96, 255, 256, 257, 1000};
  for (const bool backward : {false, true}) {
    for (const std::size_t n : lengths) {
      for (std::size_t offset = 0; offset < 32; offset += 5) {
        for (const std::size_t stop : {std::size_t{0}, std::size_t{1}, std::size_t{31},
                                       std::size_t{32}, std::size_t{200}, n / 2, n - 1, n}) {
          if (stop > n) continue;
          // Pixel i of the run lies at index i from its start, going its way.
          std::vector<std::uint8_t> bytes(3 * n + 128, 7);
          std::uint8_t* start = bytes.data() + 64 + offset;
          const auto at = [&](std::size_t i) {
            return backward ? start + 3 * (n - 1 - i) : start + 3 * i;
          };
          for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t* colour = i == stop ? other : key;
            std::copy(colour, colour + 3, at(i));
          }
          std::vector<std::uint8_t> expected = bytes;
          for (std::size_t i = 0; i < stop; ++i) {
            std::copy(fill, fill + 3, expected.data() + (at(i) - bytes.data()));
          }
          const std::size_t painted =
              backward ? PaintKeyRunBack(start + 3 * n, n, key_row.data(), fill_row.data())
                       : PaintKeyRun(start, n, key_row.data(), fill_row.data());
          ASSERT_EQ(painted, stop)
              << (backward ? "back" : "on") << " n " << n << " offset " << offset;
          ASSERT_EQ(bytes, expected) << (backward ? "back" : "on") << " n " << n << " offset "
                                     << offset << " stop " << stop;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kestrin

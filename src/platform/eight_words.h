// SPDX-License-Identifier: GPL-3.0-or-later
// Eight BGR pixels at once as 32-bit words, for the paths built for AVX2
// (see platform/cpu.h).
#pragma once

#include <cstdint>

#include "platform/cpu.h"

#ifdef KESTRIN_HAS_AVX2_PATHS
#include <immintrin.h>

namespace kestrin {

// Eight BGR pixels from `p` as 0x00RRGGBB words: each half spreads four
// pixels' 12 bytes from a 16-byte load, so it reads 28 bytes from `p`.
__attribute__((target("avx2"), always_inline)) inline __m256i EightWords(const std::uint8_t* p) {
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0,
                                          1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  return _mm256_shuffle_epi8(
      _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1),
      spread);
}

}  // namespace kestrin
#endif

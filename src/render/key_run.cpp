// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/key_run.h"

#include <cstring>

#include "platform/cpu.h"

#ifdef KESTRIN_HAS_AVX2_PATHS
#include <immintrin.h>
#endif

namespace kestrin {

namespace {

constexpr std::size_t kBlockBytes = 3 * kKeyRunPattern;
// Runs at least this long first go pixel by pixel to a 32-byte boundary:
// blocks that never straddle a cache line are about a third quicker.
constexpr std::size_t kAlignFrom = 256;

bool IsKey(const std::uint8_t* q, const std::uint8_t* key) {
  return q[0] == key[0] && q[1] == key[1] && q[2] == key[2];
}

void Put(std::uint8_t* q, const std::uint8_t* fill) {
  q[0] = fill[0];
  q[1] = fill[1];
  q[2] = fill[2];
}

bool Aligned(const std::uint8_t* q) { return (reinterpret_cast<std::uintptr_t>(q) & 31) == 0; }

// Where pixel i of a run lies, and block i (the pixels from i on, going the
// run's way), going on from its start or back from its end; a block starts
// on a 32-byte boundary when the run's way reaches it at one.
struct Onward {
  std::uint8_t* start;
  std::uint8_t* Pixel(std::size_t i) const { return start + 3 * i; }
  std::uint8_t* Block(std::size_t i) const { return start + 3 * i; }
  bool BlockAligned(std::size_t i) const { return Aligned(start + 3 * i); }
};

struct Backward {
  std::uint8_t* end;
  std::uint8_t* Pixel(std::size_t i) const { return end - 3 * (i + 1); }
  std::uint8_t* Block(std::size_t i) const { return end - 3 * (i + kKeyRunPattern); }
  bool BlockAligned(std::size_t i) const { return Aligned(end - 3 * i); }
};

// Pixel by pixel from x up to `n` or to a pixel that is not the key; with
// `to_word`, only until the next block would start on a 32-byte boundary.
template <typename Way>
std::size_t Pixels(Way way, std::size_t x, std::size_t n, const std::uint8_t* key,
                   const std::uint8_t* fill, bool to_word) {
  for (; x < n; ++x) {
    if (to_word && way.BlockAligned(x)) break;
    std::uint8_t* q = way.Pixel(x);
    if (!IsKey(q, key)) break;
    Put(q, fill);
  }
  return x;
}

template <typename Way>
std::size_t PaintWords(Way way, std::size_t n, const std::uint8_t* key, const std::uint8_t* fill) {
  std::size_t x = 0;
  for (; x + kKeyRunPattern <= n; x += kKeyRunPattern) {
    std::uint8_t* q = way.Block(x);
    if (std::memcmp(q, key, kBlockBytes) != 0) break;
    std::memcpy(q, fill, kBlockBytes);
  }
  return Pixels(way, x, n, key, fill, false);
}

#ifdef KESTRIN_HAS_AVX2_PATHS

struct Words {
  __m256i k0, k1, k2, c0, c1, c2;
};

template <bool kAligned>
__attribute__((target("avx2"))) inline __m256i Load(const std::uint8_t* at) {
  const auto* word = reinterpret_cast<const __m256i*>(at);
  if constexpr (kAligned) {
    return _mm256_load_si256(word);
  } else {
    return _mm256_loadu_si256(word);
  }
}

template <bool kAligned>
__attribute__((target("avx2"))) inline void Store(std::uint8_t* at, __m256i value) {
  auto* word = reinterpret_cast<__m256i*>(at);
  if constexpr (kAligned) {
    _mm256_store_si256(word, value);
  } else {
    _mm256_storeu_si256(word, value);
  }
}

__attribute__((target("avx2"))) Words LoadWords(const std::uint8_t* key, const std::uint8_t* fill) {
  return {Load<false>(key),  Load<false>(key + 32),  Load<false>(key + 64),
          Load<false>(fill), Load<false>(fill + 32), Load<false>(fill + 64)};
}

// One block at q: painted and true when all of it is the key.
template <bool kAligned>
__attribute__((target("avx2"))) inline bool Block(std::uint8_t* q, const Words& w) {
  const __m256i same =
      _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(Load<kAligned>(q), w.k0),
                                        _mm256_cmpeq_epi8(Load<kAligned>(q + 32), w.k1)),
                       _mm256_cmpeq_epi8(Load<kAligned>(q + 64), w.k2));
  if (_mm256_movemask_epi8(same) != -1) return false;
  Store<kAligned>(q, w.c0);
  Store<kAligned>(q + 32, w.c1);
  Store<kAligned>(q + 64, w.c2);
  return true;
}

template <typename Way>
__attribute__((target("avx2"))) std::size_t PaintAvx2(Way way, std::size_t n,
                                                      const std::uint8_t* key,
                                                      const std::uint8_t* fill) {
  const Words w = LoadWords(key, fill);
  std::size_t x = 0;
  if (n >= kAlignFrom) {
    x = Pixels(way, 0, n, key, fill, true);
    if (x + kKeyRunPattern > n || !way.BlockAligned(x)) return Pixels(way, x, n, key, fill, false);
    while (x + kKeyRunPattern <= n && Block<true>(way.Block(x), w)) x += kKeyRunPattern;
  } else {
    while (x + kKeyRunPattern <= n && Block<false>(way.Block(x), w)) x += kKeyRunPattern;
  }
  return Pixels(way, x, n, key, fill, false);
}

#endif

template <typename Way>
std::size_t Paint(Way way, std::size_t n, const std::uint8_t* key, const std::uint8_t* fill) {
#ifdef KESTRIN_HAS_AVX2_PATHS
  if (HasAvx2()) return PaintAvx2(way, n, key, fill);
#endif
  return PaintWords(way, n, key, fill);
}

}  // namespace

std::size_t PaintKeyRun(std::uint8_t* p, std::size_t n, const std::uint8_t* key,
                        const std::uint8_t* fill) {
  return Paint(Onward{p}, n, key, fill);
}

std::size_t PaintKeyRunBack(std::uint8_t* end, std::size_t n, const std::uint8_t* key,
                            const std::uint8_t* fill) {
  return Paint(Backward{end}, n, key, fill);
}

}  // namespace kestrin

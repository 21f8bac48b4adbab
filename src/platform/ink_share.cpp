// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ink_share.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/cpu.h"
#include "platform/eight_words.h"

namespace kestrin {

namespace {

// How `pixel` lies against the way from `key` to `ink`, in whole numbers
// so every path that asks gets the same answer to the last bit: the share
// of ink is dot / length (w and v the pixel's and the ink's differences
// from the key), and it is on the way where it lies strictly between the
// two and each channel of the pixel is within 2.5 (the rounding of each
// channel of a mix and of the neighbour's own mix) of that share of the
// ink's: |w - dot / length * v| <= 2.5, or |2 (w length - dot v)| <= 5
// length. With channels of 0 to 255 every product fits in 31 bits.
struct Way {
  bool on = false;
  int dot = 0;
  int length = 0;
};

Way WayOf(ColorWord pixel, ColorWord key, ColorWord ink) {
  const int w[3] = {RedOf(pixel) - RedOf(key), GreenOf(pixel) - GreenOf(key),
                    BlueOf(pixel) - BlueOf(key)};
  const int v[3] = {RedOf(ink) - RedOf(key), GreenOf(ink) - GreenOf(key),
                    BlueOf(ink) - BlueOf(key)};
  Way way;
  way.length = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  way.dot = w[0] * v[0] + w[1] * v[1] + w[2] * v[2];
  if (way.dot <= 0 || way.dot >= way.length) return way;
  way.on = true;
  for (int k = 0; k < 3; ++k) {
    way.on = way.on && std::abs(2 * (w[k] * way.length - way.dot * v[k])) <= 5 * way.length;
  }
  return way;
}

// dot / length of 255, rounded half up: (510 dot + length) / (2 length),
// divided in doubles, which is quicker than whole numbers and floors the
// same (the quotient is at most 255.5, a fraction of it at least
// 1 / (2 length), far more than a double's error).
int Alpha(int dot, int length) {
  return static_cast<int>(static_cast<double>(510 * dot + length) / (2.0 * length));
}

#ifdef KESTRIN_HAS_AVX2_PATHS
// Eight colours' differences from the key (all as 0x00RRGGBB words; the
// order of the channels does not matter to WayOf) in two forms: as pairs
// of 16-bit numbers, (blue, green) and (red, 0), for sums of products
// two at a time, and each channel as a 32-bit number.
struct Differences {
  __m256i blue_green, red;  // pairs
  __m256i channel[3];
};

__attribute__((target("avx2"), always_inline)) inline Differences DifferencesOf(__m256i words,
                                                                                __m256i key) {
  const __m256i pairs = _mm256_setr_epi8(0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1,
                                         0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1);
  Differences d;
  d.blue_green =
      _mm256_sub_epi16(_mm256_shuffle_epi8(words, pairs), _mm256_shuffle_epi8(key, pairs));
  d.red = _mm256_sub_epi16(_mm256_srli_epi32(words, 16), _mm256_srli_epi32(key, 16));
  d.channel[0] = _mm256_srai_epi32(_mm256_slli_epi32(d.blue_green, 16), 16);
  d.channel[1] = _mm256_srai_epi32(d.blue_green, 16);
  d.channel[2] = _mm256_srai_epi32(_mm256_slli_epi32(d.red, 16), 16);
  return d;
}

// WayOf for eight pairs of a pixel and a neighbour at once (one pixel and
// its eight neighbours, as EdgesOfEight asks): whether each pixel (its
// differences from the key `w`) is on the way from the key to its
// neighbour `ink`, with the way's dot and length.
struct EightWays {
  __m256i on, dot, length;
};

__attribute__((target("avx2"), always_inline)) inline EightWays OnTheWay(__m256i pixel, __m256i key,
                                                                         __m256i ink,
                                                                         const Differences& w) {
  // Neither the key nor the pixel's own colour: most neighbours of a
  // line's pixel are one or the other.
  const __m256i other = _mm256_andnot_si256(
      _mm256_or_si256(_mm256_cmpeq_epi32(ink, key), _mm256_cmpeq_epi32(ink, pixel)),
      _mm256_set1_epi32(-1));
  if (_mm256_testz_si256(other, other)) return {other, other, other};
  const Differences v = DifferencesOf(ink, key);
  EightWays way;
  way.length = _mm256_add_epi32(_mm256_madd_epi16(v.blue_green, v.blue_green),
                                _mm256_madd_epi16(v.red, v.red));
  way.dot = _mm256_add_epi32(_mm256_madd_epi16(w.blue_green, v.blue_green),
                             _mm256_madd_epi16(w.red, v.red));
  // 0 < dot < length: the pixel lies between the key and the ink.
  way.on =
      _mm256_and_si256(other, _mm256_and_si256(_mm256_cmpgt_epi32(way.dot, _mm256_setzero_si256()),
                                               _mm256_cmpgt_epi32(way.length, way.dot)));
  const __m256i limit = _mm256_add_epi32(_mm256_slli_epi32(way.length, 2), way.length);
  for (int k = 0; k < 3; ++k) {
    const __m256i off = _mm256_abs_epi32(
        _mm256_slli_epi32(_mm256_sub_epi32(_mm256_mullo_epi32(w.channel[k], way.length),
                                           _mm256_mullo_epi32(way.dot, v.channel[k])),
                          1));
    way.on = _mm256_andnot_si256(_mm256_cmpgt_epi32(off, limit), way.on);
  }
  return way;
}

// Eight rows of eight words turned so row i holds each row's word i.
__attribute__((target("avx2"), always_inline)) inline void Transposed(const __m256i (&rows)[8],
                                                                      __m256i (&columns)[8]) {
  __m256i pairs[8], quads[8];
  for (int i = 0; i < 8; i += 2) {
    pairs[i] = _mm256_unpacklo_epi32(rows[i], rows[i + 1]);
    pairs[i + 1] = _mm256_unpackhi_epi32(rows[i], rows[i + 1]);
  }
  for (int i = 0; i < 8; i += 4) {
    quads[i] = _mm256_unpacklo_epi64(pairs[i], pairs[i + 2]);
    quads[i + 1] = _mm256_unpackhi_epi64(pairs[i], pairs[i + 2]);
    quads[i + 2] = _mm256_unpacklo_epi64(pairs[i + 1], pairs[i + 3]);
    quads[i + 3] = _mm256_unpackhi_epi64(pairs[i + 1], pairs[i + 3]);
  }
  for (int i = 0; i < 4; ++i) {
    columns[i] = _mm256_permute2x128_si256(quads[i], quads[i + 4], 0x20);
    columns[i + 4] = _mm256_permute2x128_si256(quads[i], quads[i + 4], 0x31);
  }
}

// EdgesOfEight for eight pixels: `row` holds the first pixel, `above` and
// `below` the pixels over and under it (the picture's own rows, or copies
// of them along its border). Reads from the pixel before each up to the
// first byte of the tenth pixel after it.
__attribute__((target("avx2"))) unsigned EdgesOfEightAvx2(const std::uint8_t* above,
                                                          const std::uint8_t* row,
                                                          const std::uint8_t* below,
                                                          ColorWord key_colour,
                                                          InkShare (&shares)[8]) {
  const __m256i key = _mm256_set1_epi32(static_cast<int>(RgbOf(key_colour)));
  const __m256i pixel = EightWords(row);
  const __m256i own = _mm256_cmpeq_epi32(pixel, key);
  // Eight pixels of the key (most of a drawing's page) have nothing more to
  // ask, nor pixels with no key beside them.
  if (_mm256_movemask_ps(_mm256_castsi256_ps(own)) == 0xFF) return 0;
  // In ShareAt's order: row by row, left to right.
  const std::uint8_t* const around[8] = {above - 3, above,     above + 3, row - 3,
                                         row + 3,   below - 3, below,     below + 3};
  __m256i ink[8];
  __m256i by_key = _mm256_setzero_si256();
  for (int i = 0; i < 8; ++i) {
    ink[i] = EightWords(around[i]);
    by_key = _mm256_or_si256(by_key, _mm256_cmpeq_epi32(ink[i], key));
  }
  const __m256i asked = _mm256_andnot_si256(own, by_key);
  if (_mm256_testz_si256(asked, asked)) return 0;
  // Each pixel asked about is looked at on its own, its eight neighbours
  // side by side (few of the eight pixels are asked about, as a rule):
  // the neighbours as read, one direction each, turned into the
  // neighbours of one pixel each.
  __m256i of_pixel[8];
  Transposed(ink, of_pixel);
  alignas(32) std::uint32_t words[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(words), pixel);
  // The ways' places reversed: of equally long ways, the first wins.
  const __m256i reversed = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  unsigned bits = 0;
  for (auto rest = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(asked))); rest != 0;
       rest &= rest - 1) {
    const int i = std::countr_zero(rest);
    const __m256i one = _mm256_set1_epi32(static_cast<int>(words[i]));
    const EightWays way = OnTheWay(one, key, of_pixel[i], DifferencesOf(one, key));
    // Of several inks, the strongest (the longest way; of equals, the
    // first): the others are edges themselves. Each way the pixel is on
    // makes a number that orders them so, its length over its place
    // reversed.
    __m256i order =
        _mm256_and_si256(way.on, _mm256_or_si256(_mm256_slli_epi32(way.length, 3), reversed));
    order = _mm256_max_epi32(order, _mm256_permute2x128_si256(order, order, 1));
    order = _mm256_max_epi32(order, _mm256_shuffle_epi32(order, 0x4E));
    order = _mm256_max_epi32(order, _mm256_shuffle_epi32(order, 0xB1));
    const int best = _mm256_cvtsi256_si32(order);
    if (best == 0) continue;
    const int d = 7 - (best & 7);
    alignas(32) std::int32_t dot[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(dot), way.dot);
    // The ink is the neighbour the way leads to, read where it lies.
    const std::uint8_t* at = around[d] + 3 * i;
    shares[i] = {Alpha(dot[d], best >> 3), RgbWord(at[2], at[1], at[0])};
    bits |= 1u << i;
  }
  return bits;
}

#endif

}  // namespace

InkShare ShareOverKey(ColorWord pixel, ColorWord key, std::span<const ColorWord> neighbours) {
  if (pixel == key) return {0, key};
  Way best;
  ColorWord best_ink = pixel;
  for (const ColorWord ink : neighbours) {
    if (ink == key || ink == pixel) continue;
    const Way way = WayOf(pixel, key, ink);
    // Of several inks, the strongest: the others are edges themselves.
    if (way.on && way.length > best.length) {
      best = way;
      best_ink = ink;
    }
  }
  if (!best.on) return {255, pixel};
  return {Alpha(best.dot, best.length), best_ink};
}

bool TouchesKey(const Raster& picture, int x, int y, ColorWord key) {
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if ((dx != 0 || dy != 0) && picture.Contains(x + dx, y + dy) &&
          picture.Pixel(x + dx, y + dy) == key) {
        return true;
      }
    }
  }
  return false;
}

InkShare ShareAt(const Raster& picture, int x, int y, ColorWord key) {
  ColorWord around[8];
  std::size_t n = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if ((dx != 0 || dy != 0) && picture.Contains(x + dx, y + dy)) {
        around[n++] = picture.Pixel(x + dx, y + dy);
      }
    }
  }
  return ShareOverKey(picture.Pixel(x, y), key, {around, n});
}

unsigned EdgesOfEight(const Raster& picture, int x, int y, ColorWord key, InkShare (&shares)[8]) {
#ifdef KESTRIN_HAS_AVX2_PATHS
  if (HasAvx2()) {
    const int width = picture.Width();
    const int height = picture.Height();
    if (x < 0 || x >= width || y < 0 || y >= height) return 0;
    // The eight and their neighbours inside the picture, and every row read
    // up to the first byte of the tenth pixel after x within the row.
    if (x >= 1 && x + 11 <= width && y >= 1 && y + 1 < height) {
      return EdgesOfEightAvx2(picture.Row(y - 1) + 3 * x, picture.Row(y) + 3 * x,
                              picture.Row(y + 1) + 3 * x, key, shares);
    }
    // Along the border, from a copy of the three rows about them where a
    // neighbour outside the picture is the pixel's own colour (which no way
    // leads to) and a row outside it is the pixel's own row (whose pixels
    // are its neighbours already, or itself): what is found is what the
    // neighbours inside the picture tell.
    constexpr int kAcross = 12;  // x - 1 to x + 10
    std::uint8_t rows[3][3 * kAcross + 4] = {};
    const int first = std::max(x - 1, 0);
    const int end = std::min(x - 1 + kAcross, width);
    const std::uint8_t* own = picture.Row(y);
    const auto copy = [&](int r, int from_y) {
      std::uint8_t* to = rows[r];
      for (int p = x - 1; p < first; ++p, to += 3) std::copy(own, own + 3, to);
      to = std::copy(picture.Row(from_y) + 3 * first, picture.Row(from_y) + 3 * end, to);
      for (int p = end; p < x - 1 + kAcross; ++p, to += 3) {
        std::copy(own + 3 * (width - 1), own + 3 * width, to);
      }
    };
    copy(0, y >= 1 ? y - 1 : y);
    copy(1, y);
    copy(2, y + 1 < height ? y + 1 : y);
    const unsigned inside = (1u << std::min(8, width - x)) - 1;
    return EdgesOfEightAvx2(rows[0] + 3, rows[1] + 3, rows[2] + 3, key, shares) & inside;
  }
#endif
  unsigned bits = 0;
  for (int i = 0; i < 8 && x + i < picture.Width(); ++i) {
    const ColorWord pixel = picture.Pixel(x + i, y);
    if (pixel == key || !TouchesKey(picture, x + i, y, key)) continue;
    // An ink other than the pixel's own colour lies on a way from the key.
    const InkShare share = ShareAt(picture, x + i, y, key);
    if (share.ink == pixel) continue;
    shares[i] = share;
    bits |= 1u << i;
  }
  return bits;
}

void SnapEdgesToKey(Raster& picture, ColorWord key) {
  std::vector<std::pair<std::pair<int, int>, ColorWord>> changes;
  ForEachEdge(picture, key, [&](int x, int y, const InkShare& share) {
    changes.push_back({{x, y}, share.alpha >= 128 ? share.ink : key});
  });
  for (const auto& [at, colour] : changes) picture.SetPixel(at.first, at.second, colour);
}

}  // namespace kestrin

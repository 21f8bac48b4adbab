// SPDX-License-Identifier: GPL-3.0-or-later
// Integer arithmetic wider than 64 bits, shared by the canvas's exact
// geometry and the renderers: the 128-bit types, the integer square root,
// a multiply-add-divide that cannot overflow, and ceiling division.
#pragma once

#include <cmath>
#include <cstdint>

namespace kestrin {

// 128-bit integers are a compiler extension (GCC and Clang).
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 Uint128;

// floor(sqrt(q)), exact for every 128-bit q.
inline std::uint64_t ISqrt(Uint128 q) {
  auto x = static_cast<std::uint64_t>(std::sqrt(static_cast<long double>(q)));
  while (static_cast<Uint128>(x) * x > q) --x;
  while (static_cast<Uint128>(x + 1) * (x + 1) <= q) ++x;
  return x;
}

// floor((t * a + c) / d) and its remainder for t < 2^66, a <= d < 2^66 and
// c < d: t * a itself may not fit in 128 bits, so t is split in halves.
struct QuotientRemainder {
  Uint128 quotient;
  Uint128 remainder;
};
inline QuotientRemainder MulAddDiv(Uint128 t, Uint128 a, Uint128 c, Uint128 d) {
  const Uint128 high = t >> 32;
  const Uint128 low = t & 0xFFFFFFFFu;
  const Uint128 high_product = high * a;
  const Uint128 q1 = high_product / d;
  const Uint128 r1 = high_product % d;
  const Uint128 inner = (r1 << 32) + low * a + c;
  return {(q1 << 32) + inner / d, inner % d};
}

// ceil(n / d) for d > 0.
inline Int128 CeilDiv(Int128 n, Int128 d) {
  const Int128 q = n / d;
  return (n % d != 0 && n > 0) ? q + 1 : q;
}

}  // namespace kestrin

// SPDX-License-Identifier: GPL-3.0-or-later
// Painting over a run of pixels of one colour (the key) with another, as
// far as the run goes: the bucket's innermost loop. The pixels are read and
// written in one pass while their bytes are at hand, in blocks of 32
// pixels (96 bytes: whole pixels and whole 32-byte words) where the
// processor has 32-byte words, and aligned to them over long runs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrin {

// Rows of the key and of the fill colour, repeated for at least this many
// pixels, are what the painting compares and copies a block with.
inline constexpr int kKeyRunPattern = 32;

// Paints pixels equal to `key` (3 bytes each, blue, green, red) from `p`
// onward with `fill`, up to `n` pixels, stopping at the first that is not
// the key; returns how many it painted. `key` and `fill` point to rows of
// their colour at least kKeyRunPattern pixels long.
std::size_t PaintKeyRun(std::uint8_t* p, std::size_t n, const std::uint8_t* key,
                        const std::uint8_t* fill);

// The same going backward: the pixels before `end` (end - 3, end - 6, ...).
std::size_t PaintKeyRunBack(std::uint8_t* end, std::size_t n, const std::uint8_t* key,
                            const std::uint8_t* fill);

}  // namespace kestrin

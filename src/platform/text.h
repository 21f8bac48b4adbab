// SPDX-License-Identifier: GPL-3.0-or-later
// Text helpers shared by the whole program: the one integer conversion,
// splitting at a separator, rounding and decimal formatting, and messages
// made safe to show.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrin {

// The message of a failed integer conversion; %s is the text.
inline constexpr const char* kNotAnInteger = "'%s' は整数ではありません";

// Converts text to a signed 32-bit integer: optional leading blanks, an
// optional "+" or "-", then decimal digits and nothing after them; "$" or
// "0x" in place of the sign gives up to eight hexadecimal digits. Throws
// Error(kNotAnInteger) otherwise, and for a decimal outside 32 bits.
std::int32_t StrToInt(std::string_view text);

// As StrToInt, but the message quotes at most the first `quoted_chars`
// characters of the text (see Abbreviate).
std::int32_t StrToInt(std::string_view text, std::size_t quoted_chars);

// The start of a UTF-8 text as a message quotes it: at most `max_chars`
// characters, followed by "…" when the text is longer.
std::string Abbreviate(std::string_view text, std::size_t max_chars);

// As StrToInt, but gives `fallback` instead of throwing.
std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback);

struct SplitResult {
  std::string before;
  std::string after;
};
// The text before the first separator and everything behind it. Without a
// separator, `before` is empty and `after` is the whole text.
SplitResult SplitFirst(std::string_view text, std::string_view separator);

// Nearest integer, ties to the even neighbour. Values beyond +-2^62 are
// clamped there and NaN gives 0, so far-off geometry stays in range.
std::int64_t RoundHalfEven(double value);

std::string IntToStr(long long value);

// A message as it may be shown on a terminal or in the window: every
// control character (C0, DEL, and C1 as UTF-8) and every byte that is no
// part of a well-formed UTF-8 character is written as "\x1B" or "\u009B",
// so a value read from a file or a folder (a settings value, a file name)
// can neither move the cursor, ring the bell nor retitle the terminal, and
// stays one line. Other text, Japanese included, passes unchanged.
std::string Printable(std::string_view text);

}  // namespace kestrin

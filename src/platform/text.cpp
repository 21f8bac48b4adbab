// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/errors.h"

namespace kestrin {

namespace {

// Blanks are skipped only before the number, so a trailing blank fails. Decimal digits build up in
// 64 bits, so an overlong number is caught rather than wrapping. Hex digits are kept as a 32-bit
// pattern, so "$FFFFFFFF" gives -1.
bool Convert(std::string_view text, std::int32_t& out) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i == text.size()) return false;
  bool hex = false;
  bool negative = false;
  if (text[i] == '$') {
    hex = true;
    ++i;
  } else if (text[i] == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  } else if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return false;
  if (hex) {
    // Refusing more than eight hex digits up front means the unsigned value can never overflow in
    // the loop.
    if (text.size() - i > 8) return false;
    std::uint32_t value = 0;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      int digit;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return false;
      }
      value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    out = static_cast<std::int32_t>(value);
    return true;
  }
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    // The magnitude may reach 2^31 so that "-2147483648" fits once negated. A larger number fails
    // at once, before it could overflow.
    if (value > 2147483648LL) return false;
  }
  if (negative) value = -value;
  // This rejects the one magnitude that only a negative number may have, so "2147483648" fails.
  if (value > 2147483647LL) return false;
  out = static_cast<std::int32_t>(value);
  return true;
}

}  // namespace

// With SIZE_MAX as the limit, the message quotes the whole text.
std::int32_t StrToInt(std::string_view text) { return StrToInt(text, SIZE_MAX); }

std::int32_t StrToInt(std::string_view text, std::size_t quoted_chars) {
  std::int32_t value = 0;
  if (!Convert(text, value))
    throw Error(FormatMessage(kNotAnInteger, Abbreviate(text, quoted_chars)));
  return value;
}

std::string Abbreviate(std::string_view text, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A character starts at every byte that does not continue one.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // The cut falls before the lead byte of character max_chars+1. For example, Abbreviate("あいう",
    // 2) keeps six bytes and adds "…".
    if (chars == max_chars) return std::string(text.substr(0, i)) + "…";
    ++chars;
  }
  return std::string(text);
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback) {
  std::int32_t value = 0;
  return Convert(text, value) ? value : fallback;
}

SplitResult SplitFirst(std::string_view text, std::string_view separator) {
  const auto at = text.find(separator);
  // find("") returns 0, so an empty separator is treated as not found; otherwise it would split at
  // the very start.
  if (at == std::string_view::npos || separator.empty()) return {"", std::string(text)};
  return {std::string(text.substr(0, at)), std::string(text.substr(at + separator.size()))};
}

// Clamping comes before the cast because converting an out-of-range double to an integer is
// undefined. Ties go to even: 2.5 gives 2 and 3.5 gives 4.
std::int64_t RoundHalfEven(double value) {
  constexpr double kLimit = 4611686018427387904.0;  // 2^62
  if (std::isnan(value)) return 0;
  if (value >= kLimit) return static_cast<std::int64_t>(kLimit);
  if (value <= -kLimit) return -static_cast<std::int64_t>(kLimit);
  // The default floating-point environment rounds ties to even.
  return static_cast<std::int64_t>(std::nearbyint(value));
}

std::string IntToStr(long long value) { return std::to_string(value); }

namespace {

// The length of the well-formed UTF-8 character at `at` (RFC 3629: no
// overlong forms, no surrogates, nothing past U+10FFFF), or 0.
std::size_t CharacterLength(std::string_view text, std::size_t at) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  // Low and high bound only the second byte. 0xE0 needs at least 0xA0 and 0xF0 at least 0x90,
  // which rules out overlong forms. 0xED stops at 0x9F, excluding surrogates, and 0xF4 stops at
  // 0x8F, the U+10FFFF limit.
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text counts as malformed.
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

void AppendEscape(std::string& out, const char* form, unsigned value) {
  char escape[8];
  std::snprintf(escape, sizeof escape, form, value);
  out += escape;
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = CharacterLength(text, at);
    if (length == 0 || lead < 0x20 || lead == 0x7F) {
      AppendEscape(out, "\\x%02X", lead);
      // A bad byte is escaped on its own, and decoding resumes at the next byte. A valid character
      // that follows it therefore survives.
      ++at;
    } else if (lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
      AppendEscape(out, "\\u%04X", static_cast<unsigned char>(text[at + 1]));
      at += 2;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  return out;
}

}  // namespace kestrin

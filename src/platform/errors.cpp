// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/errors.h"

#include <cctype>
#include <new>
#include <stdexcept>

namespace kestrin {

// Only the first "%s" is replaced, and the value goes in verbatim: "a %s b %s" with "x" gives "a x
// b %s".
std::string FormatMessage(const std::string& pattern, const std::string& value) {
  const auto at = pattern.find("%s");
  if (at == std::string::npos) return pattern;
  return pattern.substr(0, at) + value + pattern.substr(at + 2);
}

namespace {

// The code point of the last UTF-8 character of a text (0 for empty text).
char32_t LastCodePoint(const std::string& text) {
  if (text.empty()) return 0;
  std::size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  const auto lead = static_cast<unsigned char>(text[start]);
  char32_t cp;
  std::size_t extra;
  if (lead < 0x80) {
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    cp = lead & 0x1F;
    extra = 1;
  } else if ((lead & 0xF0) == 0xE0) {
    cp = lead & 0x0F;
    extra = 2;
  } else {
    cp = lead & 0x07;
    extra = 3;
  }
  // The bound on start + i stops a cut-off last character from reading past the text; its known
  // bits are still returned.
  for (std::size_t i = 1; i <= extra && start + i < text.size(); ++i) {
    cp = (cp << 6) | (static_cast<unsigned char>(text[start + i]) & 0x3F);
  }
  return cp;
}

}  // namespace

std::string BoxMessage(const std::string& message) {
  // Space, "!" and "," all sort at or below ".", so "Saved!" stays as it is while "Done" becomes
  // "Done.".
  if (message.empty() || LastCodePoint(message) <= U'.') return message;
  return message + ".";
}

std::string ProgramTitle(const std::string& program_path) {
  std::string name = program_path;
  const auto slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  const auto dot = name.find('.');
  if (dot != std::string::npos) name = name.substr(0, dot);
  // Starts at 1 so the first character keeps its case: "dir/KESTRIN.bin" gives "Kestrin".
  for (std::size_t i = 1; i < name.size(); ++i) {
    name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  }
  return name;
}

bool Dispatch(const ErrorReporter& reporter, const std::function<void()>& handler) {
  try {
    handler();
    return true;
  } catch (const std::bad_alloc&) {
    if (reporter) reporter(BoxMessage(kOutOfMemory));
    return false;
  } catch (const std::length_error&) {  // a size no allocation could hold
    if (reporter) reporter(BoxMessage(kOutOfMemory));
    return false;
  } catch (const std::exception& e) {
    if (reporter) reporter(BoxMessage(e.what()));
    return false;
  }
}

}  // namespace kestrin

// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/name_pattern.h"

#include <sys/stat.h>

#include <cctype>
#include <charconv>
#include <system_error>

#include "platform/errors.h"

namespace kestrin::animation {

namespace {

// Appended to the messages about a malformed field, so each one says what is allowed.
constexpr const char* kHowTo = " (use %d or %03d for the frame number, %% for a percent sign)";

// Never returns, so callers can carry on after a refusal as if the input were valid.
[[noreturn]] void Refuse(const std::string& pattern, const std::string& why) {
  throw Error(pattern + ": " + why);
}

// The conversion at `at` as written, up to its letter: "%3d", "%s".
std::string FieldText(const std::string& pattern, std::size_t at) {
  // Looks at most 11 characters past the '%', stopping at a letter or a '/': "%3d" stops at 'd'
  // and gives "%3d", while "%5/x" stops at '/' and gives "%5".
  std::size_t end = at + 1;
  while (end < pattern.size() && end - at < 12 &&
         !std::isalpha(static_cast<unsigned char>(pattern[end])) && pattern[end] != '/') {
    ++end;
  }
  return pattern.substr(at, end < pattern.size() && pattern[end] != '/' ? end + 1 - at : end - at);
}

// Reads the field after the "%" at `at`: "d" or "0Nd". Returns its width
// and moves `at` past it. The digits may be any many: a width is taken
// only where it fits, and a wrong one is said as written.
int ReadField(const std::string& pattern, std::size_t& at) {
  const std::size_t start = at;
  // The zero flag needs at least one digit after it and a 'd' to end it, so "%0d" and "%03x" are
  // refused.
  if (pattern[at + 1] == '0') {
    const std::size_t first = at + 2;
    std::size_t i = first;
    while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') ++i;
    if (i == first || i >= pattern.size() || pattern[i] != 'd') {
      Refuse(pattern, "'" + FieldText(pattern, start) + "' is no number field" + kHowTo);
    }
    // Zeros before the width are more of the "0" flag.
    const std::size_t significant = pattern.find_first_not_of('0', first);
    // "%003d" gives the digits "3"; an all-zero run such as "%000d" gives "0", which the range
    // check then refuses.
    const std::string digits =
        significant < i ? pattern.substr(significant, i - significant) : std::string("0");
    int width = 0;
    const std::from_chars_result read =
        std::from_chars(digits.data(), digits.data() + digits.size(), width);
    // A run of digits too long for an int fails in from_chars, so it is refused like "%010d",
    // whose width 10 is over the limit.
    if (read.ec != std::errc() || width < 1 || width > kMaxFieldWidth) {
      Refuse(pattern, "the number field is 1 to " + std::to_string(kMaxFieldWidth) +
                          " digits wide, not " + digits);
    }
    at = i + 1;
    return width;
  }
  // Without a zero flag only a bare "%d" is taken; "%s" or "%5d" is refused.
  if (pattern[at + 1] != 'd') {
    Refuse(pattern, "'" + FieldText(pattern, start) + "' is no number field" + kHowTo);
  }
  at += 2;
  return 0;
}

}  // namespace

NamePattern ParseNamePattern(const std::string& pattern) {
  NamePattern parsed;
  int fields = 0;
  // A field that starts before the last '/' lies in the folder part, which the loop refuses.
  const std::size_t slash = pattern.find_last_of('/');
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  for (std::size_t at = 0; at < pattern.size();) {
    if (pattern[at] != '%') {
      (fields == 0 ? parsed.before : parsed.after) += pattern[at++];
      continue;
    }
    if (at + 1 >= pattern.size()) Refuse(pattern, "a '%' ends the name" + std::string(kHowTo));
    if (pattern[at + 1] == '%') {
      (fields == 0 ? parsed.before : parsed.after) += '%';
      at += 2;
      continue;
    }
    if (at < name_start)
      Refuse(pattern, "the number field goes in the file's name, not its folder");
    parsed.width = ReadField(pattern, at);
    // The count is checked after the field has been read, so a malformed second field is reported
    // as malformed rather than as a second field.
    if (++fields > 1) Refuse(pattern, "a sequence's name takes one number field, not more");
  }
  if (fields == 0) {
    Refuse(pattern, "a sequence's name needs one number field, such as %03d");
  }
  return parsed;
}

std::string NameFor(const NamePattern& pattern, long long number) {
  std::string digits = std::to_string(number);
  // Shorter numbers are padded with zeros and longer ones kept whole: width 3 gives "007" for 7
  // and "1234" for 1234.
  if (std::ssize(digits) < pattern.width) {
    digits.insert(0, static_cast<std::size_t>(pattern.width) - digits.size(), '0');
  }
  return pattern.before + digits + pattern.after;
}

void CheckFolderOf(const NamePattern& pattern) {
  const std::string folder = FolderOf(pattern);
  struct stat st {};
  // stat follows links, so a link to a folder passes this check.
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    throw Error("no folder " + folder + " to write into");
  }
}

std::string FolderOf(const NamePattern& pattern) {
  // The field always comes after the last '/', so before alone holds the whole folder:
  // "png/%03d.png" gives "png" and "/%d.png" gives "/".
  const std::size_t slash = pattern.before.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : pattern.before.substr(0, slash);
}

}  // namespace kestrin::animation

// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/messages.h"

#include "frames/frames.h"
#include "platform/bmp.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace kestrin::animation {

namespace {

// One of the program's own texts beside its English gloss.
struct Gloss {
  const char* japanese;  // "%s" standing for a name
  const char* english;
};

constexpr const char* kGlossContext = "kestrin::Messages";

// Each English text is marked with the same context string as kGlossContext, so a Message built
// from it is looked up under the context it was marked in.
constexpr Gloss kGlosses[] = {
    {kBmpInvalid, KESTRIN_TEXT("kestrin::Messages", "not a valid BMP picture")},
    {kStreamReadError, KESTRIN_TEXT("kestrin::Messages", "the file ends before its picture does")},
    {kCannotOpen, KESTRIN_TEXT("kestrin::Messages", "cannot be opened")},
    {kUnsupportedExtension, KESTRIN_TEXT("kestrin::Messages", "not a BMP file")},
    {kOutOfMemory, KESTRIN_TEXT("kestrin::Messages", "not enough memory to read it")},
};

// Whether `message` is `pattern` with its "%s" filled; the filling goes to
// `value`.
bool Matches(const std::string& message, const std::string& pattern, std::string& value) {
  // Only the first "%s" is a hole. With pattern "a%sbc" and message "aXYbc", hole is 1 and tail is
  // 2; the head "a" and the tail "bc" match, so value becomes "XY". The size check turns away a
  // message too short to hold both ends. The filling may be empty.
  const std::size_t hole = pattern.find("%s");
  if (hole == std::string::npos) return message == pattern;
  const std::size_t tail = pattern.size() - hole - 2;
  if (message.size() < hole + tail || message.compare(0, hole, pattern, 0, hole) != 0 ||
      message.compare(message.size() - tail, tail, pattern, hole + 2, tail) != 0) {
    return false;
  }
  value = message.substr(hole, message.size() - hole - tail);
  return true;
}

}  // namespace

// Marks are read one digit long. With {"a", "b"}, "%2 of %1" becomes "b of a", and "%10" becomes
// "a0". A '%' at the end, or a mark with no value, is copied as it stands.
std::string Fill(const std::string& text, const std::vector<std::string>& values) {
  std::string filled;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    const auto at = static_cast<std::size_t>(next - '1');
    if (text[i] == '%' && next >= '1' && next <= '9' && at < values.size()) {
      filled += values[at];
      ++i;
    } else {
      filled += text[i];
    }
  }
  return filled;
}

// The first gloss that matches wins. For a pattern with no "%s", the value stays empty but is
// still passed as the one value.
std::optional<Message> GlossOf(const std::string& message) {
  for (const Gloss& gloss : kGlosses) {
    std::string value;
    if (Matches(message, gloss.japanese, value)) {
      return Message{kGlossContext, gloss.english, {value}};
    }
  }
  return std::nullopt;
}

// A message with no gloss comes back as it is.
std::string InEnglish(const std::string& message) {
  const std::optional<Message> gloss = GlossOf(message);
  if (!gloss) return message;
  return std::string(gloss->text) + " (" + message + ")";
}

}  // namespace kestrin::animation

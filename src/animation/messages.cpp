// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/messages.h"

#include "frames/frames.h"
#include "platform/bmp.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace kestrin::animation {

namespace {

struct Gloss {
  const char* japanese;  // "%s" standing for a name
  const char* english;
};

constexpr Gloss kGlosses[] = {
    {kBmpInvalid, "not a valid BMP picture"},
    {kStreamReadError, "the file ends before its picture does"},
    {kCannotOpen, "cannot be opened"},
    {kUnsupportedExtension, "not a BMP file"},
    {kOutOfMemory, "not enough memory to read it"},
};

bool Matches(const std::string& message, const std::string& pattern) {
  const std::size_t hole = pattern.find("%s");
  if (hole == std::string::npos) return message == pattern;
  const std::size_t tail = pattern.size() - hole - 2;
  return message.size() >= hole + tail && message.compare(0, hole, pattern, 0, hole) == 0 &&
         message.compare(message.size() - tail, tail, pattern, hole + 2, tail) == 0;
}

const Gloss* GlossOf(const std::string& message) {
  for (const Gloss& gloss : kGlosses) {
    if (Matches(message, gloss.japanese)) return &gloss;
  }
  return nullptr;
}

}  // namespace

std::string InEnglish(const std::string& message) {
  const Gloss* gloss = GlossOf(message);
  if (gloss == nullptr) return message;
  return std::string(gloss->english) + " (" + message + ")";
}

std::string InLanguage(const std::string& message, bool english) {
  const Gloss* gloss = GlossOf(message);
  return gloss != nullptr && english ? gloss->english : message;
}

}  // namespace kestrin::animation

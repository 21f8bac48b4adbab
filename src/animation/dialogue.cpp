// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/dialogue.h"

#include "frames/frames.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/safe_output.h"
#include "platform/text.h"

namespace kestrin::animation {

namespace {

// A scene's dialogue is a few kilobytes; anything much longer is no
// dialogue file of ours.
constexpr std::size_t kMaxBytes = 1024 * 1024;
constexpr const char* kHeader =
    "# Kestrin: the dialogue, a frame a line: its number, a tab, the text";

std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// False when the text holds an escape this file never writes.
bool Unescape(const std::string& text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        return false;
    }
  }
  return true;
}

// Reads one line into the dialogue; false when it is damaged.
bool ReadLine(const std::string& line, Dialogue& dialogue) {
  if (line.empty() || line[0] == '#') return true;
  const std::size_t tab = line.find('\t');
  if (tab == std::string::npos || tab == 0 || tab > kFrameNumberDigits) return false;
  long long number = 0;
  for (std::size_t i = 0; i < tab; ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
    number = number * 10 + (line[i] - '0');
  }
  std::string text;
  if (number > kHighestFrameNumber || !Unescape(line.substr(tab + 1), text) || text.empty() ||
      dialogue.lines.count(number) != 0) {
    return false;
  }
  dialogue.lines[number] = std::move(text);
  return true;
}

}  // namespace

LoadedDialogue LoadDialogue(const std::string& directory) {
  LoadedDialogue loaded;
  const std::string path = PathIn(directory, kDialogueName);
  if (!FileExists(path)) return loaded;
  std::string text;
  try {
    const std::vector<std::uint8_t> bytes = ReadFileHead(path, kDialogueName, kMaxBytes + 1);
    text.assign(bytes.begin(), bytes.end());
  } catch (const Error& e) {
    loaded.problem = e.what();
    loaded.writable = false;
    return loaded;
  }
  if (text.size() > kMaxBytes) {
    loaded.problem =
        std::string(kDialogueName) + " is too long to be a dialogue file; it is " + "left as it is";
    loaded.writable = false;
    return loaded;
  }
  int line_number = 0;
  std::string first_bad;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ++line_number;
    if (!ReadLine(line, loaded.dialogue)) {
      if (first_bad.empty()) {
        first_bad = "line " + std::to_string(line_number) + " '" + Abbreviate(line, 40) + "'";
      }
      loaded.dialogue.kept.push_back(std::move(line));
    }
    start = end + 1;
  }
  if (!first_bad.empty()) {
    loaded.problem =
        std::string(kDialogueName) + ": " + first_bad + " is no dialogue line; it is kept as it is";
  }
  return loaded;
}

std::string DialogueText(const Dialogue& dialogue) {
  std::string text = std::string(kHeader) + "\n";
  for (const auto& [number, line] : dialogue.lines) {
    text += PadNumber(number, 3) + "\t" + Escaped(line) + "\n";
  }
  for (const std::string& line : dialogue.kept) text += line + "\n";
  return text;
}

Dialogue SetDialogueLine(const std::string& directory, long long number, const std::string& text) {
  LoadedDialogue loaded = LoadDialogue(directory);
  if (!loaded.writable) throw Error(loaded.problem);
  Dialogue& dialogue = loaded.dialogue;
  if (text.empty()) {
    if (dialogue.lines.erase(number) == 0) return dialogue;
  } else {
    dialogue.lines[number] = text;
  }
  const std::string bytes = DialogueText(dialogue);
  WriteFileSafely(PathIn(directory, kDialogueName), kDialogueName,
                  std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  return dialogue;
}

}  // namespace kestrin::animation

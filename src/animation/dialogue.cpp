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
// Written as the file's first line; ReadLine skips '#' lines, so a rewrite never keeps an old
// header among the kept lines or doubles it.
constexpr const char* kHeader =
    "# Kestrin: the dialogue, a frame a line: its number, a tab, the text";

// The inverse of Unescape: the four characters are escaped, so a line of text never holds a raw
// tab or line break; a literal backslash before 't' becomes "\\t", which reads back as backslash
// and 't', not as a tab.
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
  // A backslash at the very end escapes nothing and makes the line damaged.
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
  // Blank and '#' lines are accepted and dropped; they never reach `kept`.
  if (line.empty() || line[0] == '#') return true;
  const std::size_t tab = line.find('\t');
  // The number must have one to kFrameNumberDigits digits before the first tab; a later tab
  // belongs to the text.
  if (tab == std::string::npos || tab == 0 || tab > kFrameNumberDigits) return false;
  long long number = 0;
  // "012\tAh" gives frame 12 and text "Ah".
  for (std::size_t i = 0; i < tab; ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
    number = number * 10 + (line[i] - '0');
  }
  std::string text;
  // An out-of-range number, a bad escape, an empty text or a second line for a frame already read
  // is refused; the first line for a frame wins and the other is kept aside.
  if (number > kHighestFrameNumber || !Unescape(line.substr(tab + 1), text) || text.empty() ||
      dialogue.lines.count(number) != 0) {
    return false;
  }
  dialogue.lines[number] = std::move(text);
  return true;
}

}  // namespace

// Refused lines move into `kept` and the callback returns false so the reader reports them; a
// missing file leaves an empty, writable dialogue.
LoadedDialogue LoadDialogue(const std::string& directory) {
  LoadedDialogue loaded;
  const TextLines read = ReadTextLines(PathIn(directory, kDialogueName), kDialogueName, kMaxBytes,
                                       [&](std::string& line) {
                                         if (ReadLine(line, loaded.dialogue)) return true;
                                         loaded.dialogue.kept.push_back(std::move(line));
                                         return false;
                                       });
  switch (read.outcome) {
    case TextLines::Outcome::kAbsent:
      break;
    // An unreadable or too-long file is marked not writable, so SetDialogueLine throws rather than
    // write over what it could not read.
    case TextLines::Outcome::kUnreadable:
      loaded.problem = read.unreadable;
      loaded.writable = false;
      break;
    case TextLines::Outcome::kTooLong:
      loaded.problem =
          std::string(kDialogueName) + " is too long to be a dialogue file; it is left as it is";
      loaded.writable = false;
      break;
    case TextLines::Outcome::kRead:
      if (!read.first_refused.empty()) {
        loaded.problem = std::string(kDialogueName) + ": " + read.first_refused +
                         " is no dialogue line; it is kept as it is";
      }
      break;
  }
  return loaded;
}

// Lines come out in ascending frame order, as the map holds them; kept lines follow unchanged, so
// damaged lines survive every rewrite.
std::string DialogueText(const Dialogue& dialogue) {
  std::string text = std::string(kHeader) + "\n";
  for (const auto& [number, line] : dialogue.lines) {
    text += PadNumber(number, 3) + "\t" + Escaped(line) + "\n";
  }
  for (const std::string& line : dialogue.kept) text += line + "\n";
  return text;
}

// The file is read again on each call, so changes made to it since the last load are kept in what
// is written.
Dialogue SetDialogueLine(const std::string& directory, long long number, const std::string& text) {
  LoadedDialogue loaded = LoadDialogue(directory);
  if (!loaded.writable) throw Error(loaded.problem);
  Dialogue& dialogue = loaded.dialogue;
  if (text.empty()) {
    // Erasing a frame that has no line writes nothing.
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

// SPDX-License-Identifier: GPL-3.0-or-later
// The dialogue column of the exposure sheet: the sounds an animator writes
// frame by frame beside the waveform, kept with the frames in a small text
// file of the folder, one frame a line: its number, a tab, the text (a
// backslash, a tab or a line break in the text written \\, \t, \n). Frame
// numbers are times, so the dialogue stays where it is when drawings move.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kestrin::animation {

inline constexpr const char* kDialogueName = "Kestrin-dialogue.txt";

struct Dialogue {
  std::map<long long, std::string> lines;  // frame number -> text, none empty
  std::vector<std::string> kept;           // damaged lines, kept as they were
  bool operator==(const Dialogue&) const = default;
};

struct LoadedDialogue {
  Dialogue dialogue;
  // Empty, or one line saying what was wrong with the file.
  std::string problem;
  // False when the file could not be read whole (too long, unreadable):
  // it is then never written over.
  bool writable = true;
};

// Reads a folder's dialogue. A missing file is an empty dialogue; a damaged
// line is kept aside (and said in one line), the others read. Never throws.
LoadedDialogue LoadDialogue(const std::string& directory);

// The file's text.
std::string DialogueText(const Dialogue& dialogue);

// Sets the text of frame `number` (an empty text takes the line away) in
// the file as it is now and writes it atomically; returns the dialogue
// written. Throws Error with the program's file messages, or when the file
// could not be read (and is left as it is).
Dialogue SetDialogueLine(const std::string& directory, long long number, const std::string& text);

}  // namespace kestrin::animation

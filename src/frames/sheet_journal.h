// SPDX-License-Identifier: GPL-3.0-or-later
// The sheet's journal as text, and the rules a journal must keep before any
// of it is run: what it may name, and how far the folder has come through
// it. A journal may come with a folder from someone else (an archive, a
// shared drive), so nothing in it is trusted: it runs only when every step
// renames, copies, trashes or restores a numbered frame of its own folder
// (or the program's own parking name for one), through the user's own
// trash, acting on the very file the journal recorded.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "frames/sheet.h"

namespace kestrin::journal {

// A file as the journal knows it: its inode, which names cannot tell apart
// (a swap parks a drawing and brings it back under the same name).
using Inode = unsigned long long;
inline constexpr Inode kNewFile = 0;  // a copy made by the operation

struct Step {
  SheetStep step;
  // The file the step takes when it runs: `from` of a rename, a copy or a
  // trash step, the trashed file of a restore.
  Inode inode = kNewFile;
};

// A journal as read back: its steps, and where in the trash each trash
// step's file went (or was about to go), the latest said last.
struct Text {
  std::vector<Step> steps;
  std::vector<std::pair<std::size_t, TrashEntry>> placed;
  bool whole = false;  // false: cut short while it was written
};

// The longest journal an operation of kMostSheetSteps writes.
std::size_t LongestJournal();

std::string Format(const std::vector<Step>& steps);
// The line added while a trash step runs, before its entry is made.
std::string PlacedLine(std::size_t step, const TrashEntry& entry);
// Throws SheetError (kDamaged) for anything but a journal this program
// wrote; the lines of one cut short are those it has whole.
Text Parse(const std::string& text);

// The steps with the inodes of the files they take, from the folder as it
// is before the first runs.
std::vector<Step> WithInodes(const std::string& directory, const std::vector<SheetStep>& steps);

// Throws SheetError (kForeign) unless every step keeps to the journal's
// rules for `directory`; `placed` entries are held to the same rules.
void CheckSteps(const std::string& directory, const Text& text);

// The hidden name a drawing is parked under while two trade places.
std::string ParkedName(const std::string& frame_name);

// Whether a name is one a step may give or take: a plain name in the folder
// that is a frame name, a name inbetweening moves ("012.old.bmp"), or the
// parking name of a frame.
bool IsStepName(const std::string& name);

// Where step `index`'s file lies in the trash now: the last place said,
// else the restore step's own entry.
std::optional<TrashEntry> PlaceOf(const Text& text, std::size_t index);

// How many steps had run: the count after which the names the operation
// touches hold the files they hold now. Throws SheetError (kFolderChanged)
// when no count fits.
std::size_t StepsDone(const std::string& directory, const std::vector<Step>& steps);

}  // namespace kestrin::journal

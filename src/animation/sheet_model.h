// SPDX-License-Identifier: GPL-3.0-or-later
// The exposure sheet below its window: the rows, one a frame number from
// the folder's first drawing to its last, a held number under the drawing
// it holds (timing's hold rule); which row shows a number; the operations
// on a drawing, a drag planned as one operation, and the undo of the last.
// The window paints the rows, takes the keys and calls this.
#pragma once

#include <string>
#include <vector>

#include "frames/frame_folder.h"
#include "frames/sheet.h"

namespace kestrin::animation {

// Above this many numbers from the first drawing to the last, a run of
// held numbers is one row (a gap row) rather than a row a number.
inline constexpr long long kMostSheetRows = 10000;

struct SheetRow {
  long long number = 0;   // the frame number the row starts at
  long long last = 0;     // the last number it stands for (a gap row: several)
  long long drawing = 0;  // the drawing shown there, or held
  std::string name;       // the drawing's file name
  bool held = false;      // no file at `number`: the hold of `drawing`
  bool operator==(const SheetRow&) const = default;
};

// The rows of a folder's frames (ListFrames' order).
std::vector<SheetRow> SheetRows(const std::vector<FrameEntry>& frames);

// What an operation came to: whether it ran whole, whether it ran at all
// (a plan refused runs nothing, so the rows stand), its line when it
// failed, and the drawing to select after it (where the renames took the
// one chosen), or -1.
struct SheetOutcome {
  bool ok = true;
  bool ran = true;
  std::string failure;
  long long select = -1;
};

class SheetModel {
 public:
  explicit SheetModel(std::string directory) : directory_(std::move(directory)) {}

  // Lists the folder again and builds the rows; returns the listing's
  // failure, or "".
  std::string Rescan();
  const std::vector<FrameEntry>& Frames() const { return frames_; }
  const std::vector<SheetRow>& Rows() const { return rows_; }
  // The row showing frame number `number` (a held number's row, or the gap
  // row it lies in), or -1 before the first drawing or in an empty sheet.
  int RowAt(long long number) const;

  // An operation on the drawing numbered `drawing`.
  SheetOutcome Act(SheetAction action, long long drawing);
  // Moves the drawing numbered `drawing` so that it starts where the
  // drawing shown on `row` does (a drag): the moves past each drawing in
  // between are one operation, undone together.
  SheetOutcome MoveTo(long long drawing, int row);
  // Undoes the last operation; `selected` is the drawing chosen now.
  SheetOutcome Undo(long long selected);
  bool CanUndo() const { return !last_done_.empty(); }

 private:
  SheetOutcome Run(const std::vector<SheetStep>& steps, long long select);

  std::string directory_;
  std::vector<FrameEntry> frames_;
  std::vector<SheetRow> rows_;
  std::vector<SheetStep> last_done_;
};

}  // namespace kestrin::animation

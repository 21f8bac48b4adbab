// SPDX-License-Identifier: GPL-3.0-or-later
// The exposure sheet below its window: the rows, one a frame number from
// the scene's start to its end (the drawings, the scene's length and the
// sound's span), a held number under the drawing it holds (timing's hold
// rule), a frame that shares its drawing's file with an earlier one
// marked; which row shows a number; the operations on a drawing, a drag
// planned as one operation, exposures, the scene's length, and the undo
// history. The window paints the rows, takes the keys and calls this.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "animation/dialogue.h"
#include "animation/messages.h"
#include "frames/frame_folder.h"
#include "frames/sheet.h"

namespace kestrin::animation {

// Above this many numbers from the first row to the last, a run of held
// numbers is one row (a gap row) rather than a row a number.
inline constexpr long long kMostSheetRows = 10000;
// The undo history keeps this many operations.
inline constexpr std::size_t kMostSheetUndos = 100;

struct SheetRow {
  long long number = 0;   // the frame number the row starts at
  long long last = 0;     // the last number it stands for (a gap row: several)
  long long drawing = 0;  // the drawing shown there, or held; -1: none yet
  std::string name;       // the drawing's file name
  bool held = false;      // no file at `number`: the hold of `drawing`
  // The earliest other frame whose file this row's drawing is (an
  // exposure of that drawing: "= 002"), or -1.
  long long shared_with = -1;
  bool Empty() const { return drawing < 0; }
  bool operator==(const SheetRow&) const = default;
};

// What the rows reach besides the drawings: the scene's length (frame
// times from 000), the sound's span (its first frame number and the one
// after its last), so a sound can be read before anything is drawn, and
// the dialogue's first and last lines. With any of them the rows start at
// frame 000.
struct SheetSpan {
  long long scene_length = 0;  // 0: none
  long long sound_first = 0;
  long long sound_end = 0;  // 0: no sound
  long long dialogue_first = -1;
  long long dialogue_last = -1;  // -1: no dialogue
};

// The rows of a folder's frames (ListFrames' order); `shared` is
// SharedDrawings' map of the folder.
std::vector<SheetRow> SheetRows(const std::vector<FrameEntry>& frames, const SheetSpan& span = {},
                                const std::map<long long, long long>& shared = {});

// What an operation came to: whether it ran whole, whether it ran at all
// (a plan refused runs nothing, so the rows stand), what to say when it
// failed (its sentences, and them in English), and the drawing to select
// after it (where the renames took the one chosen), or -1.
struct SheetOutcome {
  bool ok = true;
  bool ran = true;
  std::string failure;
  std::vector<Message> said;
  long long select = -1;
  // The disk would not give the drawing another name: CopyInstead() may.
  bool copy_offered = false;
  // An undo that failed is kept, to be tried again.
  bool undo_kept = false;
};

class SheetModel {
 public:
  explicit SheetModel(std::string directory) : directory_(std::move(directory)) {}

  // Lists the folder and reads its scene length again and builds the rows;
  // returns the listing's failure, or "".
  std::string Rescan();
  const std::vector<FrameEntry>& Frames() const { return frames_; }
  const std::vector<SheetRow>& Rows() const { return rows_; }
  // The row showing frame number `number` (a held number's row, or the gap
  // row it lies in), or -1 before the first row or in an empty sheet.
  int RowAt(long long number) const;
  // The scene's length as the folder's settings keep it (0: none), and its
  // last frame (the last drawing's when that is later; -1: neither).
  long long SceneLength() const { return span_.scene_length; }
  long long SceneLast() const;
  // The sound's span once the window has read it (0, 0: none).
  void SetSound(long long first, long long end);
  long long SoundEnd() const { return span_.sound_end; }
  // The dialogue as Rescan read it, and what was wrong with its file ("").
  const Dialogue& Lines() const { return dialogue_; }
  const std::string& DialogueProblem() const { return dialogue_problem_; }
  // Types the dialogue of frame `number` (empty: none); kept in the folder
  // at once.
  SheetOutcome SetDialogue(long long number, const std::string& text);

  // An operation on the drawing numbered `drawing`. "Hold longer" on the
  // last drawing holds it a frame more by making the scene a frame longer;
  // "Hold shorter" there shortens the scene, down to the drawing's own frame.
  SheetOutcome Act(SheetAction action, long long drawing);
  // Moves the drawing numbered `drawing` so that it starts where the
  // drawing shown on `row` does (a drag): the moves past each drawing in
  // between are one operation, undone together.
  SheetOutcome MoveTo(long long drawing, int row);
  // Exposes the drawing numbered `drawing` at frame `at` too (the same
  // file under both numbers). When the disk will not, the outcome offers a
  // copy, which CopyInstead() makes.
  SheetOutcome Expose(long long drawing, long long at);
  SheetOutcome CopyInstead();
  // The frame `number`, which shares its file with another, made a file of
  // its own.
  SheetOutcome MakeIndependent(long long number);
  // Sets the scene's length (0: none) in the folder's settings.
  SheetOutcome SetSceneLength(long long scene_length);
  // Steps that ran elsewhere through the journal (inbetweening's Execute)
  // join the history, to be undone as one operation.
  void Remember(std::vector<SheetStep> done);
  // Undoes the latest operation of the history; `selected` is the drawing
  // chosen now. An undo refused or taken back stays in the history.
  SheetOutcome Undo(long long selected);
  bool CanUndo() const { return !history_.empty(); }

 private:
  // One operation of the history: the steps that ran, or a scene length
  // changed from one value to another.
  struct Done {
    std::vector<SheetStep> steps;
    std::optional<std::pair<long long, long long>> length;
  };
  // Runs steps through the journal; `keep`: as an operation of the history
  // (an undo's steps are not).
  SheetOutcome Run(const std::vector<SheetStep>& steps, long long select, bool keep = true);
  SheetOutcome ChangeLength(long long from, long long to, long long select, bool keep = true);
  SheetOutcome HoldLast(SheetAction action, const FrameEntry& drawing);
  void Keep(Done done);
  std::map<long long, long long> Shared() const;
  void BuildRows();

  std::string directory_;
  std::vector<FrameEntry> frames_;
  std::vector<SheetRow> rows_;
  SheetSpan span_;
  Dialogue dialogue_;
  std::string dialogue_problem_;
  std::vector<Done> history_;
  // An exposure the disk would not link, and its reason, for CopyInstead.
  std::vector<SheetStep> copy_offered_;
  int offered_error_ = 0;
};

}  // namespace kestrin::animation

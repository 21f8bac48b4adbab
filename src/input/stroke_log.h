// SPDX-License-Identifier: GPL-3.0-or-later
// The pen's line state, what a left press does with it, and the stroke log:
// one text line per recorded press, replayed through the same press logic
// to redraw the surface for Undo.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "input/checkpoints.h"
#include "input/drawing_log.h"
#include "platform/canvas.h"
#include "platform/random.h"
#include "render/tools.h"

namespace kestrin {

// The tools, as the items of the "Tool" option group and the pages of the
// tool notebook.
enum Tool : int { kToolPen = 0, kToolErase = 1, kToolDot = 2 };

struct IntPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const IntPoint&) const = default;
};

// LineState 0: the next pen press only sets the anchor; 1: it draws a stroke
// from the anchor.
struct PenLine {
  std::int32_t LineState = 0;
  IntPoint Anchor;
  IntPoint PreviousAnchor;
};

// Everything a press acts with: the tool, the position and every tool's
// parameters. The replay carries the same thirteen values from line to line.
struct PressValues {
  int tool = 0;
  int x = 0, y = 0;
  int edge = 0;
  int dim = 0, width = 0, wave = 0, bend = 0, turn = 0;
  int eraser_size = 0;
  int numbers = 0, area = 0, dot_size = 0;
  bool operator==(const PressValues&) const = default;
};

// One value a tool's log line carries after the line state, tool, x and y,
// and, for the pen, the stroke parameter it becomes.
struct ToolField {
  int PressValues::*value;
  int StrokeParams::*stroke = nullptr;
};

// The fields of a tool's log line, in line order; none for an unknown tool.
// This one table drives the line format, the replay, the copy into the
// stroke parameters and (in the form) the controls that Undo restores.
std::span<const ToolField> ToolFields(int tool);

// A left press acting on the line state: with no anchor it only sets one;
// with an anchor the tool draws at the press (the pen from the anchor).
// Without `draw` only the line state changes (a replay going past lines a
// checkpoint stands for).
void ActOnLeftPress(PenLine& line, Canvas& surface, Random& random, const PressValues& v,
                    bool draw = true);

// The decimal text of n followed by ",".
std::string LogField(long long n);

// The log line of a press: line state, tool, x, y, then the tool's fields.
std::string FormatLogLine(std::int32_t line_state, const PressValues& v);

// What a replay keeps from one Undo to the next: the drawing lines'
// buffers and the checkpoints.
struct ReplayScratch {
  DrawingScratch drawing;
  ReplayCheckpoints checkpoints;
};

// Draws every line onto the surface as it stands, carrying the values from
// line to line (they start at 0); drawing lines (drawing_log.h) carry none
// and leave the line state alone. Stops with an Error at a field that is no
// integer or at a renderer's error; `line` then holds what was reached.
// Over a surface of one colour (as Undo leaves it) the replay starts from
// the latest checkpoint of `scratch` that stands for lines of this log and
// keeps new ones (checkpoints.h).
void ReplayLog(const std::vector<std::string>& lines, PenLine& line, Canvas& surface,
               Random& random, PressValues& carried, ReplayScratch& scratch);
// The same with buffers of its own and no checkpoints.
void ReplayLog(const std::vector<std::string>& lines, PenLine& line, Canvas& surface,
               Random& random, PressValues& carried);

}  // namespace kestrin

// SPDX-License-Identifier: GPL-3.0-or-later
// The stroke log's lines of freehand drawing: a stroke of the even pen or of
// the dragged eraser (also a straight line, a stroke of two points) and a
// fill. Each starts with a word ("stroke", "fill"), so a click's line, all
// numbers, is never taken for one; each holds everything it draws with and
// draws no random values, so the replay paints it again exactly.
//
//   stroke,TOOL,COLOUR,SMOOTH,X,Y,R,X,Y,R,…   points and radii in 1/16 pixel
//   fill,X,Y,COLOUR,TOLERANCE,GAP             tolerance in percent, gap in pixels
//
// COLOUR is a colour word (0x00BBGGRR) in decimal; TOOL is the "Tool" item
// the stroke was drawn with (kToolPen or kToolErase).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "render/even_pen.h"
#include "render/fill.h"

namespace kestrin {

struct StrokeLine {
  int tool = 0;
  ColorWord colour = 0;
  bool smooth = true;
  std::vector<PenPoint> points;
  bool operator==(const StrokeLine&) const = default;
};

inline constexpr int kMostFillTolerancePercent = 100;

struct FillLine {
  int x = 0, y = 0;
  ColorWord colour = 0;
  int tolerance = 0;  // percent
  int gap = 0;        // pixels
  bool operator==(const FillLine&) const = default;
};

// Whether a log line is one of these (it starts with a letter).
bool IsDrawingLine(const std::string& line);

std::string FormatStrokeLine(const StrokeLine& stroke);
std::string FormatFillLine(const FillLine& fill);
// Throw Error (the integer conversion's message) at a field that is no
// integer, a missing field or a wrong count of point fields.
StrokeLine ParseStrokeLine(const std::string& line);
FillLine ParseFillLine(const std::string& line);

// What a fill line asks of the bucket.
FillRequest FillRequestOf(const FillLine& fill);

// The buffers drawing lines are drawn with, kept from line to line.
struct DrawingScratch {
  PenStroke pen;
  Filler filler;
};

// A fill as the bucket paints it, live and in the replay alike; returns the
// box it changed.
PixelBox DrawFill(const FillLine& fill, Canvas& surface, Filler& filler);

// Draws one drawing line on the surface; returns the box it changed. An
// unknown word throws Error like a field that is no integer.
PixelBox DrawDrawingLine(const std::string& line, Canvas& surface, DrawingScratch& scratch);

// The end of the last stroke in the log, where Shift+click joins a
// straight line; none when the log holds no stroke.
std::optional<PenPoint> LastStrokeEnd(const std::vector<std::string>& lines);

}  // namespace kestrin

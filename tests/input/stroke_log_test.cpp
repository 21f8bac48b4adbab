// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/stroke_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/surface.h"
#include "render/tools.h"

namespace kestrin {
namespace {

bool SamePixels(const Canvas& a, const Canvas& b) {
  const Raster& ra = a.Picture();
  const Raster& rb = b.Picture();
  return ra.ByteSize() == rb.ByteSize() &&
         std::equal(ra.Data(), ra.Data() + ra.ByteSize(), rb.Data());
}

// Every value of a press distinct, so a field taken from the wrong value
// shows in the line.
PressValues Press(int tool) {
  return {.tool = tool,
          .x = 300,
          .y = 200,
          .edge = 3,
          .dim = 2,
          .width = 5,
          .wave = 4,
          .bend = 6,
          .turn = 1,
          .eraser_size = 20,
          .numbers = 15,
          .area = 40,
          .dot_size = 2};
}

// Each tool of the tools table: its press written as a log line and
// replayed after a line that sets the anchor comes back as the same values
// and the same pixels as the press itself.
TEST(ToolTable, EveryToolsLogLineReplaysToItsPress) {
  const struct {
    int tool;
    const char* line;
  } cases[] = {{kToolPen, "1,0,300,200,3,2,5,4,6,1"},
               {kToolErase, "1,1,300,200,20"},
               {kToolDot, "1,2,300,200,3,15,40,2"}};
  for (const auto& c : cases) {
    const PressValues press = Press(c.tool);
    EXPECT_EQ(FormatLogLine(1, press), c.line);

    Canvas drawn(640, 480);
    ClearSurface(drawn, 0);
    Random drawn_random;
    PenLine drawn_line{1, {100, 120}, {}};
    ActOnLeftPress(drawn_line, drawn, drawn_random, press);

    Canvas replayed(640, 480);
    ClearSurface(replayed, 0);
    Random replayed_random;
    PenLine replayed_line;
    PressValues carried;
    ReplayLog({"0,0,100,120,5,1,2,1,0,0", c.line}, replayed_line, replayed, replayed_random,
              carried);

    EXPECT_EQ(carried.tool, c.tool);
    EXPECT_EQ(carried.x, 300);
    EXPECT_EQ(carried.y, 200);
    for (const ToolField& field : ToolFields(c.tool)) {
      EXPECT_EQ(carried.*field.value, press.*field.value) << c.line;
    }
    EXPECT_EQ(replayed_line.Anchor, drawn_line.Anchor) << c.line;
    EXPECT_TRUE(SamePixels(drawn, replayed)) << c.line;
    EXPECT_EQ(replayed_random.Seed(), drawn_random.Seed()) << c.line;
  }
}

// The pen's fields become the stroke's parameters one for one.
TEST(ToolTable, ThePensFieldsAreTheStrokesParameters) {
  const PressValues press = Press(kToolPen);
  Canvas pressed(640, 480);
  ClearSurface(pressed, 0);
  Random pressed_random;
  PenLine line{1, {100, 120}, {}};
  ActOnLeftPress(line, pressed, pressed_random, press);

  const StrokeParams p{.x0 = 100,
                       .y0 = 120,
                       .x1 = 300,
                       .y1 = 200,
                       .edge = 3,
                       .dim = 2,
                       .width = 5,
                       .wave = 4,
                       .bend = 6,
                       .turn = 1};
  Canvas stroked(640, 480);
  ClearSurface(stroked, 0);
  Random stroked_random;
  DrawStroke(stroked, stroked_random, p);
  EXPECT_TRUE(SamePixels(pressed, stroked));
}

TEST(ToolTable, AnUnknownToolLogsOnlyTheCommonFields) {
  PressValues press;
  press.tool = 7;
  press.x = 3;
  press.y = 4;
  EXPECT_TRUE(ToolFields(7).empty());
  EXPECT_EQ(FormatLogLine(1, press), "1,7,3,4,");
}

}  // namespace
}  // namespace kestrin

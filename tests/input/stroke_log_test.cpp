#include "input/stroke_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "render/surface.h"

namespace kestrin {
namespace {

// Every tool of the table: its press written as a log line and replayed
// comes back as the same values and the same pixels as the press itself.
TEST(ToolTable, EveryToolsLogLineReplaysToItsPress) {
  for (int tool : {kToolPen, kToolErase, kToolDot}) {
    const std::span<const ToolField> fields = ToolFields(tool);
    ASSERT_FALSE(fields.empty()) << tool;
    PressValues press;
    press.tool = tool;
    press.x = 300;
    press.y = 200;
    // Distinct small values, each inside its control's range.
    int next = 1;
    for (const ToolField& field : fields) press.*field.value = next++;
    const std::string logged = FormatLogLine(1, press);
    EXPECT_EQ(logged.back(), '0' + (next - 1)) << logged;  // no "," after the last field

    Canvas drawn(640, 480);
    ClearSurface(drawn, 0);
    Random drawn_random;
    PenLine drawn_line{1, {100, 120}, {}};
    ActOnLeftPress(drawn_line, drawn, drawn_random, press);

    Canvas replayed(640, 480);
    ClearSurface(replayed, 0);
    Random replayed_random;
    PenLine replayed_line{0, {100, 120}, {}};
    PressValues carried;
    // A first line that only sets the anchor where the press started from.
    const std::vector<std::string> lines = {"0,0,100,120,5,1,2,1,0,0", logged};
    ReplayLog(lines, replayed_line, replayed, replayed_random, carried);

    EXPECT_EQ(carried.tool, tool);
    EXPECT_EQ(carried.x, 300);
    EXPECT_EQ(carried.y, 200);
    for (const ToolField& field : fields) EXPECT_EQ(carried.*field.value, press.*field.value);
    EXPECT_EQ(replayed_line.Anchor, drawn_line.Anchor) << logged;
    EXPECT_TRUE(std::equal(drawn.Picture().Data(),
                           drawn.Picture().Data() + drawn.Picture().ByteSize(),
                           replayed.Picture().Data()))
        << logged;
    EXPECT_EQ(replayed_random.Seed(), drawn_random.Seed()) << logged;
  }
}

TEST(ToolTable, AnUnknownToolLogsOnlyTheCommonFieldsAndDrawsNothing) {
  PressValues press;
  press.tool = 7;
  press.x = 3;
  press.y = 4;
  EXPECT_TRUE(ToolFields(7).empty());
  EXPECT_EQ(FormatLogLine(1, press), "1,7,3,4,");
}

}  // namespace
}  // namespace kestrin

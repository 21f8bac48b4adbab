// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/drawing_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/stroke_log.h"
#include "platform/errors.h"
#include "render/surface.h"

namespace kestrin {
namespace {

StrokeLine SomeStroke(int tool = kToolPen) {
  return {tool, 0x20C0FF, true, {{160, 320, 24}, {480, 640, 8}, {-16, 7696, 16}}};
}

TEST(DrawingLines, ComeOutByteForByteAndReadBack) {
  const StrokeLine stroke = SomeStroke();
  EXPECT_EQ(FormatStrokeLine(stroke), "stroke,0,2146559,1,160,320,24,480,640,8,-16,7696,16");
  EXPECT_EQ(ParseStrokeLine(FormatStrokeLine(stroke)), stroke);
  const FillLine fill{12, 470, 0x0000FF, 30, 5};
  EXPECT_EQ(FormatFillLine(fill), "fill,12,470,255,30,5");
  EXPECT_EQ(ParseFillLine(FormatFillLine(fill)), fill);
  EXPECT_TRUE(IsDrawingLine("stroke,0,0,1"));
  EXPECT_TRUE(IsDrawingLine("fill,1,2,3,4,5"));
  for (const char* click : {"0,0,100,120,5,1,2,1,0,0", "1,1,300,200,10", "", "-1,2", "$1F,0"}) {
    EXPECT_FALSE(IsDrawingLine(click)) << click;
  }
}

// A damaged line stops the replay with the integer conversion's message, as
// a damaged click line does.
TEST(DrawingLines, DamagedLinesGiveTheConversionMessage) {
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"stroke,0,1,1,16,16,x", "'x' は整数ではありません"},
      {"stroke,0,1,1,16,16", "'stroke,0,1,1,16,16' は整数ではありません"},
      {"fill,1,2,3,4", "'fill,1,2,3,4' は整数ではありません"},
      {"fill,1,2,3,4,5,6", "'fill,1,2,3,4,5,6' は整数ではありません"},
      {"scribble,1,2", "'scribble' は整数ではありません"},
      {"abc", "'abc' は整数ではありません"},
  };
  for (const auto& c : cases) {
    Canvas surface(640, 480);
    ClearSurface(surface, 0);
    DrawingScratch scratch;
    try {
      DrawDrawingLine(c.line, surface, scratch);
      ADD_FAILURE() << c.line << " was drawn";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.message) << c.line;
    }
  }
}

// Drawing lines in the log draw without touching the pen's line state or
// the values the replay carries, and without a random draw.
TEST(DrawingLines, ReplayDrawsThemBesideClicks) {
  const std::vector<std::string> lines = {"0,1,50,50,20", FormatStrokeLine(SomeStroke()),
                                          FormatFillLine({300, 300, 0x00FF00, 0, 0}),
                                          "1,1,600,400,10"};
  Canvas surface(640, 480);
  ClearSurface(surface, 1);
  PenLine line{0, {7, 8}, {9, 10}};
  Random random;
  PressValues carried;
  ReplayLog(lines, line, surface, random, carried);
  EXPECT_EQ(random.Seed(), 0u);
  EXPECT_EQ(line.LineState, 1);
  EXPECT_EQ(line.Anchor, (IntPoint{50, 50}));
  EXPECT_EQ(carried.tool, kToolErase);
  EXPECT_EQ(carried.x, 600);
  EXPECT_EQ(carried.eraser_size, 10);
  EXPECT_EQ(surface.Picture().Pixel(300, 300), 0x00FF00u);
  EXPECT_EQ(surface.Picture().Pixel(600, 400), 0x000000u);
  EXPECT_EQ(surface.Picture().Pixel(10, 20), 0x20C0FFu);
}

TEST(DrawingLines, LastStrokeEndIsWhereShiftClickJoins) {
  EXPECT_EQ(LastStrokeEnd({}), std::nullopt);
  EXPECT_EQ(LastStrokeEnd({"0,0,1,2,5,1,2,1,0,0", "fill,1,2,3,4,5"}), std::nullopt);
  const std::vector<std::string> lines = {FormatStrokeLine(SomeStroke()), "1,1,5,5,10",
                                          FormatFillLine({1, 2, 3, 4, 5})};
  EXPECT_EQ(LastStrokeEnd(lines), (PenPoint{-16, 7696, 16}));
}

// A replay with checkpoints paints what a whole replay paints, Undo after
// Undo and after Redo, for logs of drawing lines alone and of drawing lines
// after clicks; the random source moves on exactly as in a whole replay.
TEST(Checkpoints, ReplayFromThemPaintsWhatTheWholeReplayPaints) {
  std::vector<std::string> log;
  for (int i = 0; i < 100; ++i) {
    if (i % 30 == 7) {
      log.push_back(FormatFillLine(
          {(i * 37) % 640, (i * 53) % 480, static_cast<ColorWord>(0x010203 * i), 10, i % 3}));
    } else if (i == 70) {
      log.push_back("0,0,100,100,5,1,2,1,0,0");  // an anchor: no draw
    } else if (i == 71) {
      log.push_back("1,0,200,150,5,1,2,1,0,0");  // a click stroke: random draws
    } else {
      StrokeLine s{
          i % 5 == 0 ? kToolErase : kToolPen, static_cast<ColorWord>(0x0F1E2D * i), i % 2 == 0, {}};
      for (int k = 0; k < 12; ++k) {
        s.points.push_back(
            {((i * 41 + k * 23) % 640) * 16, ((i * 29 + k * 17) % 480) * 16, 8 + (k * i) % 60});
      }
      log.push_back(FormatStrokeLine(s));
    }
  }
  ReplayScratch scratch;
  Random checkpointed, whole;
  // Undo from the end back to 60 lines, Redo up to 80, and the lengths
  // about the last checkpoint before the click stroke.
  std::vector<std::size_t> lengths;
  for (std::size_t n = log.size(); n >= 60; n -= 3) lengths.push_back(n);
  for (std::size_t n = 61; n <= 80; n += 4) lengths.push_back(n);
  for (std::size_t n : {64, 63, 65, 32, 31, 33, 1, 0}) lengths.push_back(n);
  for (const std::size_t n : lengths) {
    const std::vector<std::string> lines(log.begin(), log.begin() + static_cast<long>(n));
    Canvas a(640, 480), b(640, 480);
    ClearSurface(a, 2);
    ClearSurface(b, 2);
    PenLine la, lb;
    PressValues ca, cb;
    ReplayLog(lines, la, a, checkpointed, ca, scratch);
    ReplayLog(lines, lb, b, whole, cb);
    ASSERT_EQ(a.Picture(), b.Picture()) << n << " lines";
    ASSERT_EQ(checkpointed.Seed(), whole.Seed()) << n << " lines";
    EXPECT_EQ(la.LineState, lb.LineState);
    EXPECT_EQ(la.Anchor, lb.Anchor);
    EXPECT_EQ(ca, cb);
    EXPECT_LE(scratch.checkpoints.Count(), ReplayCheckpoints::kMost);
  }
  // Checkpoints stop at the first random draw: none stands for more than
  // the lines before the click stroke.
  EXPECT_GT(scratch.checkpoints.Count(), 0u);
}

// A checkpoint stands only for the log it was made from and the clear it
// was drawn over.
TEST(Checkpoints, OnlyForTheSameLinesOverTheSameClear) {
  std::vector<std::string> lines;
  for (int i = 0; i < 40; ++i) {
    lines.push_back(
        FormatStrokeLine({kToolPen, 0xFFFFFF, true, {{i * 160, 100, 40}, {i * 160, 7000, 40}}}));
  }
  ReplayScratch scratch;
  Random random;
  PenLine line;
  PressValues carried;
  Canvas first(640, 480);
  ClearSurface(first, 0);
  ReplayLog(lines, line, first, random, carried, scratch);
  // Another line in place of the 20th, another background colour.
  std::vector<std::string> changed = lines;
  changed[19] = FormatStrokeLine({kToolPen, 0x0000FF, false, {{3000, 3000, 400}}});
  for (const auto& [log, background] : {std::pair{changed, 0}, std::pair{lines, 1}}) {
    Canvas a(640, 480), b(640, 480);
    ClearSurface(a, background);
    ClearSurface(b, background);
    ReplayLog(log, line, a, random, carried, scratch);
    ReplayLog(log, line, b, random, carried);
    EXPECT_EQ(a.Picture(), b.Picture()) << "background " << background;
  }
}

}  // namespace
}  // namespace kestrin

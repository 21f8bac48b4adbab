// SPDX-License-Identifier: GPL-3.0-or-later
#include "form_fixture.h"

namespace kestrin::testing {
namespace {

using DrawingTest = FormTest;

// Counts the pixels that differ from the given colour. A result of 0 means nothing is drawn, which
// is how the tests check "blank" after Undo or cls.
int CountNot(const Raster& r, ColorWord background) {
  int n = 0;
  for (int y = 0; y < r.Height(); ++y) {
    for (int x = 0; x < r.Width(); ++x) n += r.Pixel(x, y) != background;
  }
  return n;
}

// Each tool logs its own number of fields: ten for the pen, five for the eraser and eight for the
// dot. The first field is the line state and the second is the tool.
TEST_F(DrawingTest, LogLinesComeOutByteForByte) {
  TForm1& f = Start();
  ClickAt(100, 120);
  EXPECT_EQ(f.Memo2.lines.back(), "0,0,100,120,5,1,2,1,0,0");
  f.RadioGroup6.SetItemIndex(kToolErase);
  ClickAt(300, 200);
  // The leading 1 comes from switching to the eraser, which set the line state to 1 (see
  // ToolChangeDivLineAndClsSetTheLineState).
  EXPECT_EQ(f.Memo2.lines.back(), "1,1,300,200,10");
  f.RadioGroup6.SetItemIndex(kToolDot);
  ClickAt(50, 60);
  EXPECT_EQ(f.Memo2.lines.back(), "1,2,50,60,5,10,30,1");
  f.RadioGroup6.SetItemIndex(kToolPen);
  // A point off the 640x480 surface, a -1 item index and the typed "99" all go into the line as
  // they stand: -5, 700, -1 and 99.
  MoveTo(-5, 700);  // the holders take any value
  f.SpinEdit5.SetText("99");
  f.RadioGroup1.SetItemIndex(-1);
  // Press alone uses the position from the last move.
  Press(MouseButton::kLeft);
  EXPECT_EQ(f.Memo2.lines.back(), "0,0,-5,700,-1,1,2,1,99,0");
}

// Every case gets a fresh form and a cleared surface, with the state and the anchor (200,200)
// forced, then a press at (300,250). A left press always leaves state 1, logs one line and draws
// only from state 1. In state 1 the eraser and the dot keep the old anchor. A right press never
// draws. A middle press changes nothing.
TEST_F(DrawingTest, PressesFollowTheLineStateTable) {
  struct Case {
    int tool;
    int state_before;
    MouseButton button;
    int state_after;
    std::size_t lines_added;
    bool draws;
    bool anchor_set;
  };
  const Case cases[] = {
      {kToolPen, 0, MouseButton::kLeft, 1, 1, false, true},
      {kToolPen, 1, MouseButton::kLeft, 1, 1, true, true},
      {kToolErase, 0, MouseButton::kLeft, 1, 1, false, true},
      {kToolErase, 1, MouseButton::kLeft, 1, 1, true, false},
      {kToolDot, 0, MouseButton::kLeft, 1, 1, false, true},
      {kToolDot, 1, MouseButton::kLeft, 1, 1, true, false},
      {kToolPen, 0, MouseButton::kRight, 1, 1, false, true},
      {kToolPen, 1, MouseButton::kRight, 1, 1, false, true},
      {kToolErase, 1, MouseButton::kRight, 1, 0, false, true},
      {kToolDot, 0, MouseButton::kRight, 1, 0, false, true},
      {kToolPen, 0, MouseButton::kMiddle, 0, 0, false, false},
      {kToolErase, 1, MouseButton::kMiddle, 1, 0, false, false},
  };
  for (const Case& c : cases) {
    TForm1& f = Start();
    f.RadioGroup6.SetItemIndex(c.tool);
    f.RadioGroup7.SetItemIndex(1);  // so that the black eraser shows
    f.Button1Click();
    // The state is set after Button1Click because cls resets it to 0.
    f.Line.LineState = c.state_before;
    f.Line.Anchor = {200, 200};
    MoveTo(300, 250);
    const Raster before = Surface();
    Press(c.button);
    SCOPED_TRACE(::testing::Message() << "tool " << c.tool << " state " << c.state_before
                                      << " button " << static_cast<int>(c.button));
    EXPECT_EQ(f.Line.LineState, c.state_after);
    EXPECT_EQ(f.Memo2.lines.size(), c.lines_added);
    // Raster offers only ==, so "draws" means the picture changed at all.
    EXPECT_EQ(!(Surface() == before), c.draws);
    EXPECT_EQ(f.Line.Anchor == (IntPoint{300, 250}), c.anchor_set);
    if (c.lines_added == 1) {
      // The line holds the state as it was before the press (0 after the
      // right press's own "Div Line").
      const int logged = c.button == MouseButton::kRight ? 0 : c.state_before;
      // Comparing two characters checks the single state digit together with its comma.
      EXPECT_EQ(f.Memo2.lines[0].substr(0, 2), std::to_string(logged) + ",");
    }
  }
}

// Each step is an action followed by the expected line state and notebook page. Choosing the
// eraser or the dot sets state 1 and shows that tool's page. Div Line and cls set 0 and leave the
// page as it is. Choosing the pen sets 0 and page 0.
TEST_F(DrawingTest, ToolChangeDivLineAndClsSetTheLineState) {
  TForm1& f = Start();
  const struct {
    void (*act)(TForm1&);
    int state;
    int page;
  } steps[] = {
      {[](TForm1& g) { g.RadioGroup6.SetItemIndex(kToolErase); }, 1, 1},
      {[](TForm1& g) { g.Button3Click(); }, 0, 1},
      {[](TForm1& g) { g.RadioGroup6.SetItemIndex(kToolDot); }, 1, 2},
      {[](TForm1& g) { g.RadioGroup6.SetItemIndex(kToolDot); }, 1, 2},  // no change, no click
      {[](TForm1& g) { g.Button1Click(); }, 0, 2},
      {[](TForm1& g) { g.RadioGroup6.SetItemIndex(kToolPen); }, 0, 0},
  };
  for (const auto& s : steps) {
    s.act(f);
    EXPECT_EQ(f.Line.LineState, s.state);
    EXPECT_EQ(f.Notebook2.page_index, s.page);
  }
}

// The first pen click in state 0 only sets the anchor. The second click draws from it, and the
// test expects more than 50 changed pixels.
TEST_F(DrawingTest, TwoPenClicksDrawAStrokeAndUndoRemovesIt) {
  TForm1& f = Start();
  ClickAt(100, 100);
  EXPECT_EQ(CountNot(Surface(), 0), 0);
  ClickAt(200, 150);
  EXPECT_GT(CountNot(Surface(), 0), 50);
  EXPECT_EQ(f.Line.PreviousAnchor, (IntPoint{100, 100}));
  EXPECT_EQ(f.Line.Anchor, (IntPoint{200, 150}));
  // Undo drops the last line and replays the rest. The one remaining line leaves the holders at
  // its point (100,100).
  Do(&TForm1::Undo1Click);
  EXPECT_EQ(CountNot(Surface(), 0), 0);
  EXPECT_EQ(f.Memo2.lines.size(), 1u);
  // The replay left the holders at the last line's point.
  EXPECT_EQ(f.SEx.Value(), 100);
  EXPECT_EQ(f.SEy.Value(), 100);
}

// Redo brings back the clicks Undo removed, last removed first, with the
// controls of the line it brings back; a new click or "cls" ends that.
TEST_F(DrawingTest, RedoBringsBackWhatUndoRemovedUntilANewClick) {
  // SpinEdit2 is set to 4 before the third click, so redoing that click must restore 4.
  TForm1& f = Start();
  ClickAt(100, 100);
  ClickAt(200, 150);
  f.SpinEdit2.SetValue(4);
  ClickAt(300, 100);
  const std::vector<std::string> all = f.Memo2.lines;
  Do(&TForm1::Undo1Click);
  Do(&TForm1::Undo1Click);
  EXPECT_EQ(f.Memo2.lines.size(), 1u);
  Do(&TForm1::Redo1Click);
  EXPECT_EQ(f.Memo2.lines, std::vector<std::string>(all.begin(), all.begin() + 2));
  EXPECT_GT(CountNot(Surface(), 0), 50);  // the stroke is back
  // SEx takes the x of the line brought back, 200.
  EXPECT_EQ(f.SEx.Value(), 200);
  Do(&TForm1::Redo1Click);
  EXPECT_EQ(f.Memo2.lines, all);
  EXPECT_EQ(f.SpinEdit2.Value(), 4);
  Do(&TForm1::Redo1Click);  // nothing left to bring back
  EXPECT_EQ(f.Memo2.lines, all);
  // A new click after Undo starts another history.
  Do(&TForm1::Undo1Click);
  // A fresh click after Undo discards what Redo could bring back. The log then ends with the new
  // line rather than the old third one.
  ClickAt(50, 50);
  Do(&TForm1::Redo1Click);
  EXPECT_EQ(f.Memo2.lines.size(), 3u);
  EXPECT_NE(f.Memo2.lines.back(), all.back());
  // So does "cls".
  Do(&TForm1::Undo1Click);
  Do(&TForm1::Button1Click);
  Do(&TForm1::Redo1Click);
  EXPECT_TRUE(f.Memo2.lines.empty());
  // No error box was shown during any of these steps.
  EXPECT_TRUE(shown_.empty());
}

// An empty log replays nothing. The controls are set as from an all-zero line: tool 0 is the pen
// and SEx and SEy are 0, while SpinEdit2 and SpinEdit3 read 1.
TEST_F(DrawingTest, UndoOfAnEmptyLogSetsTheControlsFromZeros) {
  TForm1& f = Start();
  f.SpinEdit4.SetValue(5);
  f.SpinEdit5.SetValue(9);
  f.RadioGroup2.SetItemIndex(1);
  f.RadioGroup6.SetItemIndex(kToolDot);
  MoveTo(30, 40);
  Do(&TForm1::Undo1Click);
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(f.RadioGroup6.ItemIndex(), kToolPen);
  EXPECT_EQ(f.RadioGroup1.ItemIndex(), 0);
  EXPECT_EQ(f.SEx.Value(), 0);
  EXPECT_EQ(f.SEy.Value(), 0);
  EXPECT_EQ(f.SpinEdit2.Value(), 1);
  EXPECT_EQ(f.SpinEdit3.Value(), 1);
  EXPECT_EQ(f.SpinEdit4.Value(), 0);
  EXPECT_EQ(f.SpinEdit5.Value(), 0);
  EXPECT_EQ(f.RadioGroup2.ItemIndex(), 0);
  EXPECT_EQ(f.Line.LineState, 0);  // the tool switched back to "Pen"
}

// The log holds a dot line and then two eraser lines of size 30 and 50. Undo leaves the size-30
// line last.
TEST_F(DrawingTest, UndoToAnEraserLineSetsOnlyItsControls) {
  TForm1& f = Start();
  f.RadioGroup6.SetItemIndex(kToolDot);
  f.RadioGroup1.SetItemIndex(3);
  ClickAt(50, 50);
  f.RadioGroup6.SetItemIndex(kToolErase);
  f.SpinEdit9.SetValue(30);
  ClickAt(60, 60);
  f.SpinEdit9.SetValue(50);
  f.SpinEdit2.SetValue(4);
  ClickAt(70, 70);
  int previews = 0;
  // The hook is installed after the clicks, so only the Undo's change is counted. It must set
  // SpinEdit9 exactly once.
  f.SpinEdit9.on_change = [&] { ++previews; };
  Do(&TForm1::Undo1Click);
  EXPECT_EQ(f.Memo2.lines.size(), 2u);
  EXPECT_EQ(f.RadioGroup6.ItemIndex(), kToolErase);
  EXPECT_EQ(f.RadioGroup1.ItemIndex(), 3);
  EXPECT_EQ(f.SpinEdit9.Value(), 30);
  EXPECT_EQ(previews, 1);
  EXPECT_EQ(f.SpinEdit2.Value(), 4);  // pen values are left alone
  EXPECT_EQ(f.SEx.Value(), 60);
}

// A lone pen line with state 1 draws from the anchor as it stood before the replay, (100,200), not
// from a reset anchor. The surface is cleared first so that the drawing must come from the replay.
TEST_F(DrawingTest, AFirstPenLineWithStateOneDrawsFromTheAnchorAsItStood) {
  TForm1& f = Start();
  f.Memo2.lines = {"1,0,300,200,5,1,2,1,0,0"};
  f.Line.Anchor = {100, 200};
  f.Line.LineState = 1;
  ClearSurface(f.Image1.canvas, 0);
  Do(&TForm1::Action5Execute);
  EXPECT_EQ(f.Line.PreviousAnchor, (IntPoint{100, 200}));
  EXPECT_EQ(f.Line.Anchor, (IntPoint{300, 200}));
  EXPECT_GT(CountNot(Surface(), 0), 50);
}

TEST_F(DrawingTest, ABadFieldStopsTheReplayAndTheLogKeepsItsLines) {
  TForm1& f = Start();
  f.SpinEdit2.SetValue(3);
  f.Memo2.lines = {"0,1,10,10,10", "1,1,20,20,10", "1,1,x,30,10", "1,1,40,40,10", "1,1,50,50,10"};
  Do(&TForm1::Undo1Click);
  // The third line's x field is not an integer. The replay stops with one message, and Undo's pop
  // of the fifth line still leaves four.
  EXPECT_EQ(shown_, std::vector<std::string>{"'x' は整数ではありません."});
  EXPECT_EQ(f.Memo2.lines.size(), 4u);
  EXPECT_EQ(f.Line.LineState, 1);                  // the failing line's first field
  EXPECT_EQ(f.RadioGroup6.ItemIndex(), kToolPen);  // controls not set
  EXPECT_EQ(f.SpinEdit2.Value(), 3);
}

// The 32 in the second line's ninth field makes the renderer fail with the shown message. The
// anchor stays at that line's (200,200), and three lines remain after Undo's pop.
TEST_F(DrawingTest, ARendererErrorEndsTheReplayTheSameWay) {
  TForm1& f = Start();
  f.Memo2.lines = {"0,0,10,10,5,1,2,1,0,0", "1,0,200,200,5,1,2,1,32,0", "1,0,300,300,5,1,2,1,0,0",
                   "1,0,310,310,5,1,2,1,0,0"};
  Do(&TForm1::Undo1Click);
  EXPECT_EQ(shown_, std::vector<std::string>{"0 による浮動小数点数除算."});
  EXPECT_EQ(f.Memo2.lines.size(), 3u);
  EXPECT_EQ(f.Line.Anchor, (IntPoint{200, 200}));
}

TEST_F(DrawingTest, ClsClearsAndEmptiesTheLogButKeepsTheAnchor) {
  TForm1& f = Start();
  f.RadioGroup7.SetItemIndex(1);
  ClickAt(10, 10);
  ClickAt(100, 80);
  Do(&TForm1::Button1Click);
  EXPECT_TRUE(f.Memo2.lines.empty());
  // With background choice 1, the cleared surface is all 0x001100.
  EXPECT_EQ(CountNot(Surface(), 0x001100), 0);
  EXPECT_EQ(f.Line.LineState, 0);
  EXPECT_EQ(f.Line.Anchor, (IntPoint{100, 80}));
}

// Tab 2 takes the pointer away from the surface, and tab 0 gives it back.
TEST_F(DrawingTest, TheOverlayTakesThePointerAwayFromTheSurface) {
  TForm1& f = Start();
  f.TabSet1.SetTabIndex(2);
  EXPECT_FALSE(f.SurfaceReceivesPointer());
  f.TabSet1.SetTabIndex(0);
  EXPECT_TRUE(f.SurfaceReceivesPointer());
}

}  // namespace
}  // namespace kestrin::testing

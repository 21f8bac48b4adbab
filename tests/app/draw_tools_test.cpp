// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/draw_tools.h"

#include <cmath>
#include <numbers>
#include <queue>
#include <set>

#include "form_fixture.h"

namespace kestrin::testing {
namespace {

class DrawToolsTest : public FormTest {
 protected:
  DrawTools& Tools() {
    if (!tools_) tools_ = std::make_unique<DrawTools>(F());
    return *tools_;
  }
  void Run(const std::function<void()>& f) { F().Run(f); }
  void PressAt(double x, double y, PointerButton b = PointerButton::kLeft, bool shift = false,
               bool alt = false) {
    PointerEvent e{x, y, b, shift, alt};
    Run([&] {
      Tools().Move({x, y});
      Tools().Press(e);
    });
  }
  void MoveAt(double x, double y, double pressure = 1, bool has_pressure = false) {
    Run([&] { Tools().Move({x, y, PointerButton::kOther, false, false, pressure, has_pressure}); });
  }
  void ReleaseAt(double x, double y, PointerButton b = PointerButton::kLeft) {
    Run([&] { Tools().Release({x, y, b}); });
  }
  // A drag through the points (box positions), as the window reports it.
  void Drag(const std::vector<std::pair<double, double>>& points, bool shift = false) {
    PressAt(points.front().first, points.front().second, PointerButton::kLeft, shift);
    for (std::size_t i = 1; i < points.size(); ++i) MoveAt(points[i].first, points[i].second);
    ReleaseAt(points.back().first, points.back().second);
  }
  void TearDown() override {
    tools_.reset();
    FormTest::TearDown();
  }
  std::unique_ptr<DrawTools> tools_;
};

int CountNot(const Raster& r, ColorWord c) {
  int n = 0;
  for (int y = 0; y < r.Height(); ++y) {
    for (int x = 0; x < r.Width(); ++x) n += r.Pixel(x, y) != c;
  }
  return n;
}

// Whether every listed pixel is inked and all of them are joined by inked
// pixels (8-neighbours): one unbroken line through them.
bool OneLineThrough(const Raster& r, ColorWord background,
                    const std::vector<std::pair<int, int>>& through) {
  std::set<std::pair<int, int>> seen;
  std::queue<std::pair<int, int>> todo;
  todo.push(through.front());
  seen.insert(through.front());
  while (!todo.empty()) {
    const auto [x, y] = todo.front();
    todo.pop();
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const std::pair<int, int> n{x + dx, y + dy};
        if (!r.Contains(n.first, n.second) || r.Pixel(n.first, n.second) == background) continue;
        if (seen.insert(n).second) todo.push(n);
      }
    }
  }
  for (const auto& p : through) {
    if (!seen.count(p)) return false;
  }
  return true;
}

// 200 points round a loop in the box, spaced as a quick hand spaces them.
std::vector<std::pair<double, double>> Loop(double cx, double cy, double rx, double ry) {
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < 200; ++i) {
    const double a = 2 * std::numbers::pi * i / 230;
    points.push_back({std::round(cx + rx * std::cos(a)), std::round(cy + ry * std::sin(a))});
  }
  return points;
}

// With the freehand switch off, the pointer reaches the form's handlers as
// a click always did: the same log lines and pixels as pressing there.
TEST_F(DrawToolsTest, OffEverythingIsAClickAsBefore) {
  TForm1& f = Start();
  PressAt(100, 120);
  MoveAt(150, 170);  // a drag draws nothing
  ReleaseAt(150, 170);
  PressAt(300, 200);
  PressAt(310, 210, PointerButton::kLeft, /*shift=*/true, /*alt=*/true);
  PressAt(50, 60, PointerButton::kRight);
  PressAt(70, 80, PointerButton::kMiddle);
  const std::vector<std::string> tools_lines = f.Memo2.lines;
  const Raster tools_picture = Surface();
  Start();
  ClickAt(100, 120);
  ClickAt(300, 200);
  ClickAt(310, 210);
  ClickAt(50, 60, MouseButton::kRight);
  ClickAt(70, 80, MouseButton::kMiddle);
  EXPECT_EQ(F().Memo2.lines, tools_lines);
  EXPECT_EQ(Surface(), tools_picture);
}

// A drag of 200 points draws one unbroken line through all of them at
// every zoom; Undo takes it away whole, Redo brings it back pixel for pixel.
TEST_F(DrawToolsTest, DragDrawsOneLineUndoneAndRedoneWhole) {
  for (const double zoom : {0.25, 0.5, 1.0, 2.0, 4.0, 8.0}) {
    SCOPED_TRACE(::testing::Message() << "zoom " << zoom);
    TForm1& f = Start();
    tools_.reset();
    Tools().SetFreehand(true);
    Run([&] {
      // Zoomed around the middle of the box.
      while (Tools().View().Zoom() < zoom) Tools().Wheel(320, 240, 120, true);
      while (Tools().View().Zoom() > zoom) Tools().Wheel(320, 240, -120, true);
    });
    ASSERT_EQ(Tools().View().Zoom(), zoom);
    // Round the middle of the surface as it shows, as large as shows.
    const Viewport& v = Tools().View();
    const auto loop = Loop(v.Left() + 320 * zoom, v.Top() + 240 * zoom, std::min(250.0, 250 * zoom),
                           std::min(180.0, 180 * zoom));
    Drag(loop);
    ASSERT_EQ(f.Memo2.lines.size(), 1u);
    std::vector<std::pair<int, int>> through;
    for (const auto& [x, y] : loop) {
      through.push_back({Tools().View().PixelX(x), Tools().View().PixelY(y)});
    }
    const Raster drawn = Surface();
    EXPECT_TRUE(OneLineThrough(drawn, 0x000000, through));
    Do(&TForm1::Undo1Click);
    EXPECT_EQ(CountNot(Surface(), 0x000000), 0);
    Do(&TForm1::Redo1Click);
    EXPECT_EQ(Surface(), drawn);
  }
}

// Undo and Redo of a drawing line leave the click pen's controls as they
// are (the line carries none of them); a click's Undo still sets them.
TEST_F(DrawToolsTest, UndoOfADrawingLineLeavesTheControls) {
  TForm1& f = Start();
  Tools().SetFreehand(true);
  f.RadioGroup6.SetItemIndex(kToolErase);
  f.SpinEdit9.SetValue(30);
  f.SpinEdit3.SetValue(6);
  f.RadioGroup1.SetItemIndex(2);
  Drag({{100, 100}, {200, 150}});
  Do(&TForm1::Undo1Click);
  EXPECT_EQ(f.RadioGroup6.ItemIndex(), kToolErase);
  EXPECT_EQ(f.SpinEdit9.Value(), 30);
  EXPECT_EQ(f.SpinEdit3.Value(), 6);
  EXPECT_EQ(f.RadioGroup1.ItemIndex(), 2);
  Do(&TForm1::Redo1Click);
  EXPECT_EQ(f.RadioGroup6.ItemIndex(), kToolErase);
  // Undo with nothing left to take still sets them from zeros, as it did.
  Do(&TForm1::Undo1Click);
  Do(&TForm1::Undo1Click);
  EXPECT_EQ(f.RadioGroup6.ItemIndex(), kToolPen);
  EXPECT_EQ(f.SpinEdit3.Value(), 1);
  EXPECT_TRUE(shown_.empty());
}

// The eraser drags along the path at its "Size", in black as its click.
TEST_F(DrawToolsTest, EraserDragsAtItsSize) {
  TForm1& f = Start();
  f.RadioGroup7.SetItemIndex(1);
  Do(&TForm1::Button1Click);
  const ColorWord green = Surface().Pixel(0, 0);
  Tools().SetFreehand(true);
  f.RadioGroup6.SetItemIndex(kToolErase);
  f.SpinEdit9.SetValue(20);
  Drag({{100, 200}, {300, 200}, {500, 200}});
  const Raster& r = Surface();
  for (int x = 100; x <= 500; x += 50) {
    EXPECT_EQ(r.Pixel(x, 200 - 19), 0x000000u) << x;
    EXPECT_EQ(r.Pixel(x, 200 + 19), 0x000000u) << x;
    EXPECT_EQ(r.Pixel(x, 200 - 21), green) << x;
    EXPECT_EQ(r.Pixel(x, 200 + 21), green) << x;
  }
  EXPECT_EQ(ParseStrokeLine(f.Memo2.lines.back()).tool, kToolErase);
}

// Shift+drag draws a straight line from where it started; Shift+click joins
// the last stroke's end to the click.
TEST_F(DrawToolsTest, StraightLinesAndShiftClickJoins) {
  TForm1& f = Start();
  Tools().SetFreehand(true);
  Drag({{100, 100}, {180, 60}, {260, 300}, {400, 300}}, /*shift=*/true);
  StrokeLine line = ParseStrokeLine(f.Memo2.lines.back());
  ASSERT_EQ(line.points.size(), 2u);
  EXPECT_EQ(line.points[0], (PenPoint{1600, 1600, 32}));
  EXPECT_EQ(line.points[1], (PenPoint{6400, 4800, 32}));
  // The rubber band's earlier places are gone.
  EXPECT_EQ(Surface().Pixel(180, 60), 0x000000u);
  EXPECT_NE(Surface().Pixel(250, 200), 0x000000u);
  Drag({{500, 100}, {520, 120}});
  PressAt(600, 400, PointerButton::kLeft, /*shift=*/true);
  ReleaseAt(600, 400);
  line = ParseStrokeLine(f.Memo2.lines.back());
  ASSERT_EQ(line.points.size(), 2u);
  EXPECT_EQ(line.points[0].x, 520 * 16);
  EXPECT_EQ(line.points[1].x, 600 * 16);
  EXPECT_NE(Surface().Pixel(560, 260), 0x000000u);
  EXPECT_EQ(f.Memo2.lines.size(), 3u);
}

// Rising pressure widens the line from the least width to the width.
TEST_F(DrawToolsTest, RisingPressureWidensTheLine) {
  Start();
  Tools().SetFreehand(true);
  DrawChoices choices = Tools().Choices();
  choices.pen = {16, 2, 0, Stabiliser::kOff};
  choices.smooth = false;
  Tools().SetChoices(choices);
  PointerEvent press{50, 240, PointerButton::kLeft, false, false, 0, true};
  Run([&] { Tools().Press(press); });
  for (int x = 52; x <= 590; x += 2) MoveAt(x, 240, (x - 50) / 540.0, true);
  ReleaseAt(590, 240);
  auto width_at = [this](int x) {
    int n = 0;
    for (int y = 0; y < 480; ++y) n += Surface().Pixel(x, y) != 0x000000u;
    return n;
  };
  int previous = 0;
  for (int x = 60; x <= 580; x += 40) {
    EXPECT_GE(width_at(x), previous) << x;
    previous = width_at(x);
  }
  EXPECT_LE(width_at(60), 3);
  EXPECT_GE(width_at(580), 15);
}

// The bucket fills and is one step of the history; the eyedropper takes
// the exact colour under the pointer, once from its entry, and with Alt
// while freehand drawing.
TEST_F(DrawToolsTest, BucketAndEyedropper) {
  TForm1& f = Start();
  Tools().SetFreehand(true);
  Tools().SetColour(0x123456);
  Drag({{10, 10}, {630, 10}, {630, 400}, {10, 400}, {10, 10}});
  Tools().SetTool(PressTool::kBucket);
  Tools().SetColour(0x0080FF);
  PressAt(320, 200);
  ReleaseAt(320, 200);
  EXPECT_EQ(Surface().Pixel(320, 200), 0x0080FFu);
  EXPECT_EQ(Surface().Pixel(320, 450), 0x000000u);
  EXPECT_EQ(f.Memo2.lines.back(), "fill,320,200,33023,0,0");
  // Filling again with the same colour changes nothing and logs nothing.
  PressAt(320, 200);
  EXPECT_EQ(f.Memo2.lines.size(), 2u);
  Do(&TForm1::Undo1Click);
  EXPECT_EQ(Surface().Pixel(320, 200), 0x000000u);
  Do(&TForm1::Redo1Click);
  EXPECT_EQ(Surface().Pixel(320, 200), 0x0080FFu);

  Tools().SetTool(PressTool::kEyedropper);
  PressAt(10, 10);
  EXPECT_EQ(Tools().Choices().colour, 0x123456u);
  EXPECT_EQ(Tools().Tool(), PressTool::kDraw);
  PressAt(300, 300, PointerButton::kLeft, false, /*alt=*/true);
  EXPECT_EQ(Tools().Choices().colour, 0x0080FFu);
  EXPECT_EQ(Tools().Choices().recent, (std::vector<ColorWord>{0x0080FF, 0x123456}));
  EXPECT_EQ(f.Memo2.lines.size(), 2u);
}

// A drag still under way when other input comes (Undo from the keyboard)
// is finished first, as one step.
TEST_F(DrawToolsTest, SettleFinishesTheStrokeUnderWay) {
  TForm1& f = Start();
  Tools().SetFreehand(true);
  PressAt(100, 100);
  MoveAt(200, 200);
  Run([&] { Tools().Settle(); });
  EXPECT_FALSE(Tools().Stroking());
  ASSERT_EQ(f.Memo2.lines.size(), 1u);
  EXPECT_EQ(ParseStrokeLine(f.Memo2.lines[0]).points.back(), (PenPoint{3200, 3200, 32}));
  Do(&TForm1::Button1Click);
  EXPECT_TRUE(f.Memo2.lines.empty());
  EXPECT_EQ(CountNot(Surface(), 0), 0);
}

// Undo after a long session paints what a whole replay of the log paints,
// wherever it starts from: checkpoints left while drawing, after a frame
// was opened onto the surface (which Undo takes away, as it always did),
// and with a click stroke's fresh random detail among the lines.
TEST_F(DrawToolsTest, UndoAfterManyStrokesIsAWholeReplay) {
  enum class Before { kNothing, kOpenedFrame, kClickStroke };
  for (const Before before : {Before::kNothing, Before::kOpenedFrame, Before::kClickStroke}) {
    SCOPED_TRACE(static_cast<int>(before));
    WriteFrame("005.bmp", 0x00FFFF);
    TForm1& f = Start();
    tools_.reset();
    if (before == Before::kOpenedFrame) {
      f.Edit1.SetText("005.bmp");
      Do(&TForm1::Button4Click);
    }
    Tools().SetFreehand(true);
    for (int i = 0; i < 70; ++i) {
      if (before == Before::kClickStroke && i == 40) {
        Tools().SetFreehand(false);
        PressAt(100, 100);
        PressAt(300, 300);
        Tools().SetFreehand(true);
      }
      Drag({{10.0 + i * 8, 20}, {20.0 + i * 8, 200}, {15.0 + i * 8, 400}});
    }
    for (int undo = 0; undo < 3; ++undo) {
      Canvas whole(640, 480);
      ClearSurface(whole, f.RadioGroup7.ItemIndex());
      Random random;
      random.SetSeed(f.Rand.Seed());
      PenLine line = f.Line;
      PressValues carried;
      std::vector<std::string> lines = f.Memo2.lines;
      lines.pop_back();
      ReplayLog(lines, line, whole, random, carried);
      Do(&TForm1::Undo1Click);
      EXPECT_EQ(Surface(), whole.Picture()) << "undo " << undo;
      EXPECT_EQ(f.Rand.Seed(), random.Seed());
    }
  }
}

// Space held (or the middle button) pans when there is anything to pan; at
// 100 % on the surface there is not, and Space is left to the window.
TEST_F(DrawToolsTest, PanWithSpaceOrTheMiddleButton) {
  Start();
  Tools().SetFreehand(true);
  EXPECT_FALSE(Tools().SpaceDown());
  Run([&] { Tools().Wheel(0, 0, 240, true); });
  EXPECT_EQ(Tools().View().Zoom(), 2.0);
  const double left = Tools().View().Left(), top = Tools().View().Top();
  EXPECT_TRUE(Tools().SpaceDown());
  PressAt(300, 300);
  MoveAt(200, 250);
  ReleaseAt(200, 250);
  Tools().SpaceUp();
  EXPECT_EQ(Tools().View().Left(), left - 100);
  EXPECT_EQ(Tools().View().Top(), top - 50);
  EXPECT_TRUE(F().Memo2.lines.empty());
  PressAt(200, 250, PointerButton::kMiddle);
  MoveAt(250, 250);
  ReleaseAt(250, 250, PointerButton::kMiddle);
  EXPECT_EQ(Tools().View().Left(), left - 50);
  EXPECT_TRUE(F().Memo2.lines.empty());
}

}  // namespace
}  // namespace kestrin::testing

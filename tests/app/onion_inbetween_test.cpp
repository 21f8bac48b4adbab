// SPDX-License-Identifier: GPL-3.0-or-later
#include "form_fixture.h"

namespace kestrin::testing {
namespace {

using OnionTest = FormTest;
using InbetweenTest = FormTest;

// Pre shows exactly the frame at number - 1 and Next the frame at number + 1, never a farther one.
// From 6, Pre finds no 005 and shows nothing, even though 004 exists. From 0, Pre has no frame
// below it. From 999, Next reaches 1000.bmp.
TEST_F(OnionTest, PreAndNextShowTheNeighbourWhileHeld) {
  WriteFrame("004.bmp", 0x0000FF);
  WriteFrame("006.bmp", 0x00FF00);
  WriteFrame("1000.bmp", 0xFF0000);
  const struct {
    int number;
    bool next;
    bool shown;
    ColorWord colour;
  } cases[] = {
      {0, false, false, 0}, {5, false, true, 0x0000FF},  {5, true, true, 0x00FF00},
      {6, false, false, 0}, {999, true, true, 0xFF0000}, {3, true, true, 0x0000FF},
  };
  for (const auto& c : cases) {
    TForm1& f = Start();
    f.SpinEdit1.SetValue(c.number);
    // Holding the button down shows the overlay; the mouse-up below must hide it and hand the
    // pointer back to the surface.
    Do(c.next ? &TForm1::Button7MouseDown : &TForm1::Button6MouseDown);
    SCOPED_TRACE(::testing::Message() << c.number << (c.next ? " next" : " pre"));
    EXPECT_EQ(f.Image2.visible, c.shown);
    if (c.shown) {
      // The frame's colour fills it, and it is its own see-through colour;
      // the marker pixel is what shows over the surface.
      const Raster& overlay = f.Image2.canvas.Picture();
      EXPECT_EQ(overlay.Pixel(0, overlay.Height() - 1), c.colour);
      EXPECT_EQ(overlay.Pixel(1, 1), 0x123456u);
      // While the overlay is held up, the drawing surface gets no pointer input.
      EXPECT_FALSE(f.SurfaceReceivesPointer());
    }
    Do(c.next ? &TForm1::Button7MouseUp : &TForm1::Button6MouseUp);
    EXPECT_FALSE(f.Image2.visible);
    EXPECT_TRUE(f.SurfaceReceivesPointer());
  }
}

// From number 0, Next reads 001.bmp. That file holds only the two signature bytes, so the read
// fails with the stream read error and the overlay is never shown.
TEST_F(OnionTest, AFailedReadKeepsTheOverlayHidden) {
  WriteText("001.bmp", "BM");
  TForm1& f = Start();
  Do(&TForm1::Button7MouseDown);
  EXPECT_EQ(shown_, std::vector<std::string>{"ストリームからの読み込みエラー."});
  EXPECT_FALSE(f.Image2.visible);
}

// Opening tab 2 shows an empty overlay, whose marker pixel (1, 1) is still 0x000000. Each list
// choice then loads that file into the overlay.
TEST_F(OnionTest, ChoosingOnTheInbetweeningPagePreviewsTheFile) {
  WriteFrame("001.bmp", 0x0000FF);
  WriteFrame("002.bmp", 0x00FF00);
  TForm1& f = Start();
  f.TabSet1.SetTabIndex(2);
  EXPECT_TRUE(f.Image2.visible);
  EXPECT_EQ(f.Image2.canvas.Picture().Pixel(1, 1), 0x000000u);
  f.FileListBox2.Choose(0);
  EXPECT_EQ(f.Image2.canvas.Picture().Pixel(1, 1), 0x123456u);
  EXPECT_EQ(f.Image2.canvas.Picture().Pixel(0, 479), 0x0000FFu);
  f.FileListBox2.Choose(1);
  EXPECT_EQ(f.Image2.canvas.Picture().Pixel(0, 479), 0x00FF00u);
  // A refresh resets the edit to the mask; the picture stays.
  f.FileListBox2.Update();
  EXPECT_EQ(f.Edit2.Text(), "*.bmp");
  EXPECT_EQ(f.Image2.canvas.Picture().Pixel(0, 479), 0x00FF00u);
}

class InbetweenRun : public InbetweenTest {
 protected:
  // Frames whose content names them, so moves can be checked byte for byte.
  // They are no pictures: choosing one shows the preview's read error, which
  // the choice itself does not depend on.
  void MakeFrames(const std::vector<std::string>& names) {
    // Each fake frame's text is "frame " plus its own name, so after a move its content tells
    // where it came from.
    for (const auto& n : names) WriteText(n, "frame " + n);
  }
  void Choose(const std::string& name, void (TForm1::*button)()) {
    F().Edit2.SetText(name);
    Do(button);
    // The preview's read error is dropped here so that tests see only the messages from Execute.
    shown_.clear();
  }
};

// Begin is 010 and Last is 013, a gap of 3. Each frame after Begin, up to Last, moves to begin + 2
// * (k - begin): 011 to 012, 012 to 014, 013 to 016. The frames above Last shift by the gap: 014
// to 017, 015 to 018. Choosing the ends in the other order gives the same result.
TEST_F(InbetweenRun, TheWorkedExampleAndItsMirror) {
  for (bool mirror : {false, true}) {
    // The folder is emptied so that the mirrored pass starts from the same six frames.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    MakeFrames({"010.bmp", "011.bmp", "012.bmp", "013.bmp", "014.bmp", "015.bmp"});
    TForm1& f = Start();
    f.TabSet1.SetTabIndex(2);
    Choose(mirror ? "013.bmp" : "010.bmp", &TForm1::Button8Click);
    Choose(mirror ? "010.bmp" : "013.bmp", &TForm1::Button9Click);
    Do(&TForm1::Button10Click);
    EXPECT_TRUE(shown_.empty());
    EXPECT_EQ(FrameNames(), (std::vector<std::string>{"010.bmp", "012.bmp", "014.bmp", "016.bmp",
                                                      "017.bmp", "018.bmp"}));
    EXPECT_EQ(ReadText("012.bmp"), "frame 011.bmp");
    EXPECT_EQ(ReadText("014.bmp"), "frame 012.bmp");
    EXPECT_EQ(ReadText("016.bmp"), "frame 013.bmp");
    EXPECT_EQ(ReadText("018.bmp"), "frame 015.bmp");
    EXPECT_TRUE(f.Panel5.caption.empty());
    EXPECT_TRUE(f.Panel6.caption.empty());
    EXPECT_EQ(f.FileListBox2.Items(), FrameNames());
  }
}

// Equal ends, a missing end, or no ends at all move nothing. Execute still clears both captions
// and resets Edit2 to the mask.
TEST_F(InbetweenRun, NothingMovesWithoutTwoDifferentCaptions) {
  MakeFrames({"010.bmp", "011.bmp"});
  const struct {
    const char* begin;
    const char* last;
  } cases[] = {
      {"010.bmp", "010.bmp"}, {"010.bmp", nullptr}, {nullptr, "011.bmp"}, {nullptr, nullptr}};
  for (const auto& c : cases) {
    TForm1& f = Start();
    f.TabSet1.SetTabIndex(2);
    if (c.begin) Choose(c.begin, &TForm1::Button8Click);
    if (c.last) Choose(c.last, &TForm1::Button9Click);
    f.Edit2.SetText("010.bmp");  // a preview that Execute clears away
    Do(&TForm1::Button10Click);
    EXPECT_EQ(FrameNames(), (std::vector<std::string>{"010.bmp", "011.bmp"}));
    EXPECT_TRUE(f.Panel5.caption.empty());
    EXPECT_TRUE(f.Panel6.caption.empty());
    EXPECT_EQ(f.Edit2.Text(), "*.bmp");
  }
}

// 005 lies below Begin and stays put. 998 lies beyond Last and shifts by 3 to 1001, past the
// three-digit range. The files 12.bmp, 0123.bmp and abc.bmp carry no three-digit number and are
// left alone.
TEST_F(InbetweenRun, GapsFramesBelowAndFarFrames) {
  MakeFrames(
      {"005.bmp", "010.bmp", "011.bmp", "013.bmp", "998.bmp", "12.bmp", "0123.bmp", "abc.bmp"});
  TForm1& f = Start();
  f.TabSet1.SetTabIndex(2);
  Choose("010.bmp", &TForm1::Button8Click);
  Choose("013.bmp", &TForm1::Button9Click);
  Do(&TForm1::Button10Click);
  EXPECT_EQ(FrameNames(), (std::vector<std::string>{"005.bmp", "010.bmp", "012.bmp", "0123.bmp",
                                                    "016.bmp", "1001.bmp", "12.bmp", "abc.bmp"}));
  EXPECT_EQ(ReadText("1001.bmp"), "frame 998.bmp");
}

// Names without a three-digit number, the mask, and 011.bmp, which does not exist, are all refused
// as ends. Both captions keep 010.bmp.
TEST_F(InbetweenRun, BeginAndLastRefuseWhatIsNoFrame) {
  MakeFrames({"010.bmp", "12.bmp", "0123.bmp", "abc.bmp"});
  TForm1& f = Start();
  f.TabSet1.SetTabIndex(2);
  Choose("010.bmp", &TForm1::Button8Click);
  Choose("010.bmp", &TForm1::Button9Click);
  for (const char* name : {"12.bmp", "0123.bmp", "abc.bmp", "*.bmp", "011.bmp"}) {
    Choose(name, &TForm1::Button8Click);
    Choose(name, &TForm1::Button9Click);
    EXPECT_EQ(f.Panel5.caption, "010.bmp") << name;
    EXPECT_EQ(f.Panel6.caption, "010.bmp") << name;
  }
}

// Begin 013 and Last 010 are exchanged. The moves run from the top down, and 012.old.bmp takes
// number 12's target, 014. The plain 012.bmp then meets 014 and fails, so 011 is never moved and
// no file is overwritten.
TEST_F(InbetweenRun, AFailedRenameStopsThereAndLosesNoFile) {
  MakeFrames({"010.bmp", "011.bmp", "012.bmp", "012.old.bmp", "013.bmp"});
  TForm1& f = Start();
  f.TabSet1.SetTabIndex(2);
  Choose("013.bmp", &TForm1::Button8Click);
  Choose("010.bmp", &TForm1::Button9Click);
  const auto listed = f.FileListBox2.Items();
  Do(&TForm1::Button10Click);
  // 013 moved to 016, 012.old to 014; then 012 -> 014 must fail.
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].rfind("I/O エラー (", 0), 0u);
  EXPECT_EQ(FrameNames(),
            (std::vector<std::string>{"010.bmp", "011.bmp", "012.bmp", "014.bmp", "016.bmp"}));
  EXPECT_EQ(ReadText("014.bmp"), "frame 012.old.bmp");
  EXPECT_EQ(ReadText("012.bmp"), "frame 012.bmp");
  EXPECT_EQ(ReadText("016.bmp"), "frame 013.bmp");
  // The lists still show the names from before; the captions stay exchanged.
  EXPECT_EQ(f.FileListBox2.Items(), listed);
  EXPECT_EQ(f.Panel5.caption, "010.bmp");
  EXPECT_EQ(f.Panel6.caption, "013.bmp");
}

// Last is 011, so 012 must shift by 1 to 013. The 013.bmp that appeared after the choices is kept,
// the run stops at that first move, and 011 is never moved either.
TEST_F(InbetweenRun, ARenameTargetThatAppearsIsNeverReplaced) {
  MakeFrames({"010.bmp", "011.bmp", "012.bmp"});
  TForm1& f = Start();
  f.TabSet1.SetTabIndex(2);
  Choose("010.bmp", &TForm1::Button8Click);
  Choose("011.bmp", &TForm1::Button9Click);
  WriteText("013.bmp", "saved meanwhile");  // 012 -> 013 will meet it
  Do(&TForm1::Button10Click);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(ReadText("013.bmp"), "saved meanwhile");
  EXPECT_EQ(ReadText("012.bmp"), "frame 012.bmp");
  EXPECT_EQ(ReadText("011.bmp"), "frame 011.bmp");
  EXPECT_EQ(f.Panel5.caption, "010.bmp");
}

}  // namespace
}  // namespace kestrin::testing

// SPDX-License-Identifier: GPL-3.0-or-later
#include "form_fixture.h"

namespace kestrin::testing {
namespace {

using FrameFilesTest = FormTest;

// kYes (0) and kNo (1) are the item indices these tests give RadioGroup5 and RadioGroup3; an index
// of -1 leaves neither item chosen.
constexpr int kYes = 0;
constexpr int kNo = 1;

// RadioGroup5 is left as Start leaves it. Numbers 0 through 4 are taken and the number is 2, so
// Save skips to the first free number, 005. It then sets the number one past what it wrote, 6, and
// the next save goes to 006 and leaves 7.
TEST_F(FrameFilesTest, SaveUnderNoGoesToTheFirstFreeNumberAndStepsOn) {
  for (int i = 0; i <= 4; ++i) WriteFrame(FrameFileName(i), 0x0000FF);
  TForm1& f = Start();
  f.SpinEdit1.SetValue(2);
  Do(&TForm1::Button2Click);
  EXPECT_TRUE(Exists("005.bmp"));
  EXPECT_EQ(f.SpinEdit1.Value(), 6);
  Do(&TForm1::Button2Click);
  EXPECT_TRUE(Exists("006.bmp"));
  EXPECT_EQ(f.SpinEdit1.Value(), 7);
  // There are five frames from before and two new ones, so the list box is refreshed after each
  // save.
  EXPECT_EQ(f.FileListBox1.Items().size(), 7u);
  // The file is a 640 x 480 24-bit frame of the surface.
  const auto bytes = ReadWholeFile(P("005.bmp"), "005.bmp");
  // The file has 54 header bytes and 640 * 480 * 3 = 921600 pixel bytes, 921654 in all. No row
  // padding is needed, since 640 * 3 = 1920 is a multiple of 4. Byte 28 is the bitmap header's
  // bits-per-pixel field.
  EXPECT_EQ(bytes.size(), 54u + 640u * 480u * 3u);
  EXPECT_EQ(bytes[28], 24);
  EXPECT_EQ(ReadFrame("005.bmp"), Surface());
}

// A frame whose extension is in capitals has its number: Save never gives
// a number a second file, as the import never does.
TEST_F(FrameFilesTest, SaveUnderNoPassesOverAFrameInAnyLetterCase) {
  WriteFrame("000.bmp", 0x0000FF);
  WriteFrame("001.BMP", 0x0000FF);
  TForm1& f = Start();
  Do(&TForm1::Button2Click);
  // No lower-case 001.bmp may appear beside 001.BMP. Number 1 counts as taken, so the save lands
  // on 2 and leaves 3.
  EXPECT_FALSE(Exists("001.bmp"));
  EXPECT_TRUE(Exists("002.bmp"));
  EXPECT_EQ(f.SpinEdit1.Value(), 3);
}

// Under "Yes", setting the number to 3 loads 003.bmp. The two clicks then draw over it, and Save
// writes back to the same number instead of stepping on.
TEST_F(FrameFilesTest, SaveUnderYesReplacesTheCurrentNumberAndMayClear) {
  WriteFrame("003.bmp", 0x0000FF);
  TForm1& f = Start();
  f.RadioGroup5.SetItemIndex(kYes);
  f.SpinEdit1.SetValue(3);  // reads 003.bmp into the surface
  EXPECT_EQ(Surface().Pixel(10, 10), 0x0000FFu);
  ClickAt(10, 10);
  ClickAt(100, 100);
  f.RadioGroup3.SetItemIndex(kYes);
  Do(&TForm1::Button2Click);
  EXPECT_EQ(f.SpinEdit1.Value(), 3);
  EXPECT_EQ(ReadFrame("003.bmp").Pixel(10, 10), 0x0000FFu);
  // The saved frame must differ from a fresh 640 x 480 raster, so the strokes reached the file.
  EXPECT_FALSE(ReadFrame("003.bmp") == Raster(640, 480));
  EXPECT_TRUE(f.Memo2.lines.empty());  // "Save+CLS" ran "cls"
  EXPECT_EQ(Surface().Pixel(10, 10), 0x000000u);
}

// With neither mode chosen, Save neither searches for a free number nor steps on. It overwrites
// 000.bmp with the untouched surface, and the number stays 0.
TEST_F(FrameFilesTest, SaveWithNeitherModeWritesTheCurrentNumber) {
  WriteFrame("000.bmp", 0x0000FF);
  TForm1& f = Start();
  f.RadioGroup5.SetItemIndex(-1);
  Do(&TForm1::Button2Click);
  EXPECT_EQ(f.SpinEdit1.Value(), 0);
  EXPECT_EQ(ReadFrame("000.bmp").Pixel(10, 10), 0x000000u);
}

// From 998 both 998 and 999 are taken, and no free number is left in range. One message is shown,
// neither file is touched, and the number still moves to 999.
TEST_F(FrameFilesTest, SaveAtTheTopOfTheRangeOverwritesNothing) {
  WriteFrame("998.bmp", 0x0000FF);
  WriteFrame("999.bmp", 0x00FF00);
  TForm1& f = Start();
  f.SpinEdit1.SetValue(998);
  Do(&TForm1::Button2Click);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(ReadFrame("998.bmp").Pixel(5, 5), 0x0000FFu);
  EXPECT_EQ(ReadFrame("999.bmp").Pixel(5, 5), 0x00FF00u);
  EXPECT_EQ(f.SpinEdit1.Value(), 999);
}

TEST_F(FrameFilesTest, AFailedSaveKeepsTheOldFrameAndStopsThere) {
  WriteFrame("000.bmp", 0x0000FF);
  TForm1& f = Start();
  f.RadioGroup5.SetItemIndex(kYes);
  f.RadioGroup3.SetItemIndex(kYes);
  ClickAt(5, 5);
  // fail_at_write = 1 makes the first write fail.
  f.write_faults.fail_at_write = 1;
  Do(&TForm1::Button2Click);
  EXPECT_EQ(shown_, std::vector<std::string>{"ストリームへの書き込みエラー."});
  EXPECT_EQ(ReadFrame("000.bmp").Pixel(5, 5), 0x0000FFu);
  EXPECT_EQ(f.Memo2.lines.size(), 1u);  // no "cls" after a failed save
  // The failed save leaves no second frame name behind.
  EXPECT_EQ(FrameNames(), std::vector<std::string>{"000.bmp"});
}

// A folder named 000.bmp stands where the frame must go, so the file cannot be created.
TEST_F(FrameFilesTest, SaveIntoAFolderInTheWayFailsWithTheCreateMessage) {
  fs::create_directories(dir_ / "000.bmp");
  TForm1& f = Start();
  f.RadioGroup5.SetItemIndex(kYes);
  Do(&TForm1::Button2Click);
  EXPECT_EQ(shown_, std::vector<std::string>{"ファイル 000.bmp を作成できません."});
}

// Each row opens a file by name from tab 1. Under "No", 012.bmp sets the number one past it (13),
// and 1000.bmp would give 1001 but stops at 999. Under "Yes", the number becomes the file's own.
// Going from 5 to 7 then reloads 007.bmp by number, so that file's colour shows rather than
// 7.bmp's. At 7 with 7.bmp the number does not change, nothing is reloaded, and 7.bmp's colour
// stays.
TEST_F(FrameFilesTest, OpenFollowsTheModeTable) {
  WriteFrame("012.bmp", 0x00FF00);
  WriteFrame("007.bmp", 0xFF0000);
  WriteFrame("7.bmp", 0x0000FF);
  WriteFrame("1000.bmp", 0x00FFFF);
  const struct {
    int mode;
    int number_before;
    const char* name;
    int number_after;
    ColorWord shown;
  } cases[] = {
      {kNo, 0, "012.bmp", 13, 0x00FF00},   {kYes, 5, "012.bmp", 12, 0x00FF00},
      {kYes, 5, "7.bmp", 7, 0xFF0000},     {kYes, 7, "7.bmp", 7, 0x0000FF},
      {kNo, 0, "1000.bmp", 999, 0x00FFFF},
  };
  for (const auto& c : cases) {
    TForm1& f = Start();
    f.RadioGroup5.SetItemIndex(c.mode);
    f.SpinEdit1.SetValue(c.number_before);
    // This click starts a pen line, so the line-state check below sees 1 unless Open ended the
    // line.
    ClickAt(1, 1);
    f.TabSet1.SetTabIndex(1);
    f.Edit1.SetText(c.name);
    Do(&TForm1::Button4Click);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(f.SpinEdit1.Value(), c.number_after);
    EXPECT_EQ(Surface().Pixel(100, 100), c.shown);
    EXPECT_EQ(f.TabSet1.TabIndex(), 0);
    // Only the number change under "Yes" ends the pen line.
    EXPECT_EQ(f.Line.LineState, c.mode == kYes && c.number_before != c.number_after ? 0 : 1);
    // Memo2 still holds only the single line it has after Start.
    EXPECT_EQ(f.Memo2.lines.size(), 1u);
  }
}

// abc.bmp ends up a valid frame whose name is no number. Its picture is loaded before the number
// check fails, so its colour stays on the surface with the message. The mask and the missing file
// fail without any message. In every case the number stays 0 and the page stays on tab 1.
TEST_F(FrameFilesTest, OpenRefusesWhatItCannotRead) {
  WriteText("abc.bmp", "");
  WriteFrame("abc.bmp", 0x00FF00);
  WriteText("005.bmp", "BM" + std::string(100, 'x'));
  WriteText("006.png", "x");
  const struct {
    const char* name;
    const char* message;
    ColorWord shown;  // the surface after the attempt
  } cases[] = {
      {"*.bmp", nullptr, 0x000000},
      {"none.bmp", nullptr, 0x000000},
      {"abc.bmp", "'abc' は整数ではありません.", 0x00FF00},
      {"005.bmp", "ビットマップイメージが不正です.", 0x000000},
      {"006.png", "拡張子 .png の画像形式は処理できません.", 0x000000},
  };
  for (const auto& c : cases) {
    // shown_ is cleared by hand each round so that each case sees only its own messages.
    shown_.clear();
    TForm1& f = Start();
    f.TabSet1.SetTabIndex(1);
    f.Edit1.SetText(c.name);
    Do(&TForm1::Button4Click);
    SCOPED_TRACE(c.name);
    if (c.message) {
      EXPECT_EQ(shown_, std::vector<std::string>{c.message});
    } else {
      EXPECT_TRUE(shown_.empty());
    }
    EXPECT_EQ(Surface().Pixel(100, 100), c.shown);
    EXPECT_EQ(f.SpinEdit1.Value(), 0);
    EXPECT_EQ(f.TabSet1.TabIndex(), 1);
  }
}

// Under "Yes", each text typed into SpinEdit1 loads the frame of that number at once, and the
// first change ends the pen line. 13 has no file, so the 012 picture stays. Under "No", typing 1
// loads nothing.
TEST_F(FrameFilesTest, NumberChangeUnderYesReadsFramesAsTyped) {
  WriteFrame("001.bmp", 0x0000FF);
  WriteFrame("012.bmp", 0x00FF00);
  TForm1& f = Start();
  f.RadioGroup5.SetItemIndex(kYes);
  ClickAt(3, 3);
  f.SpinEdit1.SetText("1");
  EXPECT_EQ(Surface().Pixel(50, 50), 0x0000FFu);
  EXPECT_EQ(f.Line.LineState, 0);
  f.SpinEdit1.SetText("12");
  EXPECT_EQ(Surface().Pixel(50, 50), 0x00FF00u);
  f.SpinEdit1.SetText("13");  // no file: nothing read, the line still ends
  EXPECT_EQ(Surface().Pixel(50, 50), 0x00FF00u);
  f.RadioGroup5.SetItemIndex(kNo);
  f.SpinEdit1.SetText("1");
  EXPECT_EQ(Surface().Pixel(50, 50), 0x00FF00u);
}

// The 33 x 17 picture makes the surface 33 wide. Button1's clear blacks out even its far corner
// (32, 16), and Save writes the picture back at 33 x 17, not at 640 x 480.
TEST_F(FrameFilesTest, APictureOfAnotherSizeIsSavedBackAtItsOwnSize) {
  WriteFrame("020.bmp", 0x0000FF, 0x123456, 33, 17);
  TForm1& f = Start();
  f.RadioGroup5.SetItemIndex(kYes);
  f.SpinEdit1.SetValue(20);
  EXPECT_EQ(Surface().Width(), 33);
  Do(&TForm1::Button1Click);  // clears the 640 x 480 box, as far as it goes
  Do(&TForm1::Button2Click);
  const Raster saved = ReadFrame("020.bmp");
  EXPECT_EQ(saved.Width(), 33);
  EXPECT_EQ(saved.Height(), 17);
  EXPECT_EQ(saved.Pixel(32, 16), 0x000000u);
}

}  // namespace
}  // namespace kestrin::testing

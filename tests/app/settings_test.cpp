// SPDX-License-Identifier: GPL-3.0-or-later
#include "form_fixture.h"

namespace kestrin::testing {
namespace {

using SettingsTest = FormTest;

// The file a first start writes when there is none: the version line "1.2", then fourteen values
// equal to the controls' initial values, each line ended by CR LF. Five bytes for the version,
// eleven one-digit lines of 3 bytes and three two-digit lines of 4 bytes make the 50 checked
// below.
constexpr const char* kFirstFile =
    "1.2\r\n5\r\n1\r\n2\r\n1\r\n0\r\n0\r\n1\r\n0\r\n1\r\n10\r\n30\r\n1\r\n10\r\n0\r\n";

// Every line gets `end` after it, the last one too, so the CR LF default gives the layout the
// program itself writes; an empty list gives an empty text.
std::string File(const std::vector<std::string>& lines, const char* end = "\r\n") {
  std::string text;
  for (const auto& l : lines) text += l + end;
  return text;
}

TEST_F(SettingsTest, FirstStartWritesTheFiftyBytes) {
  Start();
  EXPECT_EQ(ReadText("Kestrin.ini"), kFirstFile);
  EXPECT_EQ(ReadText("Kestrin.ini").size(), 50u);
  EXPECT_TRUE(shown_.empty());
}

TEST_F(SettingsTest, CloseWritesWhatTheControlsShowAndTheNextStartRestoresIt) {
  TForm1& f = Start();
  // -1 is no selection at all; it is written as "-1" and comes back as -1.
  f.RadioGroup1.SetItemIndex(-1);
  f.SpinEdit2.SetValue(3);
  f.SpinEdit5.SetText("99");  // typed beyond the range, not yet corrected
  f.RadioGroup2.SetItemIndex(1);
  f.RadioGroup3.SetItemIndex(0);
  f.RadioGroup5.SetItemIndex(0);
  f.SpinEdit6.SetValue(25);
  f.SpinEdit7.SetValue(90);
  f.SpinEdit8.SetValue(3);
  f.SpinEdit9.SetValue(40);
  f.RadioGroup7.SetItemIndex(2);
  ASSERT_TRUE(f.FormClose());
  // The written lines follow the controls in this order: RadioGroup1, SpinEdit2, a value left at
  // its initial 2, SpinEdit4's 1, SpinEdit5 as typed, RadioGroup2, RadioGroup3, RadioGroup4's 0,
  // RadioGroup5, SpinEdit6 to SpinEdit9, RadioGroup7.
  EXPECT_EQ(ReadText("Kestrin.ini"), File({"1.2", "-1", "3", "2", "1", "99", "1", "0", "0", "0",
                                           "25", "90", "3", "40", "2"}));
  TForm1& g = Start();
  EXPECT_EQ(g.RadioGroup1.ItemIndex(), -1);
  EXPECT_EQ(g.SpinEdit2.Value(), 3);
  EXPECT_EQ(g.SpinEdit5.Value(), 30);  // clamped while loading
  EXPECT_EQ(g.RadioGroup2.ItemIndex(), 1);
  EXPECT_EQ(g.SpinEdit9.Value(), 40);
  EXPECT_EQ(g.RadioGroup7.ItemIndex(), 2);
  // The stored size differs from 10, so the preview was drawn while loading.
  EXPECT_TRUE(g.Image3.canvas.HasRaster());
  // The surface is cleared to the stored background ("R-25").
  EXPECT_EQ(g.Image1.canvas.Picture().Pixel(0, 0), 0x110000u);
}

TEST_F(SettingsTest, LineEndsOfEveryKindReadAlikeAndExtraLinesAreDropped) {
  const std::vector<std::string> lines = {"1.2", "2", "4",  "7",  "8", "30", "1", "0",
                                          "0",   "0", "30", "90", "3", "50", "1"};
  // Each kind of line end is tried with a sixteenth line after the fifteen that count; that line
  // must neither be applied nor stop start-up, and the close rewrites the file in CR LF without
  // it.
  for (const char* end : {"\n", "\r", "\r\n"}) {
    std::string text = File(lines, end);
    text += "extra line";
    WriteText("Kestrin.ini", text);
    TForm1& f = Start();
    EXPECT_TRUE(shown_.empty()) << shown_.front();
    EXPECT_EQ(f.RadioGroup1.ItemIndex(), 2);
    EXPECT_EQ(f.SpinEdit9.Value(), 50);
    EXPECT_EQ(f.RadioGroup7.ItemIndex(), 1);
    ASSERT_TRUE(f.FormClose());
    EXPECT_EQ(ReadText("Kestrin.ini"), File(lines));
  }
  // No line end after the last line reads the same.
  std::string text = File(lines);
  // Drops the final CR LF, two bytes, so the last value runs to the end of the file.
  text.resize(text.size() - 2);
  WriteText("Kestrin.ini", text);
  EXPECT_EQ(Start().RadioGroup7.ItemIndex(), 1);
}

TEST_F(SettingsTest, ValuesAreClampedWhileLoading) {
  // 9 is above index 5, the highest of six items; 0 is below SpinEdit2's minimum 1; 31 is above
  // SpinEdit5's maximum 30. Each is clamped rather than reported, and -3 below comes back as -1,
  // the no-selection index.
  WriteText("Kestrin.ini", File({"1.2", "9", "0", "2", "1", "31", "0", "1", "0", "1", "10", "30",
                                 "1", "10", "0"}));
  TForm1& f = Start();
  EXPECT_EQ(f.RadioGroup1.ItemIndex(), 5);
  EXPECT_EQ(f.SpinEdit2.Value(), 1);
  EXPECT_EQ(f.SpinEdit5.Value(), 30);
  WriteText("Kestrin.ini", File({"1.2", "-3", "1", "2", "1", "0", "0", "1", "0", "1", "10", "30",
                                 "1", "10", "0"}));
  EXPECT_EQ(Start().RadioGroup1.ItemIndex(), -1);
}

TEST_F(SettingsTest, AnotherVersionTakesNothingAndWritesNothing) {
  // The first line must be exactly "1.2": empty, older, or with a blank before or after, it counts
  // as another version.
  for (const char* first : {"", "1.1", " 1.2", "1.2 "}) {
    const std::string text =
        File({first, "0", "4", "7", "8", "30", "1", "0", "1", "0", "30", "90", "3", "50", "2"});
    WriteText("Kestrin.ini", text);
    TForm1& f = Start();
    EXPECT_TRUE(shown_.empty());
    EXPECT_EQ(f.RadioGroup1.ItemIndex(), 5) << first;
    EXPECT_EQ(f.RadioGroup4.ItemIndex(), 0) << first;
    EXPECT_EQ(f.Notebook2.page_index, 0);
    // The start leaves the file byte for byte as it was.
    EXPECT_EQ(ReadText("Kestrin.ini"), text);
  }
}

TEST_F(SettingsTest, ABadLineStopsStartUpWithTheValuesBeforeItApplied) {
  const struct {
    std::string text;
    std::string message;
    int edge;  // line 1 as applied
  } cases[] = {
      {File({"1.2"}), "'' は整数ではありません.", 5},
      {File({"1.2", "2", "3", "x"}), "'x' は整数ではありません.", 2},
      {File({"1.2", "2", "3", "4 "}), "'4 ' は整数ではありません.", 2},
      {File({"1.2", "2", "3", "4.0"}), "'4.0' は整数ではありません.", 2},
  };
  for (const auto& c : cases) {
    // shown_ gathers messages over every Start in the test, so it is emptied for each case.
    shown_.clear();
    WriteText("Kestrin.ini", c.text);
    TForm1& f = Start();
    EXPECT_EQ(shown_, std::vector<std::string>{c.message});
    EXPECT_EQ(f.RadioGroup1.ItemIndex(), c.edge);
    // Start-up stopped: the tool page is still "dot" and the surface was
    // never cleared; the window still works and the next close writes.
    EXPECT_EQ(f.Notebook2.page_index, 2);
    EXPECT_FALSE(f.Image1.canvas.HasRaster());
    EXPECT_TRUE(f.FormClose());
    // The written file still begins with the version line: a failed load does not keep the next
    // close from saving.
    EXPECT_EQ(ReadText("Kestrin.ini").substr(0, 5), "1.2\r\n");
  }
}

TEST_F(SettingsTest, OnlyTheStartOfAHugeFileIsReadAndABadLineIsQuotedShort) {
  // A million-character line: the message quotes its first 40 characters.
  WriteText("Kestrin.ini", "1.2\r\n5\r\n" + std::string(1 << 20, '7') + "\r\n");
  Start();
  // The third line, a million sevens, is refused, and its quote is cut to 40 characters plus an
  // ellipsis.
  EXPECT_EQ(shown_,
            std::vector<std::string>{"'" + std::string(40, '7') + "…' は整数ではありません."});
  // A good file followed by a gigabyte (a hole, so the test stays small):
  // the lines that count are read, the rest never.
  const std::vector<std::string> lines = {"1.2", "2", "4",  "7",  "8", "30", "1", "0",
                                          "0",   "0", "30", "90", "3", "50", "1"};
  WriteText("Kestrin.ini", File(lines));
  // resize_file grows the file to 1 GiB; the added zero bytes lie after the last CR LF, past the
  // fifteen lines that count.
  fs::resize_file(dir_ / "Kestrin.ini", std::uintmax_t{1} << 30);
  shown_.clear();
  TForm1& f = Start();
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(f.SpinEdit4.Value(), 8);
  EXPECT_EQ(f.RadioGroup7.ItemIndex(), 1);
  ASSERT_TRUE(f.FormClose());
  // The close writes only the fifteen lines, so the file shrinks back from a gigabyte.
  EXPECT_EQ(ReadText("Kestrin.ini"), File(lines));
}

TEST_F(SettingsTest, BlanksBeforeANumberRead) {
  WriteText("Kestrin.ini", File({"1.2", "  3", "1", "2", "1", "0", "0", "1", "0", "1", "10", "30",
                                 "1", "10", "0"}));
  // Leading blanks are accepted, though a trailing blank fails in the bad-line cases above.
  EXPECT_EQ(Start().RadioGroup1.ItemIndex(), 3);
  EXPECT_TRUE(shown_.empty());
}

TEST_F(SettingsTest, AFolderNamedLikeTheFileCannotBeCreated) {
  // A folder at the file's path makes the first start's write fail.
  fs::create_directories(dir_ / "Kestrin.ini");
  TForm1& f = Start();
  EXPECT_EQ(shown_, std::vector<std::string>{"ファイル Kestrin.ini を作成できません."});
  EXPECT_EQ(f.Notebook2.page_index, 2);  // stopped before the rest of start-up
  EXPECT_FALSE(f.FormClose());           // the window stays open
}

TEST_F(SettingsTest, AFailedWriteAtCloseKeepsTheWindowOpenAndTheOldFileWhole) {
  TForm1& f = Start();
  f.SpinEdit2.SetValue(4);
  // fail_at_write = 1 makes the first write of this close fail; the close returns false and the
  // file on disk must keep the first start's 50 bytes, not be left cut short.
  f.write_faults.fail_at_write = 1;
  EXPECT_FALSE(f.FormClose());
  EXPECT_EQ(shown_.back(), "ストリームへの書き込みエラー.");
  EXPECT_EQ(ReadText("Kestrin.ini"), kFirstFile);
  f.write_faults = {};
  EXPECT_TRUE(f.FormClose());
  // The first ten bytes show SpinEdit2's 4 as the second value, written once the fault is gone.
  EXPECT_EQ(ReadText("Kestrin.ini").substr(0, 10), "1.2\r\n5\r\n4\r");
}

TEST_F(SettingsTest, JapaneseCaptionsApplyAtTheNextStart) {
  TForm1& f = Start();
  // Item 1 of RadioGroup4 picks Japanese captions; the close stores it and only the next start
  // reads it.
  f.RadioGroup4.SetItemIndex(1);
  EXPECT_EQ(f.Caption, "Kestrin Drawing Tool");  // nothing changes at once
  ASSERT_TRUE(f.FormClose());
  TForm1& g = Start();
  EXPECT_EQ(g.Caption, "Kestrin");
  EXPECT_EQ(g.Label8.caption, "大きさ");
  EXPECT_EQ(g.Label9.caption, "大きさ");
  EXPECT_EQ(g.RadioGroup1.items, (std::vector<std::string>{"青", "赤", "桃", "緑", "水", "黄"}));
  EXPECT_EQ(g.RadioGroup2.items, (std::vector<std::string>{"左", "右"}));
  EXPECT_EQ(g.RadioGroup6.items, (std::vector<std::string>{"ペン", "消す", "点"}));
  EXPECT_EQ(g.TabSet1.tabs, (std::vector<std::string>{"描く", "ファイル", "中割り", "設定"}));
  EXPECT_EQ(g.RadioGroup7.items, (std::vector<std::string>{"黒", "RT-200", "R-25"}));
  // RadioGroup3's items and Label1 keep their English captions under the Japanese setting.
  EXPECT_EQ(g.RadioGroup3.items, (std::vector<std::string>{"Yes", "No"}));
  EXPECT_EQ(g.Label1.caption, "File No.");
  EXPECT_EQ(g.Button4.caption, "開く");
  EXPECT_EQ(g.F1.caption, "ファイル(&F)");
  EXPECT_EQ(g.Undo1.caption, "取消(&U)");
  EXPECT_EQ(g.Redo1.caption, "やり直し(&R)");
  EXPECT_EQ(g.Animation1.caption, "アニメーション(&A)");
  EXPECT_EQ(g.Play1.caption, "再生(&P)…");
  EXPECT_EQ(g.Export1.caption, "書き出し(&E)…");
  EXPECT_EQ(g.RadioGroup1.ItemIndex(), 5);  // the selection is untouched
  // Choosing "Eng" changes nothing until the start after.
  g.RadioGroup4.SetItemIndex(0);
  EXPECT_EQ(g.Caption, "Kestrin");
  ASSERT_TRUE(g.FormClose());
  EXPECT_EQ(Start().Caption, "Kestrin Drawing Tool");
}

TEST_F(SettingsTest, AFailedLoadGivesAnEnglishRunEvenWithJapaneseStored) {
  WriteText("Kestrin.ini", File({"1.2", "5", "1", "2", "1", "0", "0", "1", "1", "1", "x"}));
  TForm1& f = Start();
  EXPECT_EQ(f.RadioGroup4.ItemIndex(), 1);
  EXPECT_EQ(f.Caption, "Kestrin Drawing Tool");
  WriteText("Kestrin.ini", File({"1.2", "5", "1", "2", "1", "0", "0", "1", "-1", "1", "10", "30",
                                 "1", "10", "0"}));
  EXPECT_EQ(Start().Caption, "Kestrin Drawing Tool");
}

}  // namespace
}  // namespace kestrin::testing

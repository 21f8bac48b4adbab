// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/captions.h"
#include "form_fixture.h"

namespace kestrin::testing {
namespace {

using WindowTest = FormTest;

// Each control is checked against its initial value, items and captions included as they stand.
TEST_F(WindowTest, StartsWithEveryControlAtItsInitialValue) {
  TForm1& f = Start();
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(f.Caption, "Kestrin Drawing Tool");
  EXPECT_EQ(f.TabSet1.tabs,
            (std::vector<std::string>{"Draw", "File", "Inbetweening", "Initalize"}));
  EXPECT_EQ(f.TabSet1.TabIndex(), 0);
  EXPECT_EQ(f.Notebook1.page_index, 0);
  EXPECT_EQ(f.Notebook2.page_index, 0);  // the tool's page, "pen"
  EXPECT_EQ(f.RadioGroup1.ItemIndex(), 5);
  EXPECT_EQ(f.RadioGroup1.items[5], "Yelow");
  EXPECT_EQ(f.RadioGroup2.items[1], "Rite");
  EXPECT_EQ(f.Button4.caption, " Open");
  EXPECT_EQ(f.Panel3.caption, "Initialize");
  EXPECT_EQ(f.RadioGroup6.ItemIndex(), 0);
  EXPECT_EQ(f.RadioGroup5.ItemIndex(), 1);
  EXPECT_EQ(f.RadioGroup3.ItemIndex(), 1);
  EXPECT_EQ(f.RadioGroup4.ItemIndex(), 0);
  EXPECT_EQ(f.RadioGroup7.ItemIndex(), 0);
  // Minimum, maximum, increment and value for each of the nine spin edits; SpinEdit5 steps by 3
  // and SpinEdit6 by 5.
  const struct {
    const SpinEdit* spin;
    int min, max, step, value;
  } spins[] = {
      {&f.SpinEdit1, 0, 999, 1, 0},   {&f.SpinEdit2, 1, 4, 1, 1},  {&f.SpinEdit3, 1, 7, 1, 2},
      {&f.SpinEdit4, 0, 8, 1, 1},     {&f.SpinEdit5, 0, 30, 3, 0}, {&f.SpinEdit6, 5, 30, 5, 10},
      {&f.SpinEdit7, 30, 90, 10, 30}, {&f.SpinEdit8, 1, 3, 1, 1},  {&f.SpinEdit9, 10, 50, 10, 10}};
  for (const auto& s : spins) {
    EXPECT_EQ(s.spin->MinValue(), s.min);
    EXPECT_EQ(s.spin->MaxValue(), s.max);
    EXPECT_EQ(s.spin->Increment(), s.step);
    EXPECT_EQ(s.spin->Value(), s.value);
  }
  // 999 fits in SpinEdit1's three characters and 30 in SpinEdit6's two.
  EXPECT_EQ(f.SpinEdit1.MaxLength(), 3);
  EXPECT_EQ(f.SpinEdit6.MaxLength(), 2);
  EXPECT_FALSE(f.Image2.visible);
  EXPECT_FALSE(f.Image3.canvas.HasRaster());  // the preview stays empty
  EXPECT_EQ(Surface().Pixel(320, 240), 0x000000u);
  EXPECT_EQ(f.Edit1.Text(), "*.bmp");
  EXPECT_EQ(f.Edit2.Text(), "*.bmp");
}

TEST_F(WindowTest, TabSwitchClearsTheOverlayAndShowsItOnlyOnInbetweening) {
  WriteFrame("001.bmp", 0x00FF00);
  TForm1& f = Start();
  // Visits every tab, goes back to 0 and ends on 2, so the overlay is shown and hidden more than
  // once; Notebook1's page follows the tab and both file edits return to "*.bmp" at each switch.
  for (int tab : {1, 2, 3, 0, 2}) {
    f.TabSet1.SetTabIndex(tab);
    EXPECT_EQ(f.Notebook1.page_index, tab);
    EXPECT_EQ(f.Image2.visible, tab == 2) << tab;
    EXPECT_EQ(f.Edit1.Text(), "*.bmp");
    EXPECT_EQ(f.Edit2.Text(), "*.bmp");
  }
  // A chosen preview is dropped at the next tab switch: the overlay is black.
  f.FileListBox2.Choose(0);
  EXPECT_EQ(f.Edit2.Text(), "001.bmp");
  EXPECT_EQ(f.Image2.canvas.Picture().Pixel(5, 5), 0x00FF00u);
  f.TabSet1.SetTabIndex(1);
  EXPECT_EQ(f.Image2.canvas.Picture().Pixel(5, 5), 0x000000u);
  EXPECT_EQ(f.Edit2.Text(), "*.bmp");
}

TEST_F(WindowTest, OpenMenuOnTheFileTabDoesNothing) {
  WriteFrame("001.bmp", 0x00FF00);
  TForm1& f = Start();
  // The first Open1Click moves to the File tab; the second, made with that tab already showing,
  // must not read the folder again.
  Do(&TForm1::Open1Click);
  EXPECT_EQ(f.TabSet1.TabIndex(), 1);
  f.FileListBox1.Choose(0);
  WriteFrame("002.bmp", 0x00FF00);
  Do(&TForm1::Open1Click);
  // Not read again: the choice stands and the new file is not listed.
  EXPECT_EQ(f.Edit1.Text(), "001.bmp");
  EXPECT_EQ(f.FileListBox1.Items().size(), 1u);
}

TEST_F(WindowTest, ExitAsksTheViewToClose) {
  TForm1& f = Start();
  int closes = 0;
  // close_window is the hook Exit goes through; counting calls shows it is asked exactly once.
  f.close_window = [&] { ++closes; };
  Do(&TForm1::eXit2Click);
  EXPECT_EQ(closes, 1);
}

}  // namespace
}  // namespace kestrin::testing

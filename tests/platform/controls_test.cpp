// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/controls.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kestrin {
namespace {

// As the tests use it, the arguments appear to be minimum, maximum, step and starting value.
// Reading the text does not clamp, so 99 and -4 come back as typed, and text that is not an
// integer reads as the minimum, 0.
TEST(SpinEdit, ReadsTextAsIntegerOrMinimumWithoutClamping) {
  SpinEdit spin(0, 30, 3, 0);
  const struct {
    const char* text;
    int value;
  } cases[] = {{"12", 12}, {"99", 99}, {"-4", -4}, {"", 0}, {"abc", 0}, {"1.5", 0}};
  for (const auto& c : cases) {
    spin.SetText(c.text);
    EXPECT_EQ(spin.Value(), c.value) << c.text;
  }
}

TEST(SpinEdit, SetterClampsUnlessMinimumEqualsMaximum) {
  SpinEdit bend(0, 30, 3, 0);
  bend.SetValue(31);
  EXPECT_EQ(bend.Text(), "30");
  bend.SetValue(-5);
  EXPECT_EQ(bend.Text(), "0");
  // When the minimum equals the maximum, SetValue does no clamping at all.
  SpinEdit holder(0, 0, 0, 0);
  holder.SetValue(-1234);
  EXPECT_EQ(holder.Value(), -1234);
  holder.SetValue(99999);
  EXPECT_EQ(holder.Value(), 99999);
}

TEST(SpinEdit, ChangeHandlerRunsOnlyWhenTheTextChanges) {
  SpinEdit size(10, 50, 10, 10);
  int changes = 0;
  size.on_change = [&] { ++changes; };
  size.SetValue(10);  // shows 10 already
  EXPECT_EQ(changes, 0);
  size.SetValue(60);  // clamped to 50: a change
  EXPECT_EQ(changes, 1);
  size.SetValue(70);  // clamped to 50 again: no change
  EXPECT_EQ(changes, 1);
  size.SetText("5");
  EXPECT_EQ(changes, 2);
  // Setting the same text again is not a change.
  size.SetText("5");
  EXPECT_EQ(changes, 2);
}

TEST(SpinEdit, StepsThroughTheClampingSetter) {
  SpinEdit bend(0, 30, 3, 0);
  bend.StepUp();
  EXPECT_EQ(bend.Value(), 3);
  bend.SetValue(29);
  bend.StepUp();
  EXPECT_EQ(bend.Value(), 30);
  bend.SetText("99");  // typed beyond the range
  // "99" reads as 99, and stepping down by 3 gives 96, which the setter clamps to 30. The next
  // step reads "x" as 0, and 0 - 3 clamps back to 0.
  bend.StepDown();
  EXPECT_EQ(bend.Value(), 30);
  bend.SetText("x");  // reads as the minimum
  bend.StepDown();
  EXPECT_EQ(bend.Value(), 0);
}

TEST(SpinEdit, FocusLossReclampsATypedValue) {
  SpinEdit dim(1, 4, 1, 1);
  int changes = 0;
  dim.on_change = [&] { ++changes; };
  dim.SetText("9");
  EXPECT_EQ(dim.Value(), 9);
  dim.FocusLost();
  EXPECT_EQ(dim.Text(), "4");
  // One change comes from typing "9" and one from FocusLost rewriting it as the clamped "4".
  EXPECT_EQ(changes, 2);
  dim.SetText("");  // empty text reads as the minimum, which is in range
  dim.FocusLost();
  // An empty text reads as 1, which is in range, so FocusLost leaves the text as it is.
  EXPECT_EQ(dim.Text(), "");
}

TEST(SpinEdit, AcceptsOnlyNumberKeys) {
  for (char32_t key : {U'0', U'9', U'+', U'-', U'.'}) EXPECT_TRUE(SpinEdit::AcceptsKey(key));
  for (char32_t key : {U'a', U' ', U',', U'x', U'\r'}) EXPECT_FALSE(SpinEdit::AcceptsKey(key));
}

TEST(RadioGroup, ClampsAndClicksOnlyOnARealChange) {
  RadioGroup edge("Edge Color", {"Blue", "Red", "Pink", "Lime", "Aqua", "Yelow"}, 2, 5);
  int clicks = 0;
  edge.on_click = [&] { ++clicks; };
  const struct {
    int set;
    int index;
    int clicks;
  } steps[] = {{5, 5, 0}, {9, 5, 0}, {2, 2, 1}, {-3, -1, 2}, {-1, -1, 2}, {0, 0, 3}};
  for (const auto& s : steps) {
    edge.SetItemIndex(s.set);
    EXPECT_EQ(edge.ItemIndex(), s.index) << s.set;
    EXPECT_EQ(clicks, s.clicks) << s.set;
  }
}

TEST(TabSet, ClickRunsOnlyWhenAnotherTabIsSelected) {
  TabSet tabs({"Draw", "File", "Inbetweening", "Initalize"});
  int clicks = 0;
  tabs.on_click = [&] { ++clicks; };
  tabs.SetTabIndex(0);
  EXPECT_EQ(clicks, 0);
  tabs.SetTabIndex(1);
  tabs.SetTabIndex(1);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(tabs.TabIndex(), 1);
}

class FileListBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory name combines the random seed and the test name so that runs and tests do not
    // share files. It is emptied before use and removed afterwards.
    dir_ = std::filesystem::temp_directory_path() /
           ("kestrin-list-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void Touch(const std::string& name) { std::ofstream(dir_ / name) << "x"; }

  std::filesystem::path dir_;
};

TEST_F(FileListBoxTest, ListsOrdinaryMatchingFilesSortedAndResetsTheEdit) {
  for (const char* name : {"010.bmp", "002.BMP", "001.bmp", ".hidden.bmp", "notes.txt",
                           "012.old.bmp", "012.bmp", "1000.bmp"}) {
    Touch(name);
  }
  std::filesystem::create_directories(dir_ / "dir.bmp");
  Edit edit("*.bmp");
  int changes = 0;
  edit.on_change = [&] { ++changes; };
  FileListBox list(dir_.string(), "*.bmp", &edit);
  list.Update();
  // The hidden file, the .txt file and the directory named dir.bmp are left out. The mask also
  // matches "002.BMP", and names come back in plain string order.
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"001.bmp", "002.BMP", "010.bmp", "012.bmp",
                                                    "012.old.bmp", "1000.bmp"}));
  EXPECT_EQ(changes, 0);  // the edit showed the mask already
  list.Choose(2);
  EXPECT_EQ(edit.Text(), "010.bmp");
  EXPECT_EQ(list.ItemIndex(), 2);
  EXPECT_EQ(changes, 1);
  // Update refills the list, puts the mask back in the edit, which counts as a change, and clears
  // the selection to -1.
  list.Update();
  EXPECT_EQ(edit.Text(), "*.bmp");
  EXPECT_EQ(list.ItemIndex(), -1);
  EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace kestrin

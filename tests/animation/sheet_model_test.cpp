// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/sheet_model.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/temp_folder.h"

namespace kestrin::animation {
namespace {

namespace fs = std::filesystem;

std::vector<FrameEntry> Entries(std::initializer_list<long long> numbers) {
  std::vector<FrameEntry> frames;
  for (const long long n : numbers) frames.push_back({n, FrameFileName(n)});
  return frames;
}

TEST(SheetRowsTest, HeldNumbersStandUnderTheDrawingTheyHold) {
  const std::vector<SheetRow> rows = SheetRows(Entries({2, 3, 6, 8}));
  // Number by number from the first drawing to the last.
  const struct {
    long long number;
    long long drawing;
    bool held;
  } expected[] = {{2, 2, false}, {3, 3, false}, {4, 3, true}, {5, 3, true},
                  {6, 6, false}, {7, 6, true},  {8, 8, false}};
  ASSERT_EQ(rows.size(), std::size(expected));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].number, expected[i].number) << i;
    EXPECT_EQ(rows[i].last, expected[i].number) << i;
    EXPECT_EQ(rows[i].drawing, expected[i].drawing) << i;
    EXPECT_EQ(rows[i].held, expected[i].held) << i;
    EXPECT_EQ(rows[i].name, FrameFileName(expected[i].drawing)) << i;
  }
  EXPECT_TRUE(SheetRows({}).empty());
}

TEST(SheetRowsTest, AGapIsOneRowWhenTheNumbersRunFar) {
  // Up to kMostSheetRows numbers each has its row; past that a gap is one.
  EXPECT_EQ(SheetRows(Entries({0, kMostSheetRows - 1})).size(),
            static_cast<std::size_t>(kMostSheetRows));
  const std::vector<SheetRow> rows = SheetRows(Entries({0, 5, 6, 20000}));
  const std::vector<SheetRow> expected = {
      {0, 0, 0, "000.bmp", false},    {1, 4, 0, "000.bmp", true},
      {5, 5, 5, "005.bmp", false},    {6, 6, 6, "006.bmp", false},
      {7, 19999, 6, "006.bmp", true}, {20000, 20000, 20000, "20000.bmp", false}};
  EXPECT_EQ(rows, expected);
}

// A folder of drawings whose bytes tell them apart ("A" at 000 ...).
class SheetModelTest : public testing::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // The tests' trash is their own, never the user's.
    setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
  }
  void Put(const std::map<std::string, std::string>& files) const {
    for (const auto& [name, text] : files) std::ofstream(dir_ / name) << text;
  }
  std::map<std::string, std::string> Folder() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (!entry.is_regular_file()) continue;
      std::ostringstream text;
      text << std::ifstream(entry.path()).rdbuf();
      files[entry.path().filename().string()] = text.str();
    }
    return files;
  }
};

TEST_F(SheetModelTest, RowAtFindsTheRowShowingANumber) {
  Put({{"002.bmp", "A"}, {"005.bmp", "B"}});
  SheetModel sheet(Dir());
  EXPECT_EQ(sheet.Rescan(), "");
  ASSERT_EQ(sheet.Rows().size(), 4U);
  const struct {
    long long number;
    int row;
  } cases[] = {{0, -1}, {1, -1}, {2, 0}, {4, 2}, {5, 3}, {99, 3}};
  for (const auto& c : cases) EXPECT_EQ(sheet.RowAt(c.number), c.row) << c.number;
}

TEST_F(SheetModelTest, ADragIsOneOperationUndoneAtOnce) {
  const std::map<std::string, std::string> start = {
      {"000.bmp", "A"}, {"001.bmp", "B"}, {"004.bmp", "C"}, {"006.bmp", "D"}};
  Put(start);
  SheetModel sheet(Dir());
  sheet.Rescan();
  // 004's drawing dropped on the row of 000: it moves past two drawings.
  const SheetOutcome moved = sheet.MoveTo(4, sheet.RowAt(0));
  EXPECT_TRUE(moved.ok);
  EXPECT_EQ(moved.select, 0);
  EXPECT_EQ(Folder(), (std::map<std::string, std::string>{
                          {"000.bmp", "C"}, {"001.bmp", "A"}, {"004.bmp", "B"}, {"006.bmp", "D"}}));
  sheet.Rescan();
  const SheetOutcome undone = sheet.Undo(moved.select);
  EXPECT_TRUE(undone.ok);
  EXPECT_EQ(undone.select, 4);
  EXPECT_EQ(Folder(), start);
  EXPECT_FALSE(sheet.CanUndo());
}

TEST_F(SheetModelTest, ADragOntoAHeldRowMovesToItsDrawing) {
  Put({{"000.bmp", "A"}, {"001.bmp", "B"}, {"004.bmp", "C"}});
  SheetModel sheet(Dir());
  sheet.Rescan();
  // Row 3 holds 001: 000's drawing moves past 001 only.
  const SheetOutcome moved = sheet.MoveTo(0, 3);
  EXPECT_TRUE(moved.ok);
  EXPECT_EQ(moved.select, 1);
  EXPECT_EQ(Folder(), (std::map<std::string, std::string>{
                          {"000.bmp", "B"}, {"001.bmp", "A"}, {"004.bmp", "C"}}));
}

TEST_F(SheetModelTest, ARefusedPlanRunsNothingAndKeepsTheUndo) {
  Put({{"000.bmp", "A"}, {"001.bmp", "B"}, {"003.bmp", "C"}});
  SheetModel sheet(Dir());
  sheet.Rescan();
  EXPECT_TRUE(sheet.Act(SheetAction::kHoldLonger, 1).ok);
  sheet.Rescan();
  const SheetOutcome refused = sheet.Act(SheetAction::kMoveEarlier, 0);
  EXPECT_FALSE(refused.ok);
  EXPECT_FALSE(refused.ran);
  EXPECT_NE(refused.failure.find("first drawing"), std::string::npos) << refused.failure;
  ASSERT_TRUE(sheet.CanUndo());
  EXPECT_TRUE(sheet.Undo(1).ok);
  EXPECT_EQ(Folder(), (std::map<std::string, std::string>{
                          {"000.bmp", "A"}, {"001.bmp", "B"}, {"003.bmp", "C"}}));
}

}  // namespace
}  // namespace kestrin::animation

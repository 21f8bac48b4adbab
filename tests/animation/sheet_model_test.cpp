// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/sheet_model.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "animation/animation_settings.h"
#include "animation/sheet_messages.h"
#include "support/temp_folder.h"

// The animation tests are linked with link() wrapped (-Wl,--wrap=link), so
// that a disk that gives no file a second name can be played: while
// `refused_link` is set, every link fails with it.
namespace {
// The errno every wrapped link fails with; 0 lets calls through to the real link.
int refused_link = 0;
}  // namespace
extern "C" int __real_link(const char* from, const char* to);
// With --wrap=link the linker sends the program's link calls here and __real_link to the C
// library's link, so a refusing disk needs no special file system.
extern "C" int __wrap_link(const char* from, const char* to) {
  if (refused_link != 0) {
    errno = refused_link;
    return -1;
  }
  return __real_link(from, to);
}

namespace kestrin::animation {
namespace {

namespace fs = std::filesystem;

// Frame entries for the given numbers, each with its standard file name, in the order given.
std::vector<FrameEntry> Entries(std::initializer_list<long long> numbers) {
  std::vector<FrameEntry> frames;
  for (const long long n : numbers) frames.push_back({n, FrameFileName(n)});
  return frames;
}

// One row per number from the first drawing to the last; a number with no drawing is a held row
// naming the drawing before it, and with no gap collapsed last equals number.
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

TEST(SheetRowsTest, RowsReachTheScenesLengthAndTheSoundsEndWithoutDrawings) {
  // A 2 s sound at 12 fps and nothing drawn: 24 rows, none with a drawing.
  const std::vector<SheetRow> sound_only = SheetRows({}, {0, 0, 24});
  ASSERT_EQ(sound_only.size(), 24U);
  for (std::size_t i = 0; i < sound_only.size(); ++i) {
    EXPECT_EQ(sound_only[i].number, static_cast<long long>(i));
    EXPECT_TRUE(sound_only[i].Empty()) << i;
  }
  // A scene of 6 frames over drawings at 002 and 003: from 000, the last
  // drawing held to 005; 010 shares 002's file.
  const std::vector<SheetRow> rows = SheetRows(Entries({2, 3, 10}), {6, 0, 0}, {{10, 2}});
  // Each row reads number, last, drawing (-1 for none), file name, held, and the number it shares
  // a file with (-1 for none); rows pass the scene's 6 because 010 is drawn, and the third
  // argument makes 010 share 002's file.
  const std::vector<SheetRow> expected = {
      {0, 0, -1, "", false, -1},        {1, 1, -1, "", false, -1},
      {2, 2, 2, "002.bmp", false, -1},  {3, 3, 3, "003.bmp", false, -1},
      {4, 4, 3, "003.bmp", true, -1},   {5, 5, 3, "003.bmp", true, -1},
      {6, 6, 3, "003.bmp", true, -1},   {7, 7, 3, "003.bmp", true, -1},
      {8, 8, 3, "003.bmp", true, -1},   {9, 9, 3, "003.bmp", true, -1},
      {10, 10, 10, "010.bmp", false, 2}};
  EXPECT_EQ(rows, expected);
  // A sound that starts later, or a line of dialogue: from 000 to its end.
  EXPECT_EQ(SheetRows(Entries({6}), {0, 4, 8}).front().number, 0);
  EXPECT_EQ(SheetRows(Entries({6}), {0, 4, 8}).back().number, 7);
  const std::vector<SheetRow> spoken = SheetRows({}, {0, 0, 0, 3, 7});
  // {0, 0, 0, 3, 7} gives eight rows, 000 to 007, none with a drawing.
  ASSERT_EQ(spoken.size(), 8U);
  EXPECT_TRUE(spoken.back().Empty());
}

TEST(SheetRowsTest, AGapIsOneRowWhenTheNumbersRunFar) {
  // Up to kMostSheetRows numbers each has its row; past that a gap is one.
  EXPECT_EQ(SheetRows(Entries({0, kMostSheetRows - 1})).size(),
            static_cast<std::size_t>(kMostSheetRows));
  // 0 to 20000 spans far more than kMostSheetRows numbers, so every gap, even the short one from 1
  // to 4, becomes one held row whose number and last mark its ends.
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
  // Read from the settings file on each call, so it shows what the model last saved.
  long long SceneLength() const { return LoadAnimationSettings(Dir()).settings.scene_length; }
  // The frames and their contents (the settings file is read by SceneLength).
  std::map<std::string, std::string> Folder() const {
    // Regular files only, so the data folder and any folder made to block a frame's name are left
    // out.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (!entry.is_regular_file() || entry.path().filename() == kAnimationSettingsName) continue;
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
  // Rows cover 002 to 005 at indices 0 to 3: numbers before the first drawing have no row (-1), a
  // held number has its own row, and numbers past the last drawing fall on the last row.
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
  // The undo reports 4 to select, where the moved drawing started, and takes the whole drag back
  // in one step.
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
  // This puts one step on the history for the refusal below to leave in place.
  EXPECT_TRUE(sheet.Act(SheetAction::kHoldLonger, 1).ok);
  sheet.Rescan();
  const SheetOutcome refused = sheet.Act(SheetAction::kMoveEarlier, 0);
  EXPECT_FALSE(refused.ok);
  EXPECT_FALSE(refused.ran);
  EXPECT_NE(refused.failure.find("first drawing"), std::string::npos) << refused.failure;
  ASSERT_TRUE(sheet.CanUndo());
  // Undoing the hold restores the folder as put: the refused move neither ran nor took the hold's
  // place.
  EXPECT_TRUE(sheet.Undo(1).ok);
  EXPECT_EQ(Folder(), (std::map<std::string, std::string>{
                          {"000.bmp", "A"}, {"001.bmp", "B"}, {"003.bmp", "C"}}));
}

}  // namespace
}  // namespace kestrin::animation

namespace kestrin::animation {
namespace {

TEST_F(SheetModelTest, HoldingTheLastDrawingLengthensTheSceneAndUndoTakesItBack) {
  Put({{"000.bmp", "A"}, {"002.bmp", "B"}});
  SheetModel sheet(Dir());
  sheet.Rescan();
  // Once the last drawing held nothing longer; now it holds 002 and 003.
  EXPECT_TRUE(sheet.Act(SheetAction::kHoldLonger, 2).ok);
  EXPECT_EQ(SceneLength(), 4);
  EXPECT_TRUE(sheet.Act(SheetAction::kHoldLonger, 2).ok);
  EXPECT_EQ(SceneLength(), 5);
  sheet.Rescan();
  ASSERT_EQ(sheet.Rows().size(), 5U);
  EXPECT_EQ(sheet.Rows().back().drawing, 2);
  EXPECT_TRUE(sheet.Rows().back().held);
  EXPECT_TRUE(sheet.Act(SheetAction::kHoldShorter, 2).ok);
  EXPECT_EQ(SceneLength(), 4);
  EXPECT_TRUE(sheet.Act(SheetAction::kHoldShorter, 2).ok);
  EXPECT_EQ(SceneLength(), 3);
  // With the length at 3, 002 is shown at frame 2 alone, so shortening it further is refused and
  // nothing runs.
  const SheetOutcome one_frame = sheet.Act(SheetAction::kHoldShorter, 2);
  EXPECT_FALSE(one_frame.ran);
  EXPECT_EQ(one_frame.failure, "002.bmp is held for one frame only.");
  // The files never moved; each length comes back, last first.
  EXPECT_EQ(Folder(), (std::map<std::string, std::string>{{"000.bmp", "A"}, {"002.bmp", "B"}}));
  // Four steps were kept, two holds and two shortenings, each undone to the length it replaced;
  // the last gives back 0, what the settings held before the first hold.
  for (const long long length : {4, 5, 4, 0}) {
    ASSERT_TRUE(sheet.CanUndo());
    EXPECT_TRUE(sheet.Undo(2).ok);
    EXPECT_EQ(SceneLength(), length);
  }
  EXPECT_FALSE(sheet.CanUndo());
  // The length set on the sheet and read back.
  EXPECT_TRUE(sheet.SetSceneLength(24).ok);
  sheet.Rescan();
  EXPECT_EQ(sheet.SceneLength(), 24);
  // Rows reach the set length without drawings there: 24 of them, the last numbered 23.
  EXPECT_EQ(sheet.Rows().size(), 24U);
  EXPECT_EQ(sheet.SceneLast(), 23);
}

// A failure the journal takes back leaves the folder as it was, so what the
// history undoes is still there: it stays.
TEST_F(SheetModelTest, AFailureTakenBackKeepsTheHistory) {
  Put({{"000.bmp", "A"}, {"001.bmp", "B"}, {"004.bmp", "C"}, {"006.bmp", "D"}});
  SheetModel sheet(Dir());
  sheet.Rescan();
  // Swaps the contents of 000 and 001 and puts a step on the history.
  ASSERT_TRUE(sheet.Act(SheetAction::kMoveLater, 0).ok);
  // Something that is no frame holds 007's name: the shift stops there.
  fs::create_directory(dir_ / "007.bmp");
  sheet.Rescan();
  // Holding 001 longer moves 004 to 005 and 006 to 007; the folder at 007 stops the rename of 006,
  // and the journal takes back what had run.
  const SheetOutcome failed = sheet.Act(SheetAction::kHoldLonger, 1);
  EXPECT_FALSE(failed.ok);
  EXPECT_TRUE(failed.ran);
  ASSERT_FALSE(failed.said.empty());
  EXPECT_STREQ(failed.said[0].text, "The operation could not change %1; nothing was changed.");
  EXPECT_EQ(failed.said[0].values, std::vector<std::string>{"006.bmp"});
  // The folder shows the swap and nothing of the failed hold.
  EXPECT_EQ(Folder(), (std::map<std::string, std::string>{
                          {"000.bmp", "B"}, {"001.bmp", "A"}, {"004.bmp", "C"}, {"006.bmp", "D"}}));
  ASSERT_TRUE(sheet.CanUndo());
  EXPECT_TRUE(sheet.Undo(1).ok);
  EXPECT_EQ(Folder(), (std::map<std::string, std::string>{
                          {"000.bmp", "A"}, {"001.bmp", "B"}, {"004.bmp", "C"}, {"006.bmp", "D"}}));
}

TEST_F(SheetModelTest, AnUndoThatFailsIsKeptToBeTriedAgain) {
  Put({{"000.bmp", "A"}, {"001.bmp", "B"}, {"004.bmp", "C"}, {"006.bmp", "D"}});
  SheetModel sheet(Dir());
  sheet.Rescan();
  ASSERT_TRUE(sheet.Act(SheetAction::kHoldLonger, 1).ok);  // 005, 007
  // After the hold the drawings are at 005 and 007, so undoing it must rename 007 back to 006,
  // which the folder made here blocks.
  fs::create_directory(dir_ / "006.bmp");
  sheet.Rescan();
  const SheetOutcome failed = sheet.Undo(1);
  EXPECT_FALSE(failed.ok);
  // The failed undo stays on the history, and once the name is free the same undo succeeds.
  EXPECT_TRUE(failed.undo_kept);
  EXPECT_TRUE(sheet.CanUndo());
  fs::remove(dir_ / "006.bmp");
  EXPECT_TRUE(sheet.Undo(1).ok);
  EXPECT_EQ(Folder(), (std::map<std::string, std::string>{
                          {"000.bmp", "A"}, {"001.bmp", "B"}, {"004.bmp", "C"}, {"006.bmp", "D"}}));
}

TEST_F(SheetModelTest, RefusalsAreMessagesWithTheirNames) {
  Put({{"000.bmp", "A"}, {"001.bmp", "B"}});
  const std::string highest = FrameFileName(kHighestFrameNumber);
  SheetModel sheet(Dir());
  sheet.Rescan();
  // Cases run in order on one folder, so the earlier ones see only 000 and 001; the last writes
  // the highest-numbered frame itself before acting, as no number above it is left.
  const struct {
    std::function<SheetOutcome()> act;
    const char* text;
    const char* value;
  } cases[] = {
      {[&] { return sheet.Act(SheetAction::kMoveEarlier, 0); }, "%1 is the first drawing.",
       "000.bmp"},
      {[&] { return sheet.Act(SheetAction::kMoveLater, 1); }, "%1 is the last drawing.", "001.bmp"},
      {[&] { return sheet.Act(SheetAction::kDelete, 5); }, "There is no drawing at %1.", "005.bmp"},
      {[&] { return sheet.Expose(0, 1); }, "%1 is a drawing of its own.", "001.bmp"},
      {[&] { return sheet.MakeIndependent(1); }, "%1 shares its drawing with no other frame.",
       "001.bmp"},
      {[&] {
         Put({{highest, "Z"}});
         sheet.Rescan();
         return sheet.Act(SheetAction::kHoldLonger, kHighestFrameNumber);
       },
       "No frame numbers are left above %1.", highest.c_str()},
  };
  // Each refusal runs nothing and gives exactly one message, its format text with one value, and
  // the failure text is that message put into English.
  for (const auto& c : cases) {
    const SheetOutcome outcome = c.act();
    EXPECT_FALSE(outcome.ran) << c.text;
    ASSERT_EQ(outcome.said.size(), 1U) << c.text;
    EXPECT_STREQ(outcome.said[0].text, c.text);
    EXPECT_EQ(outcome.said[0].values, std::vector<std::string>{c.value});
    EXPECT_EQ(outcome.failure, outcome.said[0].InEnglish());
  }
}

TEST_F(SheetModelTest, ADrawingExposedAtOtherFramesDeletedOnceAndBroughtBack) {
  Put({{"000.bmp", "A"}, {"002.bmp", "B"}, {"005.bmp", "C"}});
  SheetModel sheet(Dir());
  sheet.Rescan();
  // Each exposure is another name for 002's file, so after two of them its link count is 3;
  // shared_with marks the exposures, not the original.
  ASSERT_TRUE(sheet.Expose(2, 10).ok);
  ASSERT_TRUE(sheet.Expose(2, 14).ok);
  sheet.Rescan();
  EXPECT_EQ(sheet.Rows()[static_cast<std::size_t>(sheet.RowAt(10))].shared_with, 2);
  EXPECT_EQ(sheet.Rows()[static_cast<std::size_t>(sheet.RowAt(14))].shared_with, 2);
  EXPECT_EQ(sheet.Rows()[static_cast<std::size_t>(sheet.RowAt(2))].shared_with, -1);
  EXPECT_EQ(fs::hard_link_count(dir_ / "002.bmp"), 3U);
  // Delete takes that exposure alone (to the trash, which keeps its name).
  ASSERT_TRUE(sheet.Act(SheetAction::kDelete, 14).ok);
  EXPECT_EQ(Folder(), (std::map<std::string, std::string>{
                          {"000.bmp", "A"}, {"002.bmp", "B"}, {"005.bmp", "C"}, {"010.bmp", "B"}}));
  EXPECT_TRUE(fs::equivalent(dir_ / "002.bmp", dir_ / "010.bmp"));
  // Undo brings 014 back as the same file, not a copy, so the link count is 3 again.
  ASSERT_TRUE(sheet.Undo(14).ok);
  EXPECT_TRUE(fs::equivalent(dir_ / "002.bmp", dir_ / "014.bmp"));
  EXPECT_EQ(fs::hard_link_count(dir_ / "002.bmp"), 3U);
  // 002 itself made independent: 010 and 014 keep sharing their file.
  ASSERT_TRUE(sheet.MakeIndependent(2).ok);
  EXPECT_EQ(fs::hard_link_count(dir_ / "002.bmp"), 1U);
  EXPECT_EQ(fs::hard_link_count(dir_ / "010.bmp"), 2U);
  EXPECT_EQ(Folder().at("002.bmp"), "B");
  ASSERT_TRUE(sheet.Undo(2).ok);
  EXPECT_EQ(fs::hard_link_count(dir_ / "002.bmp"), 3U);
  // Every exposure undone, last first.
  ASSERT_TRUE(sheet.Undo(2).ok);
  ASSERT_TRUE(sheet.Undo(2).ok);
  EXPECT_EQ(Folder(), (std::map<std::string, std::string>{
                          {"000.bmp", "A"}, {"002.bmp", "B"}, {"005.bmp", "C"}}));
}

TEST_F(SheetModelTest, ALinkTheDiskRefusesOffersACopy) {
  // For EPERM, EXDEV, EMLINK and EOPNOTSUPP the test expects a copy offered, and for EACCES and
  // ENOSPC none.
  const struct {
    int error;
    bool offered;
  } cases[] = {{EPERM, true},      {EXDEV, true},   {EMLINK, true},
               {EOPNOTSUPP, true}, {EACCES, false}, {ENOSPC, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // Each error starts from a fresh folder, so no case sees another's files or history.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Put({{"000.bmp", "A"}, {"002.bmp", "B"}});
    SheetModel sheet(Dir());
    sheet.Rescan();
    // Duplicating 000 puts its copy at 001 and moves 002's drawing on to 003.
    ASSERT_TRUE(sheet.Act(SheetAction::kDuplicate, 0).ok);  // 001, 003
    refused_link = c.error;
    const SheetOutcome refused = sheet.Expose(3, 7);
    refused_link = 0;
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.copy_offered, c.offered);
    EXPECT_FALSE(fs::exists(dir_ / "007.bmp"));
    // The history still undoes the duplicate.
    EXPECT_TRUE(sheet.CanUndo());
    if (!c.offered) continue;
    ASSERT_EQ(refused.said.size(), 1U);
    // The message names the file that could not be linked and the error number as text.
    EXPECT_EQ(refused.said[0].values,
              (std::vector<std::string>{"003.bmp", std::to_string(c.error)}));
    // CopyInstead makes 007 a separate file with 003's bytes, link count 1, and puts it on the
    // history above the duplicate.
    ASSERT_TRUE(sheet.CopyInstead().ok);
    EXPECT_EQ(Folder().at("007.bmp"), "B");
    EXPECT_EQ(fs::hard_link_count(dir_ / "007.bmp"), 1U);
    // The copy is undone first, then the duplicate.
    ASSERT_TRUE(sheet.Undo(7).ok);
    EXPECT_FALSE(fs::exists(dir_ / "007.bmp"));
    ASSERT_TRUE(sheet.Undo(0).ok);
    EXPECT_EQ(Folder(), (std::map<std::string, std::string>{{"000.bmp", "A"}, {"002.bmp", "B"}}));
  }
}

TEST_F(SheetModelTest, DialogueTypedAtFramesIsKeptAndTheRowsReachIt) {
  SheetModel sheet(Dir());
  sheet.Rescan();
  EXPECT_TRUE(sheet.Rows().empty());
  const char* sounds[] = {"M", "m", "aa", "aa", "oh"};
  for (long long frame = 3; frame <= 7; ++frame) {
    EXPECT_TRUE(sheet.SetDialogue(frame, sounds[frame - 3]).ok);
  }
  EXPECT_EQ(sheet.Rows().size(), 8U);
  // A second model on the same folder reads the lines back from the dialogue file but has no
  // history of the first model's steps.
  SheetModel again(Dir());
  again.Rescan();
  EXPECT_EQ(again.Lines().lines.at(5), "aa");
  EXPECT_EQ(again.Lines().lines.size(), 5U);
  EXPECT_EQ(again.Rows().size(), 8U);
  EXPECT_FALSE(again.CanUndo());
}

TEST_F(SheetModelTest, RenamesThatRanElsewhereAreUndoneAsOne) {
  Put({{"010.bmp", "A"}, {"011.bmp", "B"}, {"012.bmp", "C"}});
  SheetModel sheet(Dir());
  sheet.Rescan();
  // done collects the steps RunInbetweening runs outside the model, which spread 011 and 012 out
  // to 012 and 014.
  std::vector<SheetStep> done;
  RunInbetweening(Dir(), {"010.bmp", "011.bmp", "012.bmp"}, 10, 12, done);
  EXPECT_EQ(Folder(), (std::map<std::string, std::string>{
                          {"010.bmp", "A"}, {"012.bmp", "B"}, {"014.bmp", "C"}}));
  // Remember puts those steps on the history as one entry, so one undo takes back both renames and
  // leaves nothing to undo.
  sheet.Remember(done);
  sheet.Rescan();
  ASSERT_TRUE(sheet.Undo(12).ok);
  EXPECT_EQ(Folder(), (std::map<std::string, std::string>{
                          {"010.bmp", "A"}, {"011.bmp", "B"}, {"012.bmp", "C"}}));
  EXPECT_FALSE(sheet.CanUndo());
}

}  // namespace
}  // namespace kestrin::animation

// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/sheet.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "frames/frames.h"
#include "support/sheet_folder.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

using SheetTest = testing::SheetFolderTest;

using Files = std::map<std::string, std::string>;
// These are not frames, and every expected folder includes them, so each case also checks that the
// actions leave them alone.
const Files kOthers = {{"003.old.bmp", "x"}, {"notes.txt", "y"}};

// Takes the frames by value, so each expected folder gets its own copy with kOthers added.
Files With(Files frames) {
  frames.insert(kOthers.begin(), kOthers.end());
  return frames;
}

// One action at one frame number, and the whole folder expected after it.
struct ActionCase {
  const char* what;
  SheetAction action;
  long long number;
  Files after;
};

// Take "hold 002 longer" on 000 A, 002 B, 003 C, 005 D: each drawing after 002 moves one number
// later (C to 004, D to 006), so B now covers 002 and 003. "Delete" renumbers nothing, and the two
// "move" cases swap contents with the neighbouring drawing.
const ActionCase kActions[] = {
    {"hold 002 longer", SheetAction::kHoldLonger, 2,
     With({{"000.bmp", "A"}, {"002.bmp", "B"}, {"004.bmp", "C"}, {"006.bmp", "D"}})},
    {"hold 000 shorter", SheetAction::kHoldShorter, 0,
     With({{"000.bmp", "A"}, {"001.bmp", "B"}, {"002.bmp", "C"}, {"004.bmp", "D"}})},
    {"hold 003 shorter", SheetAction::kHoldShorter, 3,
     With({{"000.bmp", "A"}, {"002.bmp", "B"}, {"003.bmp", "C"}, {"004.bmp", "D"}})},
    {"duplicate 002", SheetAction::kDuplicate, 2,
     With({{"000.bmp", "A"},
           {"002.bmp", "B"},
           {"003.bmp", "B"},
           {"004.bmp", "C"},
           {"006.bmp", "D"}})},
    {"duplicate the last", SheetAction::kDuplicate, 5,
     With({{"000.bmp", "A"},
           {"002.bmp", "B"},
           {"003.bmp", "C"},
           {"005.bmp", "D"},
           {"006.bmp", "D"}})},
    {"delete 003", SheetAction::kDelete, 3,
     With({{"000.bmp", "A"}, {"002.bmp", "B"}, {"005.bmp", "D"}})},
    {"move 003 earlier", SheetAction::kMoveEarlier, 3,
     With({{"000.bmp", "A"}, {"002.bmp", "C"}, {"003.bmp", "B"}, {"005.bmp", "D"}})},
    {"move 000 later", SheetAction::kMoveLater, 0,
     With({{"000.bmp", "B"}, {"002.bmp", "A"}, {"003.bmp", "C"}, {"005.bmp", "D"}})},
};

// Each case runs its action, then runs UndoSteps of the steps it did, which must bring the folder
// back to 000 A, 002 B, 003 C, 005 D with the other two files.
TEST_F(SheetTest, EachActionAndItsUndo) {
  for (const ActionCase& c : kActions) {
    SCOPED_TRACE(c.what);
    const std::vector<SheetStep> done = Do(c.action, c.number);
    EXPECT_EQ(Folder(), c.after);
    RunSheetSteps(Frames(), UndoSteps(done));
    EXPECT_EQ(Folder(),
              With({{"000.bmp", "A"}, {"002.bmp", "B"}, {"003.bmp", "C"}, {"005.bmp", "D"}}));
  }
}

// 001 holds no drawing of its own. 002 and 005 already cover a single frame each: 003 follows 002,
// and 005 is the last.
TEST_F(SheetTest, ActionsThatDoNotApplySayWhy) {
  const struct {
    SheetAction action;
    long long number;
    const char* message;
  } cases[] = {
      {SheetAction::kHoldLonger, 1, "there is no drawing at 001.bmp"},
      {SheetAction::kHoldShorter, 2, "002.bmp is held for one frame only"},
      {SheetAction::kHoldShorter, 5, "005.bmp is held for one frame only"},
      {SheetAction::kMoveEarlier, 0, "000.bmp is the first drawing"},
      {SheetAction::kMoveLater, 5, "005.bmp is the last drawing"},
  };
  for (const auto& c : cases) {
    try {
      // Only the planning is tried; a case that plans without throwing is reported with its
      // expected message.
      PlanSheetAction(ListFrames(Frames()), c.action, c.number);
      ADD_FAILURE() << c.message;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // Holding the second-to-last number longer would push the drawing at kHighestFrameNumber past
  // the highest allowed number, so the plan must throw.
  const std::vector<FrameEntry> top = {{kHighestFrameNumber - 1, "999999998.bmp"},
                                       {kHighestFrameNumber, "999999999.bmp"}};
  EXPECT_THROW(PlanSheetAction(top, SheetAction::kHoldLonger, kHighestFrameNumber - 1), Error);
}

TEST_F(SheetTest, ARenameNeverReplacesAFile) {
  // Another program saves 006.bmp between the listing and the operation.
  const auto steps = PlanSheetAction(ListFrames(Frames()), SheetAction::kHoldLonger, 2);
  // The plan renames 005 to 006, so a file already at 006 must stop the run rather than be
  // overwritten.
  Put("006.bmp", "E");
  EXPECT_THROW(RunSheetSteps(Frames(), steps), Error);
  // After the failure both drawings keep their contents and no journal is left behind.
  const Files folder = Folder();
  EXPECT_EQ(folder.at("006.bmp"), "E");
  EXPECT_EQ(folder.at("005.bmp"), "D");
  EXPECT_FALSE(folder.count(kSheetJournalName));
}

// A kill between any two steps loses no drawing, and the next start
// finishes the operation from the journal, saying so once.
TEST_F(SheetTest, AKillAtAnyStepIsFinishedAtTheNextStart) {
  for (const ActionCase& c : kActions) {
    // The number of planned steps sets how many kill points there are: count + 1 of them.
    const std::size_t count = PlanSheetAction(ListFrames(Frames()), c.action, c.number).size();
    // Killed before each step, and after the last before the journal goes.
    for (std::size_t kill_at = 0; kill_at <= count; ++kill_at) {
      SCOPED_TRACE(std::string(c.what) + ", killed before step " + std::to_string(kill_at));
      // The child runs the operation and dies at the kill point through _exit, which skips
      // destructors and flushing. The parent then sees the folder exactly as the kill left it.
      const pid_t child = fork();
      if (child == 0) {
        Do(c.action, c.number, [kill_at](std::size_t step) {
          if (step == kill_at) _exit(9);
        });
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      // Exit code 9, not 0, shows the child really died at its kill point.
      ASSERT_EQ(WEXITSTATUS(status), 9);
      EXPECT_TRUE(Folder().count(kSheetJournalName));
      // The first recovery finishes the operation and reports it. The second call returns nothing,
      // so the report is given only once.
      const std::optional<SheetRecovery> said = RecoverSheetJournal(Frames());
      ASSERT_TRUE(said.has_value());
      EXPECT_NE(said->line.find("was finished"), std::string::npos) << said->line;
      EXPECT_EQ(Folder(), c.after);
      EXPECT_FALSE(RecoverSheetJournal(Frames()).has_value());
      // Back to the start for the next kill point.
      fs::remove_all(dir_ / "frames");
      fs::create_directories(dir_ / "frames");
      for (const auto& [name, text] : kStart) Put(name, text);
    }
  }
}

TEST_F(SheetTest, AJournalCutShortWhileWrittenMeansNothingRan) {
  // The last line is cut off part-way, so the journal counts as never fully written. Recovery
  // reports nothing and touches no file.
  Put(kSheetJournalName,
      "kestrin sheet journal 1\nrename 005.bmp 006.bmp - - " + Inode("005.bmp") + "\nren");
  EXPECT_FALSE(RecoverSheetJournal(Frames()).has_value());
  EXPECT_EQ(Folder(), kStart);
}

TEST_F(SheetTest, ASecondOperationWaitsForTheFirst) {
  // A journal holding only its header still marks an operation as under way.
  Put(kSheetJournalName, "kestrin sheet journal 1\n");  // another Kestrin's, under way
  EXPECT_THROW(Do(SheetAction::kHoldLonger, 0), Error);
  EXPECT_EQ(Folder().at("005.bmp"), "D");
}

TEST_F(SheetTest, ADamagedJournalIsReportedOnceAndKept) {
  // The rename line has only one name. Recovery cannot finish it, keeps the journal as .failed so
  // it is not reported again, and leaves 002 as it was.
  Put(kSheetJournalName, "kestrin sheet journal 1\nrename 002.bmp\nend\n");
  const std::optional<SheetRecovery> said = RecoverSheetJournal(Frames());
  ASSERT_TRUE(said.has_value());
  EXPECT_NE(said->line.find("could not be finished"), std::string::npos) << said->line;
  EXPECT_FALSE(RecoverSheetJournal(Frames()).has_value());
  EXPECT_TRUE(Folder().count(std::string(kSheetJournalName) + ".failed"));
  EXPECT_EQ(Folder().at("002.bmp"), "B");
}

// A deleted drawing is in the trash as a file manager expects it: the file
// in files/, its description in info/ with where it came from and when.
TEST_F(SheetTest, ADeletedDrawingIsInTheDesktopTrash) {
  // In the trashinfo Path the space becomes %20 and the percent sign becomes %25.
  Put("00 5%.bmp", "odd");  // not a frame; shows the escaping
  const TrashEntry odd = MoveToTrash((dir_ / "frames" / "00 5%.bmp").string());
  const std::vector<SheetStep> done = Do(SheetAction::kDelete, 5);
  // A second deletion under the same name must not replace the first file in the trash, so it is
  // stored as 005.2.bmp.
  Put("005.bmp", "D2");  // a new drawing of that number, deleted too
  Do(SheetAction::kDelete, 5);
  const fs::path trash = dir_ / "data" / "Trash";
  EXPECT_EQ(done.at(0).trashed.file, (trash / "files" / "005.bmp").string());
  EXPECT_TRUE(fs::exists(trash / "files" / "005.2.bmp"));
  std::ifstream info(trash / "info" / "005.bmp.trashinfo");
  std::stringstream text;
  text << info.rdbuf();
  const std::string folder = fs::canonical(dir_ / "frames").string();
  // The info file holds a [Trash Info] header, the canonical original path, and a DeletionDate in
  // YYYY-MM-DDTHH:MM:SS form.
  EXPECT_TRUE(std::regex_match(
      text.str(),
      std::regex("\\[Trash Info\\]\nPath=" + folder +
                 "/005\\.bmp\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n")))
      << text.str();
  std::ifstream odd_info(odd.info);
  std::stringstream odd_text;
  odd_text << odd_info.rdbuf();
  EXPECT_NE(odd_text.str().find("/00%205%25.bmp\n"), std::string::npos) << odd_text.str();
  // Undo brings the drawing back and its description goes.
  Put("006.bmp", "E");
  RunSheetSteps(Frames(), UndoSteps(done));
  EXPECT_EQ(Folder().at("005.bmp"), "D");
  EXPECT_FALSE(fs::exists(trash / "info" / "005.bmp.trashinfo"));
}

}  // namespace
}  // namespace kestrin

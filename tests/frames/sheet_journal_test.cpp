// SPDX-License-Identifier: GPL-3.0-or-later
// The sheet's journal against folders from someone else, failures part-way
// and kills at the awkward moments: whatever the journal says, nothing
// outside its folder and the user's trash is touched, and the folder ends
// as it was before or after the operation.
#include "frames/sheet_journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <regex>

#include "frames/frames.h"
#include "platform/files.h"
#include "platform/safe_output.h"
#include "support/sheet_folder.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;
using Kind = SheetRecovery::Kind;

// Every file below a folder with its bytes (links as where they lead).
Files Tree(const fs::path& root) {
  Files files;
  if (!fs::exists(root)) return files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = fs::relative(it->path(), root).string();
    if (it->is_symlink()) {
      files[name] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      files[name] = "<folder>";
    } else {
      std::ifstream in(it->path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      files[name] = text.str();
    }
  }
  return files;
}

class JournalTest : public testing::SheetFolderTest {
 protected:
  void SetUp() override {
    SheetFolderTest::SetUp();
    fs::create_directories(dir_ / "outside");
    fs::create_directories(dir_ / "home");
    std::ofstream(dir_ / "outside" / "secret") << "s3cret";
    std::ofstream(dir_ / "outside" / "thesis.odt") << "four years";
    // A drawing already in the user's trash, which a journal may name.
    fs::create_directories(Trash() / "files");
    fs::create_directories(Trash() / "info");
    std::ofstream(Trash() / "files" / "002.bmp") << "old";
    std::ofstream(Trash() / "info" / "002.bmp.trashinfo") << "[Trash Info]\nPath=/x/002.bmp\n";
  }
  fs::path Trash() const { return dir_ / "data" / "Trash"; }
  // Everything but the frames folder.
  Files Outside() const {
    Files all = Tree(dir_);
    for (auto it = all.begin(); it != all.end();) {
      it = it->first.rfind("frames", 0) == 0 ? all.erase(it) : std::next(it);
    }
    return all;
  }
  // A journal's text with {dir}, {trash} and {ino:NAME} (a frames
  // folder file's inode) filled in.
  std::string Fill(std::string text) const {
    const auto replace = [&text](const std::string& from, const std::string& to) {
      for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    };
    replace("{dir}", dir_.string());
    replace("{trash}", Trash().string());
    for (std::smatch m; std::regex_search(text, m, std::regex("\\{ino:([^}]*)\\}"));) {
      text.replace(static_cast<std::size_t>(m.position()), static_cast<std::size_t>(m.length()),
                   Inode(m[1]));
    }
    return text;
  }
  void PutJournal(const std::string& steps) const {
    Put(kSheetJournalName, Fill("kestrin sheet journal 2\n" + steps));
  }
};

// Journals as someone could leave them in a shared folder or an archive.
// None runs: each is set aside, and nothing outside the frames folder, nor
// any drawing in it, changes.
TEST_F(JournalTest, AJournalThatReachesOutsideItsFolderIsNotRun) {
  const struct {
    const char* what;
    const char* steps;
    SheetProblem::What why;
  } cases[] = {
      {"a restore that plants a file outside",
       "restore - ../../home/.bash_aliases {trash}/files/002.bmp {trash}/info/002.bmp.trashinfo "
       "1\nend\n",
       SheetProblem::What::kForeign},
      {"a restore whose description is someone's thesis",
       "restore - 007.bmp {trash}/files/002.bmp {dir}/outside/thesis.odt 1\nend\n",
       SheetProblem::What::kForeign},
      {"a restore from a trash the journal made up",
       "restore - 007.bmp {dir}/frames/.Trash-0/files/002.bmp "
       "{dir}/frames/.Trash-0/info/002.bmp.trashinfo 1\nend\n",
       SheetProblem::What::kForeign},
      {"a restore of a trashed file not named as a frame",
       "restore - 007.bmp {trash}/files/secret {trash}/info/secret.trashinfo 1\nend\n",
       SheetProblem::What::kForeign},
      {"a copy of a file outside", "copy {dir}/outside/secret 950.bmp - - 1\nend\n",
       SheetProblem::What::kForeign},
      {"a copy up and out", "copy ../outside/secret 950.bmp - - 1\nend\n",
       SheetProblem::What::kForeign},
      {"a copy of a file that is no frame", "copy notes.txt 950.bmp - - {ino:notes.txt}\nend\n",
       SheetProblem::What::kForeign},
      {"a trash of a file outside", "trash ../outside/thesis.odt - - - 1\nend\n",
       SheetProblem::What::kForeign},
      {"a rename from outside", "rename ../outside/secret 006.bmp - - 1\nend\n",
       SheetProblem::What::kForeign},
      {"a rename to outside", "rename 005.bmp ../../home/.bash_aliases - - {ino:005.bmp}\nend\n",
       SheetProblem::What::kForeign},
      {"a rename of a file it did not record", "rename 005.bmp 006.bmp - - 0\nend\n",
       SheetProblem::What::kForeign},
      {"a trash step that says where it goes",
       "trash 005.bmp - {dir}/outside/x {dir}/outside/x.trashinfo {ino:005.bmp}\nend\n",
       SheetProblem::What::kForeign},
      {"a placed line outside the trash",
       "trash 005.bmp - - - {ino:005.bmp}\nend\nplaced 0 {dir}/outside/thesis.odt "
       "{dir}/outside/secret\n",
       SheetProblem::What::kForeign},
      {"an exposure of a file outside", "link ../outside/secret 950.bmp - - 1\nend\n",
       SheetProblem::What::kForeign},
      {"an exposure outside", "link 005.bmp ../home/x.bmp - - {ino:005.bmp}\nend\n",
       SheetProblem::What::kForeign},
      {"a drawing's last name let go", "unlink 005.bmp 003.bmp - - {ino:005.bmp}\nend\n",
       SheetProblem::What::kFolderChanged},
      {"a rename of another file than the one recorded",
       "rename 005.bmp 006.bmp - - {ino:003.bmp}\nend\n", SheetProblem::What::kFolderChanged},
  };
  const Files outside = Outside();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PutJournal(c.steps);
    const std::string journal = Folder().at(kSheetJournalName);
    const std::optional<SheetRecovery> said = RecoverSheetJournal(Frames());
    ASSERT_TRUE(said.has_value());
    EXPECT_EQ(said->kind, Kind::kSetAside) << said->line;
    EXPECT_EQ(said->problem.what, c.why) << said->line;
    EXPECT_EQ(said->kept_as, std::string(kSheetJournalName) + ".failed");
    EXPECT_NE(said->line.find("kept as .kestrin-sheet-journal.failed"), std::string::npos);
    Files expected = kStart;
    expected[said->kept_as] = journal;
    EXPECT_EQ(Folder(), expected);
    EXPECT_EQ(Outside(), outside);
    fs::remove(dir_ / "frames" / said->kept_as);
  }
}

// A journal can name a frame that is a link to a file outside, with the
// link's own inode: the copy never reads through it.
TEST_F(JournalTest, ACopyNeverReadsThroughALink) {
  fs::create_symlink(dir_ / "outside" / "secret", dir_ / "frames" / "950.bmp");
  PutJournal("copy 950.bmp 951.bmp - - {ino:950.bmp}\nend\n");
  const Files outside = Outside();
  const std::optional<SheetRecovery> said = RecoverSheetJournal(Frames());
  ASSERT_TRUE(said.has_value());
  EXPECT_EQ(said->kind, Kind::kTakenBack) << said->line;
  EXPECT_FALSE(fs::exists(dir_ / "frames" / "951.bmp"));
  EXPECT_FALSE(fs::exists(dir_ / "frames" / kSheetJournalName));
  EXPECT_EQ(Outside(), outside);
}

TEST_F(JournalTest, ADamagedLineSaysSoInWords) {
  const char* lines[] = {
      "rename 005.bmp 006.bmp - - abc\n",
      "rename 005.bmp 006.bmp - - 99999999999999999999999\n",
      "rename 005.bmp 006.bmp - - -1\n",
      "rename 00%zz.bmp 006.bmp - - 1\n",
      "rename 005.bmp 006.bmp - 1\n",
      "move 005.bmp 006.bmp - - - 1\n",
      "rename 005.bmp 006.bmp - - 1\nend\nplaced 7 - -\n",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    PutJournal(line + std::string(std::string(line).find("end") ? "" : "end\n"));
    const std::optional<SheetRecovery> said = RecoverSheetJournal(Frames());
    ASSERT_TRUE(said.has_value());
    EXPECT_EQ(said->problem.what, SheetProblem::What::kDamaged);
    EXPECT_NE(said->line.find("a journal line is damaged"), std::string::npos) << said->line;
    EXPECT_EQ(said->line.find("sto"), std::string::npos) << said->line;
    fs::remove(dir_ / "frames" / said->kept_as);
  }
}

// Whatever stands at the journal's name is moved aside under a name that
// is free, never over a file of the user's, and the line tells the truth.
TEST_F(JournalTest, AJournalSetAsideNeverReplacesAFile) {
  Put(std::string(kSheetJournalName) + ".failed", "mine");
  Put(kSheetJournalName, "not a journal");
  std::optional<SheetRecovery> said = RecoverSheetJournal(Frames());
  ASSERT_TRUE(said.has_value());
  EXPECT_EQ(said->kept_as, std::string(kSheetJournalName) + ".failed.2");
  EXPECT_EQ(Folder().at(std::string(kSheetJournalName) + ".failed"), "mine");
  EXPECT_EQ(Folder().at(std::string(kSheetJournalName) + ".failed.2"), "not a journal");

  // A folder at the journal's name, beside a folder at the kept name.
  fs::remove(dir_ / "frames" / (std::string(kSheetJournalName) + ".failed"));
  fs::remove(dir_ / "frames" / (std::string(kSheetJournalName) + ".failed.2"));
  fs::create_directories(dir_ / "frames" / kSheetJournalName / "inside");
  fs::create_directories(dir_ / "frames" / (std::string(kSheetJournalName) + ".failed"));
  Put(std::string(kSheetJournalName) + ".failed/mine", "mine");
  said = RecoverSheetJournal(Frames());
  ASSERT_TRUE(said.has_value());
  EXPECT_EQ(said->kind, Kind::kSetAside);
  EXPECT_EQ(said->kept_as, std::string(kSheetJournalName) + ".failed.2");
  EXPECT_TRUE(fs::is_directory(dir_ / "frames" / said->kept_as / "inside"));
  EXPECT_FALSE(fs::exists(dir_ / "frames" / kSheetJournalName));
  // The sheet works again.
  EXPECT_NO_THROW(Do(SheetAction::kHoldLonger, 3));
}

TEST_F(JournalTest, AJournalThatIsNoFileIsSetAsideWithoutWaiting) {
  const std::string path = (dir_ / "frames" / kSheetJournalName).string();
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  std::optional<SheetRecovery> said = RecoverSheetJournal(Frames());
  ASSERT_TRUE(said.has_value());
  EXPECT_EQ(said->kind, Kind::kSetAside);
  fs::remove(dir_ / "frames" / said->kept_as);
  // A link to a file outside: the link goes aside, the file stays.
  fs::create_symlink(dir_ / "outside" / "thesis.odt", path);
  said = RecoverSheetJournal(Frames());
  ASSERT_TRUE(said.has_value());
  EXPECT_EQ(said->kind, Kind::kSetAside);
  EXPECT_TRUE(fs::is_symlink(dir_ / "frames" / said->kept_as));
  EXPECT_EQ(Outside().at("outside/thesis.odt"), "four years");
}

// A journal longer than the reader once took (1 MiB) is an operation like
// any other; one longer than any operation writes is kept, never deleted.
TEST_F(JournalTest, ALongOperationIsFinishedAndAnOverlongJournalKept) {
  std::vector<SheetStep> largest;
  for (std::size_t i = 0; i + 3 < kMostSheetSteps; ++i) {
    const long long n = kHighestFrameNumber - 3 - static_cast<long long>(i);
    largest.push_back({SheetStep::Kind::kRename, FrameFileName(n), FrameFileName(n + 1), {}});
  }
  std::vector<journal::Step> lines;
  for (const SheetStep& step : largest) lines.push_back({step, ~0ULL / 2});
  EXPECT_LE(journal::Format(lines).size(), journal::LongestJournal());

  constexpr int kFrames = 30'000;
  for (int n = 6; n < kFrames; ++n) Put(FrameFileName(n), std::to_string(n));
  const pid_t child = fork();
  if (child == 0) {
    Do(SheetAction::kHoldLonger, 0, [](std::size_t step) {
      if (step == 100) _exit(9);
    });
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(WEXITSTATUS(status), 9);
  ASSERT_GT(fs::file_size(dir_ / "frames" / kSheetJournalName), 1u << 20);
  const std::optional<SheetRecovery> said = RecoverSheetJournal(Frames());
  ASSERT_TRUE(said.has_value());
  EXPECT_EQ(said->kind, Kind::kFinished) << said->line;
  const Files folder = Folder();
  EXPECT_EQ(folder.at(FrameFileName(kFrames)), std::to_string(kFrames - 1));
  EXPECT_EQ(folder.at("003.bmp"), "B");
  EXPECT_EQ(folder.count("002.bmp"), 0u);

  std::string overlong = "kestrin sheet journal 2\n";
  overlong.resize(journal::LongestJournal() + 1, '#');
  Put(kSheetJournalName, overlong);
  const std::optional<SheetRecovery> kept = RecoverSheetJournal(Frames());
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->problem.what, SheetProblem::What::kTooLong);
  EXPECT_EQ(fs::file_size(dir_ / "frames" / kept->kept_as), overlong.size());
}

// A step that fails part-way takes back the steps before it: the folder is
// as it was, the journal is gone, and the error says what failed.
TEST_F(JournalTest, AFailedOperationIsTakenBack) {
  // Two files for 004: the listing takes 004.BMP, and 003.bmp cannot
  // become 004.bmp after two renames.
  Put("004.BMP", "E");
  Put("004.bmp", "F");
  const Files before = Folder();
  try {
    Do(SheetAction::kHoldLonger, 2);
    ADD_FAILURE() << "the hold ran";
  } catch (const SheetStepError& e) {
    EXPECT_TRUE(e.TakenBack());
    EXPECT_EQ(e.Problem().what, SheetProblem::What::kStepFailed);
    EXPECT_EQ(e.Problem().name, "003.bmp");
    EXPECT_EQ(e.Problem().error_code, EEXIST);
    EXPECT_STREQ(e.what(), "cannot rename 003.bmp to 004.bmp: File exists; nothing was changed");
  }
  EXPECT_EQ(Folder(), before);
  fs::remove(dir_ / "frames" / "004.BMP");
  fs::remove(dir_ / "frames" / "004.bmp");

  // Undoing a duplicate fails at its last rename (006 back to 005, which
  // another program took meanwhile): the renames go forward again and the
  // copy comes back from the trash, as the duplicate left the folder.
  const std::vector<SheetStep> done = Do(SheetAction::kDuplicate, 0);
  const Files duplicated = Folder();
  const std::vector<SheetStep> undo = UndoSteps(done);
  EXPECT_THROW(RunSheetSteps(Frames(), undo,
                             [&](std::size_t step) {
                               if (step + 1 == undo.size()) Put("005.bmp", "Z");
                             }),
               SheetStepError);
  Files expected = duplicated;
  expected["005.bmp"] = "Z";
  EXPECT_EQ(Folder(), expected);
  EXPECT_EQ(Tree(Trash() / "info").count("001.bmp.trashinfo"), 0u);
  EXPECT_EQ(Tree(Trash() / "files").count("001.bmp"), 0u);
}

// A kill after the trash's description is made and before the file moves
// leaves a description without a file; the next start takes it back and
// moves the file once, so the trash shows it once.
TEST_F(JournalTest, AKillDuringDeleteLeavesOneTrashEntry) {
  const pid_t child = fork();
  if (child == 0) {
    Do(SheetAction::kDelete, 5, [](std::size_t) { _exit(9); });
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(WEXITSTATUS(status), 9);
  // What the trash step does before the kill: says where it goes, then
  // makes the description.
  const TrashEntry entry{(Trash() / "files" / "005.bmp").string(),
                         (Trash() / "info" / "005.bmp.trashinfo").string()};
  std::ofstream(dir_ / "frames" / kSheetJournalName, std::ios::app)
      << journal::PlacedLine(0, entry);
  std::ofstream(entry.info) << "[Trash Info]\nPath=" << Frames() << "/005.bmp\n";
  const std::optional<SheetRecovery> said = RecoverSheetJournal(Frames());
  ASSERT_TRUE(said.has_value());
  EXPECT_EQ(said->kind, Kind::kFinished) << said->line;
  EXPECT_FALSE(Folder().count("005.bmp"));
  // Every description has its file, and 005.bmp is there once.
  for (const auto& [name, text] : Tree(Trash() / "info")) {
    const std::string file = name.substr(0, name.size() - std::string(".trashinfo").size());
    EXPECT_TRUE(fs::exists(Trash() / "files" / file)) << name;
  }
  EXPECT_EQ(Tree(Trash() / "files").count("005.2.bmp"), 0u);
  EXPECT_EQ(Tree(Trash() / "files").at("005.bmp"), "D");
}

// An undone delete killed after the file came back and before its
// description went: the description goes at the next start.
TEST_F(JournalTest, AKillDuringARestoreLeavesNoEmptyDescription) {
  const std::vector<SheetStep> done = Do(SheetAction::kDelete, 5);
  const std::string info = done.at(0).trashed.info;
  const std::string kept = Tree(Trash() / "info").at("005.bmp.trashinfo");
  const pid_t child = fork();
  if (child == 0) {
    RunSheetSteps(Frames(), UndoSteps(done), [](std::size_t step) {
      if (step == 1) _exit(9);
    });
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(WEXITSTATUS(status), 9);
  std::ofstream(info) << kept;  // as if the kill came before it went
  const std::optional<SheetRecovery> said = RecoverSheetJournal(Frames());
  ASSERT_TRUE(said.has_value());
  EXPECT_EQ(said->kind, Kind::kFinished) << said->line;
  EXPECT_EQ(Folder().at("005.bmp"), "D");
  EXPECT_FALSE(fs::exists(info));
}

// An operation under way in another process is no journal to recover: a
// start that must read the frames waits for it, one that need not leaves
// it alone, and neither reports anything.
TEST_F(JournalTest, AnOperationUnderWayIsWaitedForNotRecovered) {
  int ready[2];
  int go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t child = fork();
  if (child == 0) {
    Do(SheetAction::kHoldLonger, 0, [&](std::size_t step) {
      if (step != 1) return;
      char byte = 1;
      if (write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1) _exit(3);
    });
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  EXPECT_FALSE(RecoverSheetJournal(Frames(), false).has_value());
  EXPECT_TRUE(fs::exists(dir_ / "frames" / kSheetJournalName));
  auto waiting =
      std::async(std::launch::async, [this] { return RecoverSheetJournal(Frames(), true); });
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  ASSERT_EQ(write(go[1], &byte, 1), 1);
  EXPECT_FALSE(waiting.get().has_value());
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Folder().at("003.bmp"), "B");
  EXPECT_EQ(Folder().at("006.bmp"), "D");
  for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
}

// A home trash that is a link to another disk takes no file of this one:
// the trash at the top of the file's own mount does.
TEST_F(JournalTest, AHomeTrashOnAnotherDiskFallsBackToTheMountsTrash) {
  const fs::path shm = "/dev/shm";
  struct stat here {};
  struct stat there {};
  if (stat(Frames().c_str(), &here) != 0 || stat(shm.c_str(), &there) != 0 ||
      here.st_dev == there.st_dev) {
    GTEST_SKIP() << "needs /dev/shm on a disk of its own";
  }
  // The frames and the home trash on the second disk, the home trash a
  // link back to this one: the link is on the frames' disk, its files not.
  const fs::path frames = shm / ("kestrin-trash-" + std::to_string(getpid()));
  fs::create_directories(frames / "data");
  std::ofstream(frames / "005.bmp") << "D";
  setenv("XDG_DATA_HOME", (frames / "data").c_str(), 1);
  fs::create_directories(dir_ / "elsewhere");
  fs::create_symlink(dir_ / "elsewhere", frames / "data" / "Trash");
  const fs::path mount_trash = shm / (".Trash-" + std::to_string(getuid()));
  const bool had_mount_trash = fs::exists(mount_trash);
  std::vector<SheetStep> done;
  EXPECT_NO_THROW(done = RunSheetSteps(frames.string(), PlanSheetAction(ListFrames(frames.string()),
                                                                        SheetAction::kDelete, 5)));
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(fs::path(done[0].trashed.file).parent_path().parent_path(), mount_trash);
  EXPECT_TRUE(fs::exists(done[0].trashed.file));
  RunSheetSteps(frames.string(), UndoSteps(done));
  EXPECT_TRUE(fs::exists(frames / "005.bmp"));
  fs::remove_all(frames);
  if (!had_mount_trash) fs::remove_all(mount_trash);
}

TEST(KeepsInodesTest, DisksThatMakeUpTheirInodesAreKnown) {
  const struct {
    unsigned long type;
    bool keeps;
  } cases[] = {
      {0xEF53, true},       // ext2/3/4
      {0x01021994, true},   // tmpfs
      {0x58465342, true},   // xfs
      {0x4d44, false},      // FAT, vfat
      {0x2011BAB0, false},  // exFAT
      {0x65735546, false},  // FUSE (exfat-fuse and the like)
  };
  for (const auto& c : cases) EXPECT_EQ(KeepsInodes(c.type), c.keeps) << std::hex << c.type;
}

// Exposures: one drawing under several frame numbers (hard links), so an
// edit saved once shows at each; deleting one exposure leaves the others,
// and each step undoes and survives a kill as the other operations do.
TEST_F(JournalTest, ADrawingExposedAtOtherFramesIsOneFile) {
  RunSheetSteps(Frames(), PlanExposure(ListFrames(Frames()), 2, 10));
  RunSheetSteps(Frames(), PlanExposure(ListFrames(Frames()), 2, 14));
  EXPECT_EQ(SharedDrawings(Frames(), ListFrames(Frames())),
            (std::map<long long, long long>{{10, 2}, {14, 2}}));
  // An edit of 002, saved once, as the window saves it.
  WriteFileSafely((dir_ / "frames" / "002.bmp").string(), "002.bmp", {'B', '2'});
  for (const char* name : {"002.bmp", "010.bmp", "014.bmp"}) EXPECT_EQ(Folder().at(name), "B2");
  // Deleting 014 leaves 002 and 010; undo brings 014 back as the same file.
  const std::vector<SheetStep> deleted = Do(SheetAction::kDelete, 14);
  EXPECT_FALSE(Folder().count("014.bmp"));
  EXPECT_EQ(Folder().at("010.bmp"), "B2");
  RunSheetSteps(Frames(), UndoSteps(deleted));
  EXPECT_EQ(Inode("014.bmp"), Inode("002.bmp"));
  // 010 made a file of its own: the same picture, edited apart from now on.
  const std::vector<SheetStep> apart =
      RunSheetSteps(Frames(), PlanIndependent(ListFrames(Frames()), 10, 2));
  EXPECT_NE(Inode("010.bmp"), Inode("002.bmp"));
  EXPECT_EQ(Folder().at("010.bmp"), "B2");
  EXPECT_EQ(SharedDrawings(Frames(), ListFrames(Frames())),
            (std::map<long long, long long>{{14, 2}}));
  RunSheetSteps(Frames(), UndoSteps(apart));
  EXPECT_EQ(Inode("010.bmp"), Inode("002.bmp"));
  EXPECT_THROW(PlanExposure(ListFrames(Frames()), 2, 3), Error);  // 003 is a drawing
  EXPECT_THROW(PlanExposure(ListFrames(Frames()), 4, 7), Error);  // no drawing at 004
  EXPECT_EQ(CopiesInstead(PlanExposure(ListFrames(Frames()), 2, 7)).at(0).kind,
            SheetStep::Kind::kCopy);
}

TEST_F(JournalTest, AKillAtAnyExposureStepIsFinishedAtTheNextStart) {
  RunSheetSteps(Frames(), PlanExposure(ListFrames(Frames()), 2, 10));
  const Files start = Folder();
  const std::vector<std::string> shared_start = {Inode("002.bmp"), Inode("010.bmp")};
  const struct {
    const char* what;
    std::function<std::vector<SheetStep>()> plan;
    std::function<void()> check;
  } cases[] = {
      {"expose 005 at 007", [&] { return PlanExposure(ListFrames(Frames()), 5, 7); },
       [&] { EXPECT_EQ(Inode("007.bmp"), Inode("005.bmp")); }},
      {"make 010 independent", [&] { return PlanIndependent(ListFrames(Frames()), 10, 2); },
       [&] {
         EXPECT_NE(Inode("010.bmp"), Inode("002.bmp"));
         EXPECT_EQ(Folder().at("010.bmp"), "B");
       }},
      {"delete the exposure at 010",
       [&] { return PlanSheetAction(ListFrames(Frames()), SheetAction::kDelete, 10); },
       [&] {
         EXPECT_FALSE(Folder().count("010.bmp"));
         EXPECT_EQ(Folder().at("002.bmp"), "B");
       }},
  };
  for (const auto& c : cases) {
    const std::size_t count = c.plan().size();
    for (std::size_t kill_at = 0; kill_at <= count; ++kill_at) {
      SCOPED_TRACE(std::string(c.what) + ", killed before step " + std::to_string(kill_at));
      const pid_t child = fork();
      if (child == 0) {
        RunSheetSteps(Frames(), c.plan(), [kill_at](std::size_t step) {
          if (step == kill_at) _exit(9);
        });
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_EQ(WEXITSTATUS(status), 9);
      const std::optional<SheetRecovery> said = RecoverSheetJournal(Frames());
      ASSERT_TRUE(said.has_value());
      EXPECT_EQ(said->kind, Kind::kFinished) << said->line;
      c.check();
      EXPECT_FALSE(Folder().count(kSheetJournalName));
      // Back to the start: 002 exposed at 010, nothing else shared.
      fs::remove_all(dir_ / "frames");
      fs::create_directories(dir_ / "frames");
      for (const auto& [name, text] : kStart) Put(name, text);
      RunSheetSteps(Frames(), PlanExposure(ListFrames(Frames()), 2, 10));
    }
  }
}

// Inbetweening's Execute through the journal: the same renames as ever, a
// failure stops where it always did with the rename's own message, and
// what ran can be undone, or finished after a kill.
class InbetweeningTest : public testing::SheetFolderTest {
 protected:
  void SetUp() override {
    SheetFolderTest::SetUp();
    for (const auto& [name, text] : kStart) fs::remove(dir_ / "frames" / name);
    for (const char* name : {"010.bmp", "011.bmp", "012.bmp", "013.bmp", "014.bmp", "015.bmp"}) {
      Put(name, name);
    }
  }
  std::vector<std::string> Listed() const { return ListFiles(Frames(), "*.bmp"); }
};

TEST_F(InbetweeningTest, RenumbersThroughTheJournalAndUndoes) {
  const Files before = Folder();
  std::vector<SheetStep> done;
  RunInbetweening(Frames(), Listed(), 10, 13, done);
  EXPECT_EQ(Folder(), (Files{{"010.bmp", "010.bmp"},
                             {"012.bmp", "011.bmp"},
                             {"014.bmp", "012.bmp"},
                             {"016.bmp", "013.bmp"},
                             {"017.bmp", "014.bmp"},
                             {"018.bmp", "015.bmp"}}));
  EXPECT_EQ(done.size(), 5u);
  RunSheetSteps(Frames(), UndoSteps(done));
  EXPECT_EQ(Folder(), before);
}

TEST_F(InbetweeningTest, AFailedRenameStopsThereAndKeepsTheRenamesBefore) {
  // 012.old.bmp and 012.bmp both go to 014.bmp: 012.old.bmp, listed last,
  // moves first, and 012.bmp's rename fails.
  Put("012.old.bmp", "old");
  std::vector<SheetStep> done;
  try {
    RunInbetweening(Frames(), Listed(), 10, 13, done);
    ADD_FAILURE() << "Execute ran to its end";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "I/O エラー (17)");
  }
  const Files folder = Folder();
  EXPECT_EQ(folder.at("014.bmp"), "old");
  EXPECT_EQ(folder.at("012.bmp"), "012.bmp");
  EXPECT_EQ(folder.at("018.bmp"), "015.bmp");
  EXPECT_FALSE(folder.count(kSheetJournalName));
  ASSERT_EQ(done.size(), 4u);
  RunSheetSteps(Frames(), UndoSteps(done));
  EXPECT_EQ(Folder().at("012.old.bmp"), "old");
  EXPECT_EQ(Folder().at("015.bmp"), "015.bmp");
}

TEST_F(InbetweeningTest, AKillDuringExecuteIsFinishedAtTheNextStart) {
  const pid_t child = fork();
  if (child == 0) {
    std::vector<SheetStep> steps;
    for (const Rename& rename : InbetweenPlan(Listed(), 10, 13)) {
      steps.push_back({SheetStep::Kind::kRename, rename.from, rename.to, {}});
    }
    RunSheetSteps(Frames(), steps, [](std::size_t step) {
      if (step == 2) _exit(9);
    });
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(WEXITSTATUS(status), 9);
  const std::optional<SheetRecovery> said = RecoverSheetJournal(Frames());
  ASSERT_TRUE(said.has_value());
  EXPECT_EQ(said->kind, Kind::kFinished);
  EXPECT_EQ(Folder().at("016.bmp"), "013.bmp");
  EXPECT_EQ(Folder().at("012.bmp"), "011.bmp");
}

}  // namespace
}  // namespace kestrin

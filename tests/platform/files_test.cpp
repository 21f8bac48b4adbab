// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "support/other_writers.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kestrin-files-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  std::string P(const std::string& name) const { return (dir_ / name).string(); }
  void Write(const std::string& name, const std::string& text) { std::ofstream(P(name)) << text; }
  std::string Read(const std::string& name) const {
    std::ifstream in(P(name));
    return {std::istreambuf_iterator<char>(in), {}};
  }
  struct stat Stat(const std::string& name) const {
    struct stat st {};
    lstat(P(name).c_str(), &st);
    return st;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

TEST(MatchesMask, IgnoresLetterCase) {
  EXPECT_TRUE(MatchesMask("001.bmp", "*.bmp"));
  EXPECT_TRUE(MatchesMask("001.BMP", "*.bmp"));
  EXPECT_TRUE(MatchesMask(".bmp", "*.bmp"));
  EXPECT_FALSE(MatchesMask("001.bmp.txt", "*.bmp"));
  EXPECT_FALSE(MatchesMask("001bmp", "*.bmp"));
}

TEST_F(FilesTest, FileExistsIsFalseForAFolder) {
  fs::create_directories(dir_ / "Kestrin.ini");
  Write("a.bmp", "x");
  EXPECT_FALSE(FileExists(P("Kestrin.ini")));
  EXPECT_TRUE(FileExists(P("a.bmp")));
  EXPECT_FALSE(FileExists(P("missing.bmp")));
}

TEST_F(FilesTest, SafeWriteReplacesWholeAndLeavesNoTemporaryFile) {
  Write("000.bmp", "old");
  const std::vector<std::uint8_t> bytes = {'n', 'e', 'w', '!'};
  WriteFileSafely(P("000.bmp"), "000.bmp", bytes);
  EXPECT_EQ(Read("000.bmp"), "new!");
  EXPECT_EQ(Names(), (std::vector<std::string>{"000.bmp"}));
}

TEST_F(FilesTest, FailedWriteKeepsTheOldFile) {
  Write("000.bmp", "old frame");
  const std::vector<std::uint8_t> bytes(3 << 20, 7);  // several write calls
  for (int fail_at : {1, 2, 3}) {
    WriteFaults faults;
    faults.fail_at_write = fail_at;
    try {
      WriteFileSafely(P("000.bmp"), "000.bmp", bytes, &faults);
      ADD_FAILURE() << "write " << fail_at << " did not fail";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), kStreamWriteError);
    }
    EXPECT_EQ(Read("000.bmp"), "old frame");
    EXPECT_EQ(Names(), (std::vector<std::string>{"000.bmp"}));
  }
}

TEST_F(FilesTest, CannotCreateWhereAFolderIsInTheWayOrTheFolderIsReadOnly) {
  fs::create_directories(dir_ / "001.bmp");
  try {
    WriteFileSafely(P("001.bmp"), "001.bmp", {1, 2, 3});
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "ファイル 001.bmp を作成できません");
  }
  // Root writes into read-only folders, so the write runs in a child as an
  // ordinary user there.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 &&
        (chown(dir_.c_str(), 65534, 65534) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
      _exit(3);
    }
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    try {
      WriteFileSafely(P("002.bmp"), "002.bmp", {1});
    } catch (const Error& e) {
      _exit(std::string(e.what()) == "ファイル 002.bmp を作成できません" ? 0 : 4);
    }
    _exit(5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(dir_.c_str(), 0, 0), 0);
  }
  EXPECT_FALSE(FileExists(P("002.bmp")));
}

TEST_F(FilesTest, RenameNeverReplaces) {
  Write("012.bmp", "twelve");
  Write("014.bmp", "fourteen");
  try {
    RenameNoReplace(P("012.bmp"), P("014.bmp"));
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "I/O エラー (" + std::to_string(EEXIST) + ")");
  }
  EXPECT_EQ(Read("012.bmp"), "twelve");
  EXPECT_EQ(Read("014.bmp"), "fourteen");
  RenameNoReplace(P("012.bmp"), P("013.bmp"));
  EXPECT_EQ(Read("013.bmp"), "twelve");
  EXPECT_FALSE(FileExists(P("012.bmp")));
}

TEST_F(FilesTest, RenameErrorsMapToTheProgramsMessages) {
  try {
    RenameNoReplace(P("missing.bmp"), P("x.bmp"));
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), kFileNotFound);
  }
  Write("a.bmp", "a");
  try {
    RenameNoReplace(P("a.bmp"), P("no/such/dir/b.bmp"));
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), kInvalidFileName);
  }
  EXPECT_EQ(RenameErrorMessage(EMFILE, "", ""), kTooManyOpenFiles);
  EXPECT_EQ(RenameErrorMessage(EACCES, "", ""), kAccessDenied);
  EXPECT_EQ(RenameErrorMessage(EIO, "", ""), "I/O エラー (" + std::to_string(EIO) + ")");
}

// The descriptors this process has open now.
int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST_F(FilesTest, FailedReadsNeverWaitAndLeaveNoDescriptorOpen) {
  Write("small.bmp", "BM");
  fs::create_directories(dir_ / "folder.bmp");
  ASSERT_EQ(mkfifo(P("pipe.bmp").c_str(), 0644), 0);  // opening it to read would wait
  // Two gigabytes as a hole: refused by its size before a byte is read.
  { std::ofstream(P("huge.bmp")) << "BM"; }
  fs::resize_file(dir_ / "huge.bmp", std::uintmax_t{2} << 30);
  struct Case {
    const char* name;
    std::uint64_t limit;
    const char* message;
  };
  const Case cases[] = {
      {"none.bmp", UINT64_MAX, "ファイル none.bmp は開けません"},
      {"folder.bmp", UINT64_MAX, "ファイル folder.bmp は開けません"},
      {"pipe.bmp", UINT64_MAX, "ファイル pipe.bmp は開けません"},
      {"huge.bmp", std::uint64_t{1} << 30, "too large"},
      {"small.bmp", 1, "too large"},
  };
  const int before = OpenDescriptors();
  for (const Case& c : cases) {
    try {
      ReadWholeFile(P(c.name), c.name, c.limit, "too large");
      ADD_FAILURE() << c.name;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.name;
    }
    EXPECT_EQ(OpenDescriptors(), before) << c.name;
  }
  EXPECT_EQ(ReadWholeFile(P("small.bmp"), "small.bmp", 2, "too large").size(), 2u);
  // The head of a file: no more than asked for, all of a shorter one.
  EXPECT_EQ(ReadFileHead(P("huge.bmp"), "huge.bmp", 4).size(), 4u);
  EXPECT_EQ(ReadFileHead(P("small.bmp"), "small.bmp", 4096).size(), 2u);
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(FilesTest, ReadingAMissingFileNamesIt) {
  try {
    ReadWholeFile(P("none.bmp"), "none.bmp");
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "ファイル none.bmp は開けません");
  }
}

TEST(TemporaryName, FitsTheNameLimitForAnyLegalName) {
  // 85 three-byte characters: 255 bytes, so the cut falls inside one.
  std::string japanese;
  for (int i = 0; i < 85; ++i) japanese += "あ";
  const std::string pid = std::to_string(getpid());
  struct Case {
    std::string name;
    std::string kept;  // what of it the temporary name keeps
  };
  const std::string tail_room(255 - 1 - (9 + pid.size() + 7), 'x');
  const Case cases[] = {
      {"000.bmp", "000.bmp"},
      {std::string(244, 'w'), tail_room},
      {std::string(255, 'w'), tail_room},
      {japanese, japanese.substr(0, (tail_room.size() / 3) * 3)},
  };
  for (const Case& c : cases) {
    const std::string path = TemporaryPathBeside("/some/folder/" + c.name);
    ASSERT_EQ(path.rfind("/some/folder/", 0), 0u);
    const std::string base = path.substr(13);
    EXPECT_LE(base.size(), 255u) << c.name;
    EXPECT_TRUE(IsTemporaryFileName(base)) << base;
    if (c.kept.size() == c.name.size()) {
      EXPECT_EQ(base, "." + c.name + ".kestrin-" + pid + "-XXXXXX");
    } else {
      EXPECT_EQ(base.substr(1, c.kept.size()), c.name.substr(0, c.kept.size()));
      EXPECT_EQ(base.substr(1 + c.kept.size(), 9), ".kestrin-") << base;
    }
  }
}

TEST(TemporaryName, OnlyOurOwnNamesAreOurs) {
  const std::pair<const char*, bool> cases[] = {
      {".000.bmp.kestrin-1234-aB3xYz", true},
      {".Kestrin.ini.kestrin-7-000000", true},
      {".a.kestrin-b.kestrin-99-zzzzzz", true},       // the last mark counts
      {"000.bmp.kestrin-1234-aB3xYz", false},         // not hidden
      {".000.bmp.kestrin-1234-aB3xY", false},         // short suffix
      {".000.bmp.kestrin--aB3xYz", false},            // no process id
      {".000.bmp.kestrin-12x4-aB3xYz", false},        // not a number
      {".000.bmp.kestrin-1234567890-aB3xYz", false},  // no process id is that long
      {".kestrin-1234-aB3xYz", false},                // no file name
      {".notes.kestrin-backup", false},
  };
  for (const auto& [name, ours] : cases) EXPECT_EQ(IsTemporaryFileName(name), ours) << name;
}

// A file with two names: a save rewrites the one file, so both names show
// the new bytes and the file stays where it is; a save that fails while
// the temporary file is written leaves it untouched.
TEST_F(FilesTest, SavingAFileWithTwoLinksRewritesItForBothNames) {
  Write("000.bmp", "old frame");
  ASSERT_EQ(link(P("000.bmp").c_str(), P("copy.bmp").c_str()), 0);
  chmod(P("000.bmp").c_str(), 0640);
  const ino_t inode = Stat("000.bmp").st_ino;
  const std::vector<std::uint8_t> big(3 << 20, 7);
  WriteFaults faults;
  faults.fail_at_write = 2;
  EXPECT_THROW(WriteFileSafely(P("000.bmp"), "000.bmp", big, &faults), OutputError);
  EXPECT_EQ(Read("000.bmp"), "old frame");
  EXPECT_EQ(Read("copy.bmp"), "old frame");
  EXPECT_EQ(Names(), (std::vector<std::string>{"000.bmp", "copy.bmp"}));
  for (const std::string& text : {std::string("the new picture, longer"), std::string("short")}) {
    WriteFileSafely(P("000.bmp"), "000.bmp", std::vector<std::uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(Read("000.bmp"), text);
    EXPECT_EQ(Read("copy.bmp"), text);
    EXPECT_EQ(Stat("000.bmp").st_ino, inode);
    EXPECT_EQ(Stat("000.bmp").st_nlink, 2u);
    EXPECT_EQ(Stat("000.bmp").st_mode & 07777, 0640u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"000.bmp", "copy.bmp"}));
  }
}

// Outputs committed together are each put in place as a commit of its own
// would, but all or none: where one cannot be, those before it are taken
// back, and the files they replaced are there again with their own bytes
// and inode; nothing else is left in the folder.
TEST_F(FilesTest, OutputsCommittedTogetherGoInPlaceAllOrNone) {
  const auto commit = [this](const std::vector<std::string>& names, bool replace,
                             const std::function<void()>& before_commit = nullptr) {
    std::vector<std::unique_ptr<SafeOutput>> outputs;
    std::vector<SafeOutput*> pointers;
    for (const std::string& name : names) {
      outputs.push_back(std::make_unique<SafeOutput>(
          FileTarget{P(name), name},
          SafeOutput::Options{
              .replace = replace, .may_rewrite_in_place = false, .clear_stale = false}));
      // A replacing round writes other bytes than the first.
      const std::string bytes = (replace ? "new " : "") + name;
      outputs.back()->Write(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
      pointers.push_back(outputs.back().get());
    }
    std::string outcome;
    std::size_t failed = 99;
    if (before_commit) before_commit();
    try {
      SafeOutput::CommitTogether(pointers, &failed);
    } catch (const OutputError& e) {
      outcome = e.GetStage() == OutputError::Stage::kExists ? "exists " : "failed ";
      outcome += std::to_string(failed) + " ";
    }
    for (const SafeOutput* output : pointers) outcome += output->Committed() ? "1" : "0";
    return outcome;
  };
  EXPECT_EQ(commit({"a.png", "b.png", "c.png"}, false), "111");
  EXPECT_EQ(Read("b.png"), "b.png");
  Write("e.png", "theirs");
  EXPECT_EQ(commit({"d.png", "e.png", "f.png"}, false), "exists 1 000");
  EXPECT_EQ(Read("e.png"), "theirs");
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.png", "b.png", "c.png", "e.png"}));
  // Replacing: the third name became a folder, which no file replaces.
  const ino_t a_inode = Stat("a.png").st_ino;
  EXPECT_EQ(commit({"a.png", "new.png", "g.png", "b.png"}, true,
                   [this] { fs::create_directory(dir_ / "g.png"); }),
            "failed 2 0000");
  EXPECT_EQ(Read("a.png"), "a.png");
  EXPECT_EQ(Stat("a.png").st_ino, a_inode);
  EXPECT_EQ(Read("b.png"), "b.png");
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.png", "b.png", "c.png", "e.png", "g.png"}));
  fs::remove(dir_ / "g.png");
  EXPECT_EQ(commit({"a.png", "b.png"}, true), "11");
  EXPECT_EQ(Read("a.png"), "new a.png");
  EXPECT_NE(Stat("a.png").st_ino, a_inode);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.png", "b.png", "c.png", "e.png"}));
}

// A new file gets what the umask leaves of 0666 (not the private rights a
// temporary file is made with), also when threads save at once. (Finding
// the mask out by setting it and back would give another thread's file no
// mask for a moment; too short a moment for a test to catch reliably.)
TEST_F(FilesTest, NewFilesTakeWhatTheUmaskLeavesWhileThreadsSave) {
  const mode_t old_mask = umask(027);
  std::vector<std::thread> savers;
  for (int t = 0; t < 2; ++t) {
    savers.emplace_back([this, t] {
      for (int i = 0; i < 200; ++i) {
        const std::string name = std::to_string(t) + "-" + std::to_string(i) + ".bmp";
        WriteFileSafely(P(name), name, std::vector<std::uint8_t>{1, 2, 3});
      }
    });
  }
  for (std::thread& saver : savers) saver.join();
  umask(old_mask);
  const std::vector<std::string> names = Names();
  ASSERT_EQ(names.size(), 400u);
  for (const std::string& name : names) EXPECT_EQ(Stat(name).st_mode & 07777, 0640u) << name;
}

TEST_F(FilesTest, ASymbolicLinkLoopIsRefusedAndStaysALoop) {
  fs::create_symlink("self.bmp", dir_ / "self.bmp");
  fs::create_symlink("b.bmp", dir_ / "a.bmp");
  fs::create_symlink("a.bmp", dir_ / "b.bmp");
  // A chain just longer than any the kernel follows.
  for (int i = 0; i < 41; ++i) {
    fs::create_symlink("c" + std::to_string(i + 1), dir_ / ("c" + std::to_string(i)));
  }
  for (const char* name : {"self.bmp", "a.bmp", "c0"}) {
    try {
      WriteFileSafely(P(name), name, {1, 2, 3});
      ADD_FAILURE() << name;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("ファイル ") + name + " を作成できません");
    }
  }
  for (const std::string& name : Names()) {
    EXPECT_TRUE(fs::is_symlink(dir_ / name)) << name;
  }
  EXPECT_EQ(Names().size(), 44u);
}

// A symbolic link in a sticky folder anyone may write into (/tmp) is
// followed only when it is the user's or the folder owner's, as the
// kernel's fs.protected_symlinks would have it: another user's link there
// is refused, for root too, and neither it nor what it points at changes.
// Every link of a chain is held to it.
TEST_F(FilesTest, ALinkInASharedFolderIsFollowedOnlyWhenTrusted) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can make links that other users own";
  constexpr uid_t kNobody = 65534;
  const struct {
    const char* name;
    mode_t folder_mode;
    uid_t folder_owner;
    uid_t link_owner;
    bool through_own_link;  // the name is root's link to the shared one
    bool followed;
  } cases[] = {
      {"another user's, shared folder", 01777, 0, kNobody, false, false},
      {"another user's, behind the user's own", 01777, 0, kNobody, true, false},
      {"the user's own, shared folder", 01777, 0, 0, false, true},
      {"the folder owner's", 01777, kNobody, kNobody, false, true},
      {"another user's, folder not sticky", 0777, 0, kNobody, false, true},
      {"another user's, sticky folder only its group writes", 01775, 0, kNobody, false, true},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir_ / "shared");
    fs::create_directory(dir_ / "shared");
    ASSERT_EQ(chown(P("shared").c_str(), c.folder_owner, 0), 0);
    ASSERT_EQ(chmod(P("shared").c_str(), c.folder_mode), 0);
    Write("rootfile", "secret");
    fs::create_symlink(P("rootfile"), dir_ / "shared" / "f.bmp");
    ASSERT_EQ(lchown(P("shared/f.bmp").c_str(), c.link_owner, c.link_owner), 0);
    fs::remove(dir_ / "named.bmp");
    if (c.through_own_link) fs::create_symlink(P("shared/f.bmp"), dir_ / "named.bmp");
    const std::string name = c.through_own_link ? "named.bmp" : "shared/f.bmp";
    std::string outcome = "written";
    try {
      WriteFileSafely(P(name), name, {'n', 'e', 'w'});
    } catch (const OutputError& e) {
      outcome = e.ErrorCode() == EACCES && e.GetStage() == OutputError::Stage::kCreate
                    ? "refused"
                    : std::string("failed: ") + e.what();
      EXPECT_EQ(std::string(e.what()), "ファイル " + name + " を作成できません") << c.name;
    }
    EXPECT_EQ(outcome, c.followed ? "written" : "refused") << c.name;
    EXPECT_EQ(Read("rootfile"), c.followed ? "new" : "secret") << c.name;
    EXPECT_TRUE(fs::is_symlink(dir_ / "shared" / "f.bmp")) << c.name;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "shared"), {}), 1) << c.name;
  }
}

// The writer holds its temporary file locked; the cleaner removes only the
// files of ours that nobody holds, whatever process id their names carry.
TEST_F(FilesTest, StaleTemporaryFilesAreJudgedByTheirLockNotTheirProcessId) {
  const std::string dead = std::to_string(testing::DeadProcessId());
  const std::string in_container = ".001.bmp.kestrin-" + dead + "-AbC123";
  const std::string unlocked_live_id = ".002.bmp.kestrin-" + std::to_string(getpid()) + "-XyZ789";
  const std::string unlocked_init = ".003.bmp.kestrin-1-q1w2e3";
  const std::string users_own = ".notes.kestrin-backup";
  testing::LockHolder container(P(in_container));
  ASSERT_TRUE(container.Locked());
  for (const auto& name : {unlocked_live_id, unlocked_init, users_own}) Write(name, "x");
  {
    // A writer of this very process keeps its own.
    SafeOutput writing({P("004.bmp"), "004.bmp"}, {});
    writing.Write("half", 4);
    RemoveStaleTemporaryFiles(dir_.string());
    EXPECT_EQ(Names().size(), 3u);
    EXPECT_TRUE(fs::exists(writing.WritingPath()));
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{in_container, users_own}));
  container.Release();
  RemoveStaleTemporaryFiles(dir_.string());
  EXPECT_EQ(Names(), (std::vector<std::string>{users_own}));
}

// What a killed writer leaves is its temporary file, unlocked by its death.
TEST_F(FilesTest, AKilledWritersTemporaryFileIsClearedNextTime) {
  Write("000.bmp", "old frame");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    WriteFaults faults;
    faults.before_write = [](int n) {
      if (n == 2) raise(SIGKILL);
    };
    WriteFileSafely(P("000.bmp"), "000.bmp", std::vector<std::uint8_t>(1 << 20, 1), &faults);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(Names().size(), 2u);
  EXPECT_TRUE(IsTemporaryFileName(Names()[0])) << Names()[0];
  WriteFileSafely(P("001.bmp"), "001.bmp", {1});
  EXPECT_EQ(Names(), (std::vector<std::string>{"000.bmp", "001.bmp"}));
  EXPECT_EQ(Read("000.bmp"), "old frame");
}

// Two programs saving into one folder, each clearing the other's temporary
// files at every save: a file between its making and its lock must never
// be taken for stale.
TEST_F(FilesTest, SavesBesideAnotherProgramsSavesNeverLoseTheirTemporaryFile) {
  constexpr int kSaves = 300;
  std::vector<pid_t> children;
  for (const char* name : {"a.bmp", "b.bmp"}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        for (int i = 0; i < kSaves; ++i) {
          WriteFileSafely(P(name), name,
                          std::vector<std::uint8_t>(100, static_cast<std::uint8_t>(i)));
        }
      } catch (const Error&) {
        _exit(1);
      }
      _exit(0);
    }
    children.push_back(child);
  }
  for (int i = 0; i < kSaves; ++i) RemoveStaleTemporaryFiles(dir_.string());
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.bmp", "b.bmp"}));
}

// On a disk that fills: the save fails with the write error and changes
// nothing, also for a file with two links that the new bytes would grow.
TEST_F(FilesTest, AFullDiskChangesNothing) {
  fs::create_directories(dir_ / "disk");
  const std::optional<std::string> complaints =
      testing::OnSmallDisk((dir_ / "disk").string(), 64 * 1024, [&] {
        std::string result;
        const std::string frame = (dir_ / "disk" / "000.bmp").string();
        const std::string copy = (dir_ / "disk" / "copy.bmp").string();
        const std::vector<std::uint8_t> old(8 * 1024, 1);
        WriteFileSafely(frame, "000.bmp", old);
        for (const bool linked : {false, true}) {
          if (linked && link(frame.c_str(), copy.c_str()) != 0) return std::string("no link");
          // Beside the old file the new one fits; over it, it does not.
          const std::vector<std::uint8_t> fits(40 * 1024, 2);
          const std::vector<std::uint8_t> too_big(60 * 1024, 2);
          const auto& bytes = linked ? fits : too_big;
          try {
            WriteFileSafely(frame, "000.bmp", bytes);
            result += "no failure; ";
          } catch (const OutputError& e) {
            if (std::string(e.what()) != kStreamWriteError) result += e.what();
            if (e.ErrorCode() != ENOSPC) result += "errno " + std::to_string(e.ErrorCode());
          }
          std::ifstream in(frame, std::ios::binary);
          if (std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}) != old) {
            result += linked ? "the linked file changed; " : "the file changed; ";
          }
          std::size_t entries = 0;
          for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_ / "disk")) ++entries;
          if (entries != (linked ? 2u : 1u)) result += "litter; ";
        }
        return result;
      });
  if (!complaints) GTEST_SKIP() << "no small disk can be mounted here";
  EXPECT_EQ(*complaints, "");
}

}  // namespace
}  // namespace kestrin

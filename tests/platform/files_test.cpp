// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/errors.h"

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

}  // namespace
}  // namespace kestrin

// SPDX-License-Identifier: GPL-3.0-or-later
// What a user's frames depend on when things go wrong during a save: a full
// disk, a folder that turns read-only, the program killed mid-write. After
// each, every frame that was there is there with its bytes, and the program
// still works.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "form_fixture.h"

namespace kestrin::testing {
namespace {

class FaultTest : public FormTest {
 protected:
  // Three frames whose bytes we remember.
  void MakeFrames() {
    WriteFrame("000.bmp", 0x0000FF);
    WriteFrame("001.bmp", 0x00FF00);
    WriteFrame("002.bmp", 0xFF0000);
    for (const auto& name : FrameNames()) before_[name] = ReadText(name);
  }
  void ExpectFramesIntact() {
    for (const auto& [name, bytes] : before_) {
      EXPECT_TRUE(Exists(name)) << name;
      EXPECT_EQ(ReadText(name), bytes) << name;
    }
  }
  // The program still works: a new start saves a frame that reads back.
  void ExpectStillWorks() {
    TForm1& f = Start();
    shown_.clear();
    ClickAt(10, 10);
    ClickAt(200, 100);
    f.SpinEdit1.SetValue(0);
    Do(&TForm1::Button2Click);  // "No": the first free number, 003
    EXPECT_TRUE(shown_.empty());
    ASSERT_TRUE(Exists("003.bmp"));
    EXPECT_EQ(ReadFrame("003.bmp"), Surface());
  }
  // Overwrites 000.bmp with a drawing ("File Over Write" "Yes").
  void DrawAndOverwriteFirstFrame(TForm1& f) {
    f.RadioGroup5.SetItemIndex(0);
    f.SpinEdit1.SetValue(0);
    ClickAt(10, 10);
    ClickAt(300, 200);
    Do(&TForm1::Button2Click);
  }

  std::map<std::string, std::string> before_;
};

TEST_F(FaultTest, DiskFillsDuringSave) {
  MakeFrames();
  for (int fail_at : {1, 2, 4}) {
    shown_.clear();
    TForm1& f = Start();
    f.write_faults = {};
    f.write_faults.fail_at_write = fail_at;
    DrawAndOverwriteFirstFrame(f);
    EXPECT_EQ(shown_, std::vector<std::string>{"ストリームへの書き込みエラー."}) << fail_at;
    ExpectFramesIntact();
    EXPECT_EQ(FrameNames().size(), 3u);
  }
  ExpectStillWorks();
}

TEST_F(FaultTest, KilledDuringSave) {
  MakeFrames();
  for (int kill_at : {1, 3}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      TForm1& f = Start();
      f.write_faults = {};
      f.write_faults.before_write = [kill_at](int n) {
        if (n == kill_at) raise(SIGKILL);
      };
      DrawAndOverwriteFirstFrame(f);
      _exit(0);  // not reached: the save is killed first
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    ExpectFramesIntact();
    EXPECT_EQ(FrameNames().size(), 3u);  // a half-written file never shows as a frame
  }
  ExpectStillWorks();
}

TEST_F(FaultTest, FolderTurnsReadOnly) {
  MakeFrames();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TForm1& f = Start();
    // Root writes anywhere, so the save runs as an ordinary user in a folder
    // it cannot write.
    if (geteuid() == 0) {
      if (chown(dir_.c_str(), 65534, 65534) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
        _exit(3);
      }
    }
    chmod(dir_.c_str(), 0555);
    DrawAndOverwriteFirstFrame(f);
    const bool refused = shown_ == std::vector<std::string>{"ファイル 000.bmp を作成できません."};
    f.RadioGroup5.SetItemIndex(1);
    shown_.clear();
    Do(&TForm1::Button2Click);  // a new number fails alike
    const bool refused_new =
        shown_ == std::vector<std::string>{"ファイル 003.bmp を作成できません."};
    _exit(refused && refused_new ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  chmod(dir_.c_str(), 0755);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(dir_.c_str(), 0, 0), 0);
  }
  ExpectFramesIntact();
  EXPECT_EQ(FrameNames().size(), 3u);
  ExpectStillWorks();
}

}  // namespace
}  // namespace kestrin::testing

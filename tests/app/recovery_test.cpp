// SPDX-License-Identifier: GPL-3.0-or-later
// Unsaved strokes: which handlers leave the surface unsaved, and the
// recovery file kept for a folder in the user's state folder.
#include "app/recovery.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/form_fixture.h"

namespace kestrin {
namespace {

class RecoveryTest : public testing::FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    state_ = dir_.string() + "-state";
    testing::fs::remove_all(state_);
    setenv("XDG_STATE_HOME", state_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("XDG_STATE_HOME");
    testing::fs::remove_all(state_);
    FormTest::TearDown();
  }
  std::string state_;
};

TEST_F(RecoveryTest, StrokesAreUnsavedUntilSavedClearedOrReplacedByAFrame) {
  WriteFrame("005.bmp", 0x00FF00);
  const struct {
    const char* what;
    std::function<void()> after_stroke;
    bool unsaved;
  } cases[] = {
      {"a stroke", [] {}, true},
      {"Save", [this] { Do(&TForm1::Button2Click); }, false},
      {"cls", [this] { Do(&TForm1::Button1Click); }, false},
      {" Open of a frame",
       [this] {
         F().Edit1.SetText("005.bmp");
         Do(&TForm1::Button4Click);
       },
       false},
      {"Undo of the only stroke", [this] { Do(&TForm1::Undo1Click); }, false},
      {"Undo then Redo",
       [this] {
         Do(&TForm1::Undo1Click);
         Do(&TForm1::Redo1Click);
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TForm1& form = Start();
    EXPECT_FALSE(form.SurfaceUnsaved());
    ClickAt(100, 100);
    EXPECT_TRUE(form.SurfaceUnsaved());
    c.after_stroke();
    EXPECT_EQ(form.SurfaceUnsaved(), c.unsaved);
    EXPECT_TRUE(shown_.empty()) << shown_.front();
  }
}

TEST_F(RecoveryTest, TheFoldersPictureIsKeptInTheStateFolderAndShownBack) {
  const std::string path = RecoveryPathFor(dir_.string());
  EXPECT_EQ(path.rfind(state_ + "/kestrin/surface-", 0), 0U) << path;
  // The same folder by another name is the same file; another folder not.
  EXPECT_EQ(RecoveryPathFor(dir_.string() + "/."), path);
  EXPECT_NE(RecoveryPathFor(state_), path);
  EXPECT_FALSE(HasRecovery(dir_.string()));
  TForm1& form = Start();
  ClickAt(100, 100);
  ClickAt(200, 150);
  const Raster drawn = Surface();
  KeepRecovery(dir_.string(), drawn);
  EXPECT_TRUE(HasRecovery(dir_.string()));
  EXPECT_EQ(testing::fs::status(testing::fs::path(path).parent_path()).permissions() &
                testing::fs::perms::all,
            testing::fs::perms::owner_all);
  Do(&TForm1::Button1Click);
  EXPECT_NE(Surface(), drawn);
  form.Run([&] { form.ShowRecovered(path); });
  EXPECT_EQ(Surface(), drawn);
  // Shown, not saved: no frame was written, and it stays unsaved.
  EXPECT_TRUE(FrameNames().empty());
  EXPECT_TRUE(form.SurfaceUnsaved());
  DropRecovery(dir_.string());
  EXPECT_FALSE(HasRecovery(dir_.string()));
}

// Set aside, a kept drawing takes the next free waiting name and is listed
// after the newer ones; names that only look alike are not the folder's.
TEST_F(RecoveryTest, KeptDrawingsWaitUnderNumbersTheNewestFirst) {
  const std::string dir = dir_.string();
  const std::string path = RecoveryPathFor(dir);
  const std::string stem = path.substr(0, path.size() - 4);
  EXPECT_TRUE(KeptDrawings(dir).empty());
  EXPECT_EQ(SetRecoveryAside(dir), "");
  const Raster picture(8, 8);
  KeepRecovery(dir, picture);
  EXPECT_EQ(SetRecoveryAside(dir), stem + ".1.bmp");
  KeepRecovery(dir, picture);
  EXPECT_EQ(KeptDrawings(dir), (std::vector<std::string>{path, stem + ".1.bmp"}));
  for (const char* odd :
       {".01.bmp", ".x.bmp", ".3.bmp.part", ".-4.bmp", ".99999999999.bmp", ".bmp.bmp"}) {
    std::ofstream(stem + odd) << "not a kept drawing";
  }
  std::ofstream(RecoveryPathFor(state_).substr(0, path.size() - 4) + ".7.bmp")
      << "another folder's";
  EXPECT_EQ(SetRecoveryAside(dir), stem + ".2.bmp");
  EXPECT_EQ(KeptDrawings(dir), (std::vector<std::string>{stem + ".2.bmp", stem + ".1.bmp"}));
  // A gap below the highest is left: the newest is always the highest.
  testing::fs::remove(stem + ".1.bmp");
  KeepRecovery(dir, picture);
  EXPECT_EQ(SetRecoveryAside(dir), stem + ".3.bmp");
  EXPECT_EQ(KeptDrawings(dir), (std::vector<std::string>{stem + ".3.bmp", stem + ".2.bmp"}));
}

TEST_F(RecoveryTest, ARelativeStateHomeIsPassedOverForHome) {
  setenv("XDG_STATE_HOME", "relative/state", 1);
  const char* home = getenv("HOME");
  if (home == nullptr) GTEST_SKIP() << "no HOME";
  EXPECT_EQ(RecoveryPathFor(dir_.string()).rfind(std::string(home) + "/.local/state/kestrin/", 0),
            0U);
}

}  // namespace
}  // namespace kestrin

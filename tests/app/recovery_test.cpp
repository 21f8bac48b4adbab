// SPDX-License-Identifier: GPL-3.0-or-later
// Unsaved strokes: which handlers leave the surface unsaved, and the
// recovery file kept for a folder in the user's state folder.
#include "app/recovery.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>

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

TEST_F(RecoveryTest, ARelativeStateHomeIsPassedOverForHome) {
  setenv("XDG_STATE_HOME", "relative/state", 1);
  const char* home = getenv("HOME");
  if (home == nullptr) GTEST_SKIP() << "no HOME";
  EXPECT_EQ(RecoveryPathFor(dir_.string()).rfind(std::string(home) + "/.local/state/kestrin/", 0),
            0U);
}

}  // namespace
}  // namespace kestrin

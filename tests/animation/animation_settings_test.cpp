// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/animation_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "support/temp_folder.h"

namespace kestrin::animation {
namespace {

// Each test works in its own temporary folder dir_ from TempFolderTest, and these two helpers read
// and write the settings file there as raw bytes.
class AnimationSettingsTest : public testing::TempFolderTest {
 protected:
  // Replaces the whole settings file with text in binary mode, so carriage returns such as
  // "\r\r\n" reach the loader exactly as written.
  void File(const std::string& text) const {
    std::ofstream(dir_ / kAnimationSettingsName, std::ios::binary) << text;
  }
  // Returns the exact bytes on disk, so tests can check the saved layout and see whether an update
  // rewrote the file.
  std::string FileText() const {
    std::ifstream in(dir_ / kAnimationSettingsName, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

// With no settings file the loader returns the defaults and an empty problem, so a new folder
// raises no message.
TEST_F(AnimationSettingsTest, AMissingFileMeansTheDefaultsWithoutAWord) {
  const LoadedSettings loaded = LoadAnimationSettings(Dir());
  EXPECT_EQ(loaded.settings, AnimationSettings());
  EXPECT_EQ(loaded.problem, "");
  EXPECT_EQ(loaded.settings.fps, kDefaultFps);
}

// The unknown "volume=7" line comes back without its trailing "\r\r", and saving writes it after
// every known key.
TEST_F(AnimationSettingsTest, WhatIsSavedIsReadBackAndLaterVersionsLinesAreKept) {
  File("rate=24\nvolume=7\r\r\n");
  AnimationSettings settings = LoadAnimationSettings(Dir()).settings;
  EXPECT_EQ(settings.unknown, std::vector<std::string>{"volume=7"});
  settings.timing = Timing::kHold;
  settings.from = 10;
  settings.to = 40;
  settings.loop = false;
  settings.transparent = true;
  settings.scale = 3;
  settings.sound = "voice take 2.wav";
  settings.sound_offset = 3;
  settings.scene_length = 48;
  SaveAnimationSettings(Dir(), settings);
  const LoadedSettings loaded = LoadAnimationSettings(Dir());
  EXPECT_EQ(loaded.problem, "");
  EXPECT_EQ(loaded.settings, settings);
  // The saved layout is fixed: a header comment, the known keys in this order with fps as "rate"
  // and booleans as yes/no, then the kept unknown lines.
  EXPECT_EQ(FileText(),
            "# Kestrin: how the frames of this folder play and export\nrate=24\ntiming=hold\n"
            "from=10\nto=40\nloop=no\ntransparent=yes\nscale=3\nsound=voice take 2.wav\n"
            "sound_offset=3\nscene_length=48\nvolume=7\n");
}

// A file with no timing line is read as kHold, while an explicit "timing=skip" stays kSkip, and a
// missing scene_length reads as 0.
TEST_F(AnimationSettingsTest, AFolderThatSaysNothingIsTimedByHoldsAndOneThatChoseSkipKeepsIt) {
  // A file of the previous version: no scene length, and a timing of its own.
  File("rate=12\ntiming=skip\nfrom=0\nto=last\nloop=yes\n");
  const LoadedSettings before = LoadAnimationSettings(Dir());
  EXPECT_EQ(before.problem, "");
  EXPECT_EQ(before.settings.timing, Timing::kSkip);
  EXPECT_EQ(before.settings.scene_length, 0);
  File("rate=12\n");
  EXPECT_EQ(LoadAnimationSettings(Dir()).settings.timing, Timing::kHold);
  // "none" reads as 0 with no problem, and values from 1 up to 1000000000 are accepted. Zero,
  // negatives, an empty value and anything above the cap read as 0 and report a problem.
  const struct {
    const char* line;
    long long length;
    bool damaged;
  } cases[] = {
      {"scene_length=none", 0, false},     {"scene_length=24", 24, false},
      {"scene_length=0", 0, true},         {"scene_length=-3", 0, true},
      {"scene_length=", 0, true},          {"scene_length=1000000000", 1'000'000'000, false},
      {"scene_length=1000000001", 0, true}};
  for (const auto& c : cases) {
    File(std::string("rate=30\n") + c.line + "\n");
    const LoadedSettings loaded = LoadAnimationSettings(Dir());
    EXPECT_EQ(loaded.settings.scene_length, c.length) << c.line;
    EXPECT_EQ(loaded.settings.fps, 30) << c.line;
    // The bad scene_length line reports a problem but still lets the rate line set fps to 30, so
    // damage stays on its own line.
    EXPECT_EQ(loaded.problem.empty(), !c.damaged) << c.line << ": " << loaded.problem;
  }
}

// The update re-reads the file, applies only the given change and saves. It returns the result,
// which holds the sound another writer put in the file after this window last read it.
TEST_F(AnimationSettingsTest, AnUpdateChangesOnlyWhatItSetsAndKeepsTheRest) {
  File("rate=24\nsound=voice.wav\nvolume=7\n");
  // Another window chose a sound since this one read the file: it stays.
  const AnimationSettings kept = UpdateAnimationSettings(
      Dir(), [](AnimationSettings& settings) { settings.scene_length = 30; });
  EXPECT_EQ(kept.sound, "voice.wav");
  const AnimationSettings read = LoadAnimationSettings(Dir()).settings;
  EXPECT_EQ(read, kept);
  EXPECT_EQ(read.scene_length, 30);
  EXPECT_EQ(read.fps, 24);
  EXPECT_EQ(read.unknown, std::vector<std::string>{"volume=7"});
  // Nothing changed: the file is not written (a file of one's own stays as it is).
  File("rate=24\n\n# mine\n");
  // An update whose change alters nothing must not save, or the blank line and the "# mine"
  // comment would be replaced by the standard layout.
  UpdateAnimationSettings(Dir(), [](AnimationSettings&) {});
  EXPECT_EQ(FileText(), "rate=24\n\n# mine\n");
}

// Background and reference settings survive a save and load. The background is written as three
// adjacent lines: path, opacity, shown.
TEST_F(AnimationSettingsTest, PlanesAreKeptOnlyOnceSetAndReadBack) {
  AnimationSettings settings;
  settings.background = {"paper/sky.bmp", 80, false};
  settings.reference.opacity = 30;
  settings.export_background = true;
  SaveAnimationSettings(Dir(), settings);
  EXPECT_EQ(LoadAnimationSettings(Dir()).settings, settings);
  const std::string text = FileText();
  EXPECT_NE(text.find("background=paper/sky.bmp\nbackground_opacity=80\nbackground_shown=no\n"),
            std::string::npos);
  EXPECT_NE(text.find("reference_opacity=30\n"), std::string::npos);
  EXPECT_NE(text.find("export_background=yes\n"), std::string::npos);
  // Another window's save keeps the planes the file holds now.
  UpdateAnimationSettings(Dir(), [](AnimationSettings& other) { other.fps = 30; });
  const AnimationSettings kept = LoadAnimationSettings(Dir()).settings;
  EXPECT_EQ(kept.fps, 30);
  EXPECT_EQ(kept.background, settings.background);
  // The fps-only update left both the background and the reference exactly as the file held them.
  EXPECT_EQ(kept.reference, settings.reference);
}

// The defaults with one change.
AnimationSettings Defaults(const std::function<void(AnimationSettings&)>& change = {}) {
  // An empty change function leaves the settings at their defaults.
  AnimationSettings settings;
  if (change) change(settings);
  return settings;
}

// A bad line leaves only its own key at the default while valid lines still apply. A later line
// wins, as when "rate=30" follows a junk line. The problem names the file and quotes the line as
// "line N 'text'", with any trailing CR dropped.
TEST_F(AnimationSettingsTest, ADamagedFileGivesDefaultsWhereItIsDamagedAndOneLine) {
  const struct {
    const char* text;
    AnimationSettings expected;
    const char* problem;  // what the line must contain; "" for none
  } cases[] = {
      {"rate=0\ntiming=hold\n", Defaults([](AnimationSettings& s) { s.timing = Timing::kHold; }),
       "line 1 'rate=0'"},
      {"rate=61\r\nloop=no\r\n", Defaults([](AnimationSettings& s) { s.loop = false; }),
       "line 1 'rate=61'"},
      {"rate=12x\n", Defaults(), "line 1"},
      {"timing=Hold\n", Defaults(), "line 1 'timing=Hold'"},
      {"from=-1\nto=5\n", Defaults([](AnimationSettings& s) { s.to = 5; }), "line 1"},
      {"to=99999999999999\n", Defaults(), "line 1"},
      {"loop=maybe\n", Defaults(), "line 1"},
      {"transparent=1\nscale=2\n", Defaults([](AnimationSettings& s) { s.scale = 2; }),
       "line 1 'transparent=1'"},
      {"scale=9\ntransparent=yes\n", Defaults([](AnimationSettings& s) { s.transparent = true; }),
       "line 1 'scale=9'"},
      {"scale=0\n", Defaults(), "line 1"},
      {"background_opacity=101\n", Defaults(), "line 1 'background_opacity=101'"},
      {"reference_shown=1\n", Defaults(), "line 1"},
      {"rate=24\njust some words\nrate=30\n", Defaults([](AnimationSettings& s) { s.fps = 30; }),
       "line 2 'just some words'"},
      {"=5\nrate=30\n", Defaults([](AnimationSettings& s) { s.fps = 30; }), "line 1 '=5'"},
      {"# a comment\n\nrate=30", Defaults([](AnimationSettings& s) { s.fps = 30; }), ""},
  };
  for (const auto& c : cases) {
    File(c.text);
    const LoadedSettings loaded = LoadAnimationSettings(Dir());
    EXPECT_EQ(loaded.settings, c.expected) << c.text;
    // A fragment of "" means the file must load without a problem. Otherwise the problem must
    // contain both the fragment and the settings file name.
    if (c.problem[0] == '\0') {
      EXPECT_EQ(loaded.problem, "") << c.text;
    } else {
      EXPECT_NE(loaded.problem.find(c.problem), std::string::npos) << loaded.problem;
      EXPECT_NE(loaded.problem.find(kAnimationSettingsName), std::string::npos);
    }
  }
}

// A 1 MiB file of 'x' is refused as "too long" and yields the defaults. A 500-digit rate gives a
// problem shorter than 160 characters, so the quoted line is cut.
TEST_F(AnimationSettingsTest, AFileThatIsNoSettingsFileIsNotReadWhole) {
  File(std::string(1 << 20, 'x'));
  const LoadedSettings too_long = LoadAnimationSettings(Dir());
  EXPECT_EQ(too_long.settings, AnimationSettings());
  EXPECT_NE(too_long.problem.find("too long"), std::string::npos);
  // A long line is quoted short.
  File("rate=" + std::string(500, '9') + "\n");
  EXPECT_LT(LoadAnimationSettings(Dir()).problem.size(), 160u);
}

}  // namespace
}  // namespace kestrin::animation

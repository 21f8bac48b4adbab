// SPDX-License-Identifier: GPL-3.0-or-later
// A folder of drawings for the exposure sheet's tests, with a trash of the
// test's own.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frames/frame_folder.h"
#include "frames/sheet.h"
#include "support/temp_folder.h"

namespace kestrin::testing {

namespace fs = std::filesystem;

// A folder of drawings whose bytes tell them apart ("A" at 000 ...), with
// files beside them that are no frames of the animation.
class SheetFolderTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // The tests' trash is their own, never the user's.
    setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    fs::create_directories(dir_ / "frames");
    for (const auto& [name, text] : kStart) Put(name, text);
  }
  std::string Frames() const { return (dir_ / "frames").string(); }
  // The inode of a file in the frames folder, as a journal records it.
  std::string Inode(const std::string& name) const {
    struct stat st {};
    return lstat((dir_ / "frames" / name).c_str(), &st) == 0 ? std::to_string(st.st_ino) : "0";
  }
  void Put(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / "frames" / name) << text;
  }
  // Every file of the frames folder with its bytes.
  std::map<std::string, std::string> Folder() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir_ / "frames")) {
      if (entry.is_directory()) {
        files[entry.path().filename().string()] = "<folder>";
        continue;
      }
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      files[entry.path().filename().string()] = text.str();
    }
    return files;
  }
  std::vector<SheetStep> Do(SheetAction action, long long number,
                            const std::function<void(std::size_t)>& before_step = {}) const {
    return RunSheetSteps(Frames(), PlanSheetAction(ListFrames(Frames()), action, number),
                         before_step);
  }

  const std::map<std::string, std::string> kStart = {{"000.bmp", "A"},     {"002.bmp", "B"},
                                                     {"003.bmp", "C"},     {"005.bmp", "D"},
                                                     {"003.old.bmp", "x"}, {"notes.txt", "y"}};
};

}  // namespace kestrin::testing

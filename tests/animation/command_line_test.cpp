// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/command_line.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include "support/temp_folder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "animation/decoders.h"
#include "platform/bmp.h"

namespace kestrin::animation {
namespace {

namespace fs = std::filesystem;
using testing::DecodedGif;
using testing::DecodeGif;
using testing::DecodeWebp;

// Each test runs the command line on frames in its own temporary folder and captures what it
// prints in out_ and err_.
class CommandLineTest : public testing::TempFolderTest {
 protected:
  // Writes an 8x6 BMP filled with one colour, so a decoded export can be checked at any single
  // pixel.
  void Frame(const std::string& name, ColorWord colour) {
    Raster raster(8, 6);
    for (int y = 0; y < 6; ++y) raster.FillSpan(y, 0, 8, colour);
    Write(name, EncodeBmp(raster, DefaultBmpLayout()));
  }
  // Every name in the folder with its size, to see that nothing changed.
  std::vector<std::pair<std::string, std::uintmax_t>> Listing() const {
    // Sorted name and size pairs, with directories as size 0, so two listings compare equal
    // whatever order the directory iterator gives.
    std::vector<std::pair<std::string, std::uintmax_t>> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.emplace_back(entry.path().filename().string(),
                         entry.is_regular_file() ? entry.file_size() : 0);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Both streams are cleared first, so err_ holds only this call's output and the one-line checks
  // apply to each case separately.
  int Run(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    return RunCommandLine(args, out_, err_);
  }
  std::ostringstream out_;
  std::ostringstream err_;
};

// Only this program's own options switch to command-line mode, wherever they appear. Other options
// such as "-platform" or a bare folder still open the window.
TEST(WantsCommandLineTest, OnlyOurOwnOptionsLeaveTheWindowOut) {
  EXPECT_FALSE(WantsCommandLine({}));
  EXPECT_FALSE(WantsCommandLine({"-platform", "offscreen"}));
  EXPECT_FALSE(WantsCommandLine({"somefolder"}));
  EXPECT_TRUE(WantsCommandLine({"--export", "a.gif"}));
  EXPECT_TRUE(WantsCommandLine({"--export=a.gif"}));
  EXPECT_TRUE(WantsCommandLine({"--help"}));
  EXPECT_TRUE(WantsCommandLine({"-V"}));
  EXPECT_TRUE(WantsCommandLine({"x", "--fps", "3"}));
}

// The output name keeps its letter case. Without options fps is 12, the folder is ".", to is -1,
// loop is on and force is off.
TEST(ParseCommandLineTest, ReadsEveryOption) {
  const CommandLine line = ParseCommandLine({"--export", "out.GIF", "--fps=24", "--from", "3",
                                             "--to", "1000", "--no-loop", "--force", "frames"});
  EXPECT_EQ(line.action, CommandLine::Action::kExport);
  EXPECT_EQ(line.output, "out.GIF");
  EXPECT_EQ(line.fps, 24);
  EXPECT_EQ(line.from, 3);
  EXPECT_EQ(line.to, 1000);
  EXPECT_FALSE(line.loop);
  EXPECT_TRUE(line.force);
  EXPECT_EQ(line.folder, "frames");
  const CommandLine plain = ParseCommandLine({"--export", "a.mp4"});
  EXPECT_EQ(plain.fps, 12);
  EXPECT_EQ(plain.folder, ".");
  EXPECT_EQ(plain.to, -1);
  EXPECT_TRUE(plain.loop);
  EXPECT_FALSE(plain.force);
  // After "--" a folder may start with a dash.
  EXPECT_EQ(ParseCommandLine({"--export", "a.gif", "--", "--odd"}).folder, "--odd");
}

TEST_F(CommandLineTest, HelpAndVersion) {
  EXPECT_EQ(Run({"--help"}), kExitOk);
  EXPECT_NE(out_.str().find("--export OUT"), std::string::npos);
  EXPECT_EQ(Run({"--version"}), kExitOk);
  EXPECT_EQ(out_.str(), "kestrin 1.0.0\n");
  EXPECT_TRUE(err_.str().empty());
}

// Usage mistakes return kExitUsage, and problems met while exporting return kExitFailed. The
// frames are 000, 001 and a damaged 005, so "--from 2 --to 4" finds no frames and "--from 5" fails
// on 005.bmp.
TEST_F(CommandLineTest, EveryBadInputGetsOneLineAndWritesNothing) {
  Frame("000.bmp", 0x0000FF);
  Frame("001.bmp", 0x00FF00);
  Write("done.gif", {'o', 'l', 'd'});
  Write("005.bmp", {'B', 'M', 0, 0});
  const std::string out = P("out.gif");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;  // a part of the one line
  };
  const Case cases[] = {
      {{"--export"}, kExitUsage, "--export wants a value"},
      {{"--export", P("a.avi"), dir_.string()}, kExitUsage, "unknown output format"},
      {{"--export", P("noextension"), dir_.string()}, kExitUsage, "unknown output format"},
      {{"--export", out, "--fps", "0", dir_.string()}, kExitUsage, "--fps wants"},
      {{"--export", out, "--fps=61", dir_.string()}, kExitUsage, "--fps wants"},
      {{"--export", out, "--fps", "twelve", dir_.string()}, kExitUsage, "not 'twelve'"},
      {{"--export", out, "--fps", "-3", dir_.string()}, kExitUsage, "--fps wants"},
      {{"--export", out, "--from", "", dir_.string()}, kExitUsage, "--from wants"},
      {{"--export", out, "--from", "99999999999999", dir_.string()}, kExitUsage, "--from wants"},
      {{"--export", out, "--from", "5", "--to", "3", dir_.string()}, kExitUsage, "above --to"},
      {{"--export", out, "--fps"}, kExitUsage, "--fps wants a value"},
      {{"--fps", "5", dir_.string()}, kExitUsage, "go with --export"},
      {{"--export", out, "--loop", dir_.string()}, kExitUsage, "unknown option '--loop'"},
      {{"--export", out, dir_.string(), "other"}, kExitUsage, "one frames folder only"},
      {{"--export", P("done.gif"), dir_.string()}, kExitFailed, "already exists (--force"},
      {{"--export", out, "--from", "2", "--to", "4", dir_.string()}, kExitFailed, "no frames in"},
      {{"--export", out, (dir_ / "missing").string()}, kExitFailed, "no frames in"},
      {{"--export", out, "--from", "5", dir_.string()}, kExitFailed, "cannot read frame 005.bmp: "},
  };
  // The listing is taken after setup, so any file a failing case creates or changes, such as
  // out.gif, shows up as a difference.
  const auto before = Listing();
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += arg + " ";
    EXPECT_EQ(Run(c.args), c.status) << shown;
    const std::string line = err_.str();
    EXPECT_NE(line.find(c.says), std::string::npos) << shown << "\n" << line;
    // Exactly one newline: a failure prints a single line and nothing else.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << shown << "\n" << line;
    EXPECT_EQ(line.rfind("kestrin: ", 0), 0u) << line;
    EXPECT_EQ(Listing(), before) << shown;
  }
}

// 002.bmp.txt is not a frame, so from 1 to 3 the run is 001 and 003. The output goes in a
// subfolder that is removed before the listing check.
TEST_F(CommandLineTest, WritesTheRunAndTouchesNothingElse) {
  Frame("000.bmp", 0x0000FF);
  Frame("001.bmp", 0x00FF00);
  Frame("003.bmp", 0xFF0000);
  Frame("004.bmp", 0xFFFFFF);
  Write("002.bmp.txt", {'x'});
  const auto before = Listing();
  fs::create_directory(dir_ / "out");
  const std::string out = (dir_ / "out" / "walk.gif").string();
  EXPECT_EQ(
      Run({"--export", out, "--fps", "10", "--from", "1", "--to", "3", "--no-loop", dir_.string()}),
      kExitOk)
      << err_.str();
  const DecodedGif gif = DecodeGif(out);
  // Frames 001 and 003: the missing 002 is skipped; 10 fps is 10 cs each.
  ASSERT_EQ(gif.frames.size(), 2u);
  EXPECT_EQ(gif.frames[0].picture.Pixel(3, 3), 0x00FF00u);
  EXPECT_EQ(gif.frames[1].picture.Pixel(3, 3), 0xFF0000u);
  EXPECT_EQ(gif.frames[0].duration, 10);
  // With --no-loop the GIF carries no loop count.
  EXPECT_FALSE(gif.loop_count.has_value());
  // Progress lines go to err_ even when the export succeeds.
  EXPECT_NE(err_.str().find("frame 2 of 2"), std::string::npos) << err_.str();
  fs::remove_all(dir_ / "out");
  // No Kestrin.ini, no temporary file, every frame as it was.
  EXPECT_EQ(Listing(), before);

  // An existing output is replaced with --force only.
  Write("walk.webp", {'o', 'l', 'd'});
  EXPECT_EQ(Run({"--export", P("walk.webp"), "--force", dir_.string()}), kExitOk) << err_.str();
  // Without --from and --to all four frames are exported.
  EXPECT_EQ(DecodeWebp(P("walk.webp")).frames.size(), 4u);
}

// A six-byte BMP between two good frames stops an MP4 export with kExitFailed and leaves no output
// file behind.
TEST_F(CommandLineTest, ABrokenFrameInsideTheRunIsNamed) {
  Frame("000.bmp", 0x0000FF);
  Write("001.bmp", {'B', 'M', 0, 0, 0, 0});
  Frame("002.bmp", 0x00FF00);
  const auto before = Listing();
  EXPECT_EQ(Run({"--export", P("walk.mp4"), dir_.string()}), kExitFailed);
  // The last line says which frame and why.
  const std::string said = err_.str();
  // Starting the search at size() - 2 skips the final newline, so rfind finds the newline before
  // the last line.
  const std::size_t last = said.rfind('\n', said.size() - 2);
  EXPECT_EQ(said.substr(last + 1),
            "kestrin: cannot read frame 001.bmp: the file ends before its "
            "picture does (" +
                std::string(kStreamReadError) + ")\n");
  EXPECT_EQ(Listing(), before);
}

}  // namespace
}  // namespace kestrin::animation

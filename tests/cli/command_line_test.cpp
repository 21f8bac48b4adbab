// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_folder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "animation/animation_settings.h"
#include "export/formats.h"
#include "frames/frame_folder.h"
#include "frames/sheet.h"
#include "platform/bmp.h"
#include "support/decoders.h"

namespace kestrin::animation {
namespace {

namespace fs = std::filesystem;
using testing::DecodedGif;
using testing::DecodeGif;
using testing::DecodeWebp;

// Each test works in a fresh folder from TempFolderTest; out_ and err_ hold one run's output at a
// time and Run empties them.
class CommandLineTest : public testing::TempFolderTest {
 protected:
  // An 8 x 6 BMP of one colour, so any pixel of a decoded export tells which frame a picture came
  // from.
  void Frame(const std::string& name, ColorWord colour) {
    Raster raster(8, 6);
    for (int y = 0; y < 6; ++y) raster.FillSpan(y, 0, 8, colour);
    Write(name, EncodeBmp(raster, DefaultBmpLayout()));
  }
  // Every name in the folder with its size, to see that nothing changed.
  std::vector<std::pair<std::string, std::uintmax_t>> Listing() const {
    // Names with sizes, sorted so the order of directory_iterator does not matter; folders count
    // as size 0.
    std::vector<std::pair<std::string, std::uintmax_t>> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.emplace_back(entry.path().filename().string(),
                         entry.is_regular_file() ? entry.file_size() : 0);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs `body` in a child process and returns what it said, or a
  // complaint when the child did not end well.
  static std::string InChild(const std::function<std::string()>& body) {
    // The pipe carries the child's result back; forking keeps setuid, setrlimit and any crash
    // inside the child, away from the test process.
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return "no pipe";
    const pid_t child = fork();
    if (child < 0) return "no fork";
    if (child == 0) {
      close(pipe_fds[0]);
      const std::string said = body();
      const auto size = static_cast<ssize_t>(said.size());
      // _exit skips the atexit handlers and stdio flushing inherited from the test process; status
      // 4 marks a short write.
      _exit(write(pipe_fds[1], said.data(), said.size()) == size ? 0 : 4);
    }
    // The parent closes its own write end first: read returns 0 only once every write end is
    // closed, so otherwise the loop would block after the child exits.
    close(pipe_fds[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
    close(pipe_fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal or exiting non-zero gets a marker appended, so an exact
    // comparison of what it said fails.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) said += " [child failed]";
    return said;
  }
  // The exit status and the error output of a command-line run.
  static std::string Said(const std::vector<std::string>& args) {
    // Uses streams of its own and returns the status then the error output, e.g. "1 kestrin: ...",
    // a string a child can send through the pipe.
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunCommandLine(args, out, err);
    return std::to_string(status) + " " + err.str();
  }

  int Run(const std::vector<std::string>& args) {
    // Emptying both streams keeps each case's output apart from the case before.
    out_.str("");
    err_.str("");
    return RunCommandLine(args, out_, err_);
  }
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(CommandLineTest, BackgroundGoesUnderTheFramesOnlyWhenAsked) {
  // Frames black with a white pixel at (1, 1); the background green.
  for (const char* name : {"000.bmp", "001.bmp"}) {
    Raster frame(8, 6);
    for (int y = 0; y < 6; ++y) frame.FillSpan(y, 0, 8, 0x000000);
    frame.SetPixel(1, 1, RgbWord(255, 255, 255));
    Write(name, EncodeBmp(frame, DefaultBmpLayout()));
  }
  // No background set: one line, nothing written.
  EXPECT_EQ(Said({"--export", P("none.gif"), "--background", Dir()}),
            "1 kestrin: " + Dir() +
                ": no background picture is set (the window's Animation menu sets one)\n");
  EXPECT_FALSE(fs::exists(P("none.gif")));
  Raster paper(8, 6);
  for (int y = 0; y < 6; ++y) paper.FillSpan(y, 0, 8, RgbWord(0, 160, 0));
  Write("paper.bmp", EncodeBmp(paper, DefaultBmpLayout()));
  // From here the folder's settings name paper.bmp as the background and ask for transparency.
  const std::string settings = "background=paper.bmp\ntransparent=yes\n";
  Write(kAnimationSettingsName, {settings.begin(), settings.end()});
  const std::filesystem::path png_folder = dir_ / "png";
  fs::create_directory(png_folder);
  const struct {
    std::vector<std::string> flags;
    bool background;
  } cases[] = {{{"--background"}, true}, {{}, false}};
  // Each case exports a GIF and a PNG sequence, then checks (5, 4), a black pixel of the frame,
  // and (1, 1), the white stroke.
  for (const auto& c : cases) {
    // Earlier outputs are removed first, so the second case does not fail on files that already
    // exist.
    fs::remove(P("out.gif"));
    for (const auto& f : fs::directory_iterator(png_folder)) fs::remove(f.path());
    for (const std::string& out : {P("out.gif"), (png_folder / "%03d.png").string()}) {
      std::vector<std::string> args = {"--export", out};
      args.insert(args.end(), c.flags.begin(), c.flags.end());
      args.push_back(Dir());
      ASSERT_EQ(Run(args), kExitOk) << err_.str();
    }
    const DecodedGif gif = DecodeGif(P("out.gif"));
    // 001.png comes from 001.bmp, the second frame.
    const testing::DecodedPng png = testing::DecodePng((png_folder / "001.png").string());
    for (const auto& [picture, alpha] :
         {std::pair{&gif.frames.front().picture, &gif.frames.front().alpha},
          std::pair{&png.picture, &png.alpha}}) {
      // With it: the green where the frame was black, opaque; the stroke on top.
      EXPECT_EQ(picture->Pixel(5, 4) == RgbWord(0, 160, 0), c.background);
      EXPECT_EQ(picture->Pixel(1, 1), RgbWord(255, 255, 255));
      // alpha is row-major at width 8, so 4 * 8 + 5 is pixel (5, 4): opaque with the background,
      // transparent without it as the settings ask.
      EXPECT_EQ((*alpha)[4 * 8 + 5] != 0, c.background);
    }
  }
}

TEST_F(CommandLineTest, AReferenceImportGoesIntoItsOwnFolderNeverAmongTheFrames) {
  Frame("000.bmp", 0x000000);
  Raster picture(16, 12);
  for (int y = 0; y < 12; ++y) picture.FillSpan(y, 0, 16, RgbWord(90, 90, 90));
  Write("still.bmp", EncodeBmp(picture, DefaultBmpLayout()));
  const auto frames_before = ListFrames(Dir());
  // The import writes into a "reference" subfolder; the folder's frame list is the same before and
  // after.
  ASSERT_EQ(Run({"--import", P("still.bmp"), "--reference", Dir()}), kExitOk) << err_.str();
  EXPECT_EQ(ListFrames(Dir()), frames_before);
  const auto reference = ListFrames(P("reference"));
  ASSERT_EQ(reference.size(), 1u);
  // Its option goes with --import only, and --background with --export.
  EXPECT_EQ(Run({"--export", P("a.gif"), "--reference", Dir()}), kExitUsage);
  EXPECT_EQ(Run({"--import", P("still.bmp"), "--background", Dir()}), kExitUsage);
  EXPECT_EQ(Run({"--export", P("a.gif"), "--background", "--transparent", Dir()}), kExitUsage);
}

TEST(WantsCommandLineTest, OnlyOurOwnOptionsLeaveTheWindowOut) {
  // Empty arguments, Qt's -platform with its value and a bare folder leave the window to start; an
  // own option anywhere, with "=" or as -V, picks the command line.
  EXPECT_FALSE(WantsCommandLine({}));
  EXPECT_FALSE(WantsCommandLine({"-platform", "offscreen"}));
  EXPECT_FALSE(WantsCommandLine({"somefolder"}));
  EXPECT_TRUE(WantsCommandLine({"--export", "a.gif"}));
  EXPECT_TRUE(WantsCommandLine({"--export=a.gif"}));
  EXPECT_TRUE(WantsCommandLine({"--help"}));
  EXPECT_TRUE(WantsCommandLine({"-V"}));
  EXPECT_TRUE(WantsCommandLine({"x", "--fps", "3"}));
}

TEST(ParseCommandLineTest, ReadsEveryOption) {
  // --fps comes with "=", the others as separate words; the output name keeps its case as given.
  const CommandLine line = ParseCommandLine({"--export", "out.GIF", "--fps=24", "--from", "3",
                                             "--to", "1000", "--no-loop", "--force", "frames"});
  EXPECT_EQ(line.action, CommandLine::Action::kExport);
  EXPECT_EQ(line.output, "out.GIF");
  EXPECT_EQ(line.fps.value_or(0), 24);
  EXPECT_EQ(line.from.value_or(-2), 3);
  EXPECT_EQ(line.to.value_or(-2), 1000);
  // --no-loop sets loop to false, unlike leaving it out, which sets nothing.
  EXPECT_EQ(line.loop, std::optional<bool>(false));
  EXPECT_TRUE(line.force);
  EXPECT_EQ(line.folder, "frames");
  const CommandLine plain = ParseCommandLine({"--export", "a.mp4"});
  // What is not given is left to the folder's settings.
  EXPECT_FALSE(plain.fps || plain.timing || plain.from || plain.to || plain.loop);
  EXPECT_EQ(plain.folder, ".");
  EXPECT_FALSE(plain.force);
  // Qt's options, and their values, mean nothing here and are let be.
  const CommandLine with_qt =
      ParseCommandLine({"-platform", "offscreen", "--export", "a.gif", "-style=fusion", "frames"});
  EXPECT_EQ(with_qt.output, "a.gif");
  EXPECT_EQ(with_qt.folder, "frames");
  // After "--" a folder may start with a dash.
  EXPECT_EQ(ParseCommandLine({"--export", "a.gif", "--", "--odd"}).folder, "--odd");
}

TEST_F(CommandLineTest, HelpAndVersion) {
  EXPECT_EQ(Run({"--help"}), kExitOk);
  // The help text names "--export OUT"; the version line is compared whole.
  EXPECT_NE(out_.str().find("--export OUT"), std::string::npos);
  EXPECT_EQ(Run({"--version"}), kExitOk);
  EXPECT_EQ(out_.str(), "kestrin 1.0.0\n");
  EXPECT_TRUE(err_.str().empty());
}

TEST_F(CommandLineTest, EveryBadInputGetsOneLineAndWritesNothing) {
  Frame("000.bmp", 0x0000FF);
  Frame("001.bmp", 0x00FF00);
  Write("done.gif", {'o', 'l', 'd'});
  // 005.bmp is four bytes, a signature and nothing more, so reading it fails; huge/000.bmp is 600
  // x 1, under the limit until scaled by 8 to 4800 x 8.
  Write("005.bmp", {'B', 'M', 0, 0});
  fs::create_directory(dir_ / "seq");
  Write("seq/001.png", {'o', 'l', 'd'});
  fs::create_directory(dir_ / "huge");
  Write("huge/000.bmp", EncodeBmp(Raster(600, 1), DefaultBmpLayout()));
  const std::string out = P("out.gif");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;  // a part of the one line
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
      // Under hold timing 001 holds through 002 to 004.
      {{"--export", out, "--timing", "skip", "--from", "2", "--to", "4", dir_.string()},
       kExitFailed,
       "no frames from"},
      {{"--export", out, (dir_ / "missing").string()}, kExitFailed, "no folder"},
      {{"--export", out, "--from", "5", dir_.string()}, kExitFailed, "cannot read frame 005.bmp: "},
      {{"--export", out, "--scale", "0", dir_.string()}, kExitUsage, "--scale wants"},
      {{"--export", out, "--scale=9", dir_.string()}, kExitUsage, "from 1 to 8, not '9'"},
      {{"--export", P("a.mp4"), "--transparent", dir_.string()},
       kExitUsage,
       "Video, H.264 cannot be transparent (.gif, .webp and .png can); leave out --transparent"},
      {{"--export", out, "--transparent", "--opaque", dir_.string()},
       kExitUsage,
       "--transparent and --opaque: give one of them"},
      {{"--export", P("seq/frames.png"), dir_.string()}, kExitUsage, "needs one number field"},
      {{"--export", P("seq/%d_%02d.png"), dir_.string()}, kExitUsage, "one number field, not more"},
      {{"--export", P("seq/%s.png"), dir_.string()}, kExitUsage, "'%s' is no number field"},
      {{"--export", P("gone/%03d.png"), dir_.string()}, kExitFailed, "no folder " + P("gone")},
      {{"--export", P("seq/%03d.png"), "--to", "1", dir_.string()},
       kExitFailed,
       P("seq/001.png") + " already exists (--force replaces it)"},
      {{"--export", P("seq/%03d.png"), "--to", "0", "--scale", "8", P("huge")},
       kExitFailed,
       "frame 000.bmp scaled by 8 is 4800 x 8 pixels: an export takes at most 4096 x 4096 pixels"},
  };
  // The listing is taken once after the folder is set up; every failing case must leave the same
  // names and sizes, so no partial output or temporary file may stay.
  const auto before = Listing();
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += arg + " ";
    EXPECT_EQ(Run(c.args), c.status) << shown;
    const std::string line = err_.str();
    EXPECT_NE(line.find(c.says), std::string::npos) << shown << "\n" << line;
    // Exactly one newline: the message is a single line ended by it.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << shown << "\n" << line;
    EXPECT_EQ(line.rfind("kestrin: ", 0), 0u) << line;
    EXPECT_EQ(Listing(), before) << shown;
  }
}

TEST_F(CommandLineTest, WritesTheRunAndTouchesNothingElse) {
  Frame("000.bmp", 0x0000FF);
  Frame("001.bmp", 0x00FF00);
  Frame("003.bmp", 0xFF0000);
  Frame("004.bmp", 0xFFFFFF);
  // A name that starts like frame 002 but ends in .txt is no frame.
  Write("002.bmp.txt", {'x'});
  const auto before = Listing();
  fs::create_directory(dir_ / "out");
  const std::string out = (dir_ / "out" / "walk.gif").string();
  // From 1 to 3 with skip timing takes 001 and 003 only.
  EXPECT_EQ(Run({"--export", out, "--fps", "10", "--from", "1", "--to", "3", "--no-loop",
                 "--timing", "skip", dir_.string()}),
            kExitOk)
      << err_.str();
  const DecodedGif gif = DecodeGif(out);
  // Frames 001 and 003: the missing 002 is skipped; 10 fps is 10 cs each.
  ASSERT_EQ(gif.frames.size(), 2u);
  EXPECT_EQ(gif.frames[0].picture.Pixel(3, 3), 0x00FF00u);
  EXPECT_EQ(gif.frames[1].picture.Pixel(3, 3), 0xFF0000u);
  EXPECT_EQ(gif.frames[0].duration, 10);
  // --no-loop leaves the GIF with no loop count.
  EXPECT_FALSE(gif.loop_count.has_value());
  // Progress on the error stream counts the frames written, here 2 of 2.
  EXPECT_NE(err_.str().find("frame 2 of 2"), std::string::npos) << err_.str();
  fs::remove_all(dir_ / "out");
  // No Kestrin.ini, no temporary file, every frame as it was.
  EXPECT_EQ(Listing(), before);

  // An existing output is replaced with --force only.
  Write("walk.webp", {'o', 'l', 'd'});
  EXPECT_EQ(Run({"--export", P("walk.webp"), "--force", dir_.string()}), kExitOk) << err_.str();
  // Four drawings give four WebP frames: with no settings the timing is hold, which a WebP keeps
  // in its delays, not in repeated pictures.
  EXPECT_EQ(DecodeWebp(P("walk.webp")).frames.size(), 4u);
}

// `--export png/%03d.png --transparent --scale 2`: one file a drawing,
// named by its number, read back by libpng; the folder's settings give the
// transparency and scale when the line does not, --opaque and --scale
// override them, and the settings file is never written.
TEST_F(CommandLineTest, WritesAPngSequenceTransparentAndScaled) {
  Frame("000.bmp", 0x0000FF);
  Frame("002.bmp", 0x00FF00);
  Frame("003.bmp", 0xFF0000);
  fs::create_directory(dir_ / "png");
  // 8 x 6 frames scaled by 2 become 16 x 12.
  EXPECT_EQ(Run({"--export", P("png/%03d.png"), "--transparent", "--scale", "2", Dir()}), kExitOk)
      << err_.str();
  EXPECT_NE(err_.str().find("transparent, scaled by 2, to"), std::string::npos) << err_.str();
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_ / "png")) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  // One file per drawing, named by its frame number, so the gap at 001 stays a gap.
  EXPECT_EQ(names, (std::vector<std::string>{"000.png", "002.png", "003.png"}));
  // A frame of one colour is all background: see-through everywhere.
  const testing::DecodedPng png = testing::DecodePng(P("png/002.png"));
  EXPECT_EQ(png.picture.Width(), 16);
  EXPECT_EQ(png.picture.Height(), 12);
  EXPECT_TRUE(png.has_alpha);
  // All 16 * 12 = 192 alpha values are 0.
  EXPECT_EQ(std::count(png.alpha.begin(), png.alpha.end(), 0), 16 * 12);

  // The settings give rate, transparency and scale 3; the line below gives none of them.
  const std::string settings = "rate=12\ntransparent=yes\nscale=3\n";
  Write(kAnimationSettingsName, {settings.begin(), settings.end()});
  const auto before = Listing();
  EXPECT_EQ(Run({"--export", P("from-file.gif"), Dir()}), kExitOk) << err_.str();
  const DecodedGif gif = DecodeGif(P("from-file.gif"));
  // 8 x 6 scaled by 3 is 24 x 18, and all 432 of its pixels are see-through.
  EXPECT_EQ(gif.frames.front().picture.Width(), 24);
  EXPECT_EQ(std::count(gif.frames[1].alpha.begin(), gif.frames[1].alpha.end(), 0), 24 * 18);
  // The line's --opaque and --scale 1 override the settings: the frames' own width and no
  // transparent pixel.
  EXPECT_EQ(Run({"--export", P("over.gif"), "--opaque", "--scale", "1", Dir()}), kExitOk);
  const DecodedGif opaque = DecodeGif(P("over.gif"));
  EXPECT_EQ(opaque.frames.front().picture.Width(), 8);
  EXPECT_EQ(std::count(opaque.frames[1].alpha.begin(), opaque.frames[1].alpha.end(), 0), 0);
  // The file's transparency is left out where a format cannot hold it.
  EXPECT_EQ(Run({"--export", P("video.mp4"), Dir()}), kExitOk) << err_.str();
  fs::remove(P("from-file.gif"));
  fs::remove(P("over.gif"));
  fs::remove(P("video.mp4"));
  // before was taken after the settings file was written, so an equal listing shows no run rewrote
  // it.
  EXPECT_EQ(Listing(), before);
}

// Root replacing with --force in a shared sticky folder (/tmp-like), where
// another user laid a link under the output's name to root's own file: the
// link is not followed, for a sequence as for one file; nothing is written
// and root's file keeps its bytes.
TEST_F(CommandLineTest, ForceNeverFollowsAnotherUsersLinkInASharedFolder) {
  // Making a link that another user owns needs root.
  if (geteuid() != 0) GTEST_SKIP() << "only root can make links that other users own";
  constexpr uid_t kNobody = 65534;
  Frame("000.bmp", 0x0000FF);
  Frame("001.bmp", 0x00FF00);
  fs::create_directory(dir_ / "shared");
  // 01777 lets anyone create entries and, with the sticky bit, only an entry's owner remove or
  // rename it.
  ASSERT_EQ(chmod(P("shared").c_str(), 01777), 0);
  Write("rootfile", {'s', 'e', 'c', 'r', 'e', 't'});
  for (const char* laid : {"f000.png", "walk.gif"}) {
    fs::create_symlink(P("rootfile"), dir_ / "shared" / laid);
    // lchown changes the link itself, not rootfile, so the link belongs to nobody while its target
    // stays root's.
    ASSERT_EQ(lchown(P(std::string("shared/") + laid).c_str(), kNobody, kNobody), 0);
  }
  const struct {
    std::string out;
    std::string said;
  } cases[] = {
      {P("shared/f%03d.png"), "cannot write " + P("shared/f000.png") + ": permission denied"},
      {P("shared/walk.gif"), "cannot write " + P("shared/walk.gif") + ": permission denied"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run({"--export", c.out, "--force", Dir()}), kExitFailed) << c.out;
    EXPECT_NE(err_.str().find("kestrin: " + c.said + "\n"), std::string::npos) << err_.str();
    std::ifstream in(P("rootfile"));
    // rootfile still holds its six bytes.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "secret") << c.out;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_ / "shared")) {
      // Every entry is still a link and the two names are the only ones: the export neither wrote
      // through a link nor put a file in its place.
      EXPECT_TRUE(fs::is_symlink(e.path())) << e.path();
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"f000.png", "walk.gif"})) << c.out;
  }
}

// Values read from the folder's settings file and names given on the line
// reach the terminal with their control characters escaped: nothing said
// can move the cursor, ring the bell or retitle the terminal, and each
// message stays one line. Japanese passes as it is.
TEST_F(CommandLineTest, ControlCharactersAreShownEscaped) {
  Frame("000.bmp", 0x0000FF);
  const std::string settings =
      "rate=12\nloop=\x1b]0;\xe7\xb5\xb5\x07\x1b[2J\x7f\xc2\x9b"
      "1m\n";
  Write(kAnimationSettingsName, {settings.begin(), settings.end()});
  const struct {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{"--export", P("a.gif"), Dir()},
       "kestrin: Kestrin-animation.ini: line 2 'loop=\\x1B]0;絵\\x07\\x1B[2J\\x7F\\u009B1m' is "
       "no setting; the default is used for it\n"},
      {{"--import", P("絵\x1b[31m\n.png"), Dir()},
       "kestrin: " + P("絵\\x1B[31m\\x0A.png") + ": there is no such file\n"},
      {{"--export", P("\x1b[8m.gif"), "--fps", "\x07"},
       "kestrin: --fps wants a whole number from 1 to 60, not '\\x07'\n"},
  };
  for (const auto& c : cases) {
    // The status is left unchecked: only what reaches the terminal matters here.
    Run(c.args);
    const std::string said = err_.str();
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    for (const char ch : said) {
      const auto byte = static_cast<unsigned char>(ch);
      // Bytes of 0x80 and above pass this check, as UTF-8 needs, so the C1 control's bytes C2 9B
      // are looked for separately below.
      EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7F)) << said;
    }
    EXPECT_EQ(said.find("\xc2\x9b"), std::string::npos) << said;
  }
}

// Frame numbers as times: 000, 002 and 005 with hold timing are shown for
// 2, 3 and 1 frame times, one picture each in a GIF or WebP (the hold is
// in its delay) and repeated in a video, which keeps one rate.
TEST_F(CommandLineTest, HoldTimingTimesEachDrawingByItsNumber) {
  Frame("000.bmp", 0x0000FF);
  Frame("002.bmp", 0x00FF00);
  Frame("005.bmp", 0xFF0000);
  const auto before = Listing();
  fs::create_directory(dir_ / "out");
  const auto out = [&](const std::string& name) { return (dir_ / "out" / name).string(); };
  struct Case {
    std::vector<std::string> extra;
    std::vector<int> gif;   // centiseconds
    std::vector<int> webp;  // milliseconds
  };
  // Hold at 10 fps: 000 covers times 0 and 1, 002 times 2 to 4, 005 one time, so 20, 30 and 10 cs.
  // At 12 fps the ends 2/12, 5/12 and 6/12 s round to 17, 42 and 50 cs, giving 17, 25 and 8;
  // rounding ends, not delays, keeps the total at 50. WebP in ms: 167, 417, 500.
  const Case cases[] = {
      {{"--timing", "hold", "--fps", "10"}, {20, 30, 10}, {200, 300, 100}},
      {{"--timing=hold"}, {17, 25, 8}, {167, 250, 83}},  // 12 fps: rounded, never drifting
      {{"--timing", "skip", "--fps", "10"}, {10, 10, 10}, {100, 100, 100}},
      // A range that starts inside the hold of 002 and ends inside that of 005.
      {{"--timing", "hold", "--fps", "10", "--from", "3", "--to", "5"}, {20, 10}, {200, 100}},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.extra) shown += arg + " ";
    for (const char* ext : {"gif", "webp"}) {
      std::vector<std::string> args = {"--export", out(std::string("a.") + ext)};
      args.insert(args.end(), c.extra.begin(), c.extra.end());
      args.push_back(Dir());
      ASSERT_EQ(Run(args), kExitOk) << shown << err_.str();
      std::vector<int> delays;
      // GIF delays are in centiseconds and WebP's in milliseconds, each compared with its own
      // list.
      for (const auto& f : ext == std::string("gif") ? DecodeGif(out("a.gif")).frames
                                                     : DecodeWebp(out("a.webp")).frames) {
        delays.push_back(f.duration);
      }
      EXPECT_EQ(delays, ext == std::string("gif") ? c.gif : c.webp) << ext << " " << shown;
      fs::remove(out(std::string("a.") + ext));
    }
  }
  const DecodedGif gif =
      (Run({"--export", out("c.gif"), "--timing", "hold", Dir()}), DecodeGif(out("c.gif")));
  ASSERT_EQ(gif.frames.size(), 3u);
  EXPECT_EQ(gif.frames[1].picture.Pixel(3, 3), 0x00FF00u);
  EXPECT_EQ(gif.frames[2].picture.Pixel(3, 3), 0xFF0000u);
  ASSERT_EQ(Run({"--export", out("v.mp4"), "--timing", "hold", Dir()}), kExitOk) << err_.str();
  // A video keeps one rate, so holds of 2, 3 and 1 repeat pictures to 6 frames; skip timing gives
  // one per drawing, 3.
  EXPECT_EQ(testing::DecodeVideo(out("v.mp4")).frames.size(), 6u);
  ASSERT_EQ(Run({"--export", out("s.mp4"), "--timing", "skip", Dir()}), kExitOk) << err_.str();
  EXPECT_EQ(testing::DecodeVideo(out("s.mp4")).frames.size(), 3u);
  // A folder whose settings say nothing is timed by its numbers.
  ASSERT_EQ(Run({"--export", out("d.mp4"), Dir()}), kExitOk) << err_.str();
  EXPECT_EQ(testing::DecodeVideo(out("d.mp4")).frames.size(), 6u);
  fs::remove_all(dir_ / "out");
  EXPECT_EQ(Listing(), before);
}

// The folder's Kestrin-animation.ini is where an export starts; the
// command line overrides it and never writes it.
TEST_F(CommandLineTest, TheFoldersSettingsAreTheStart) {
  Frame("000.bmp", 0x0000FF);
  Frame("002.bmp", 0x00FF00);
  const std::string settings = "rate=24\ntiming=hold\nloop=no\n";
  Write(kAnimationSettingsName, std::vector<std::uint8_t>(settings.begin(), settings.end()));
  const auto before = Listing();
  const auto file_text = [&] {
    std::ifstream in(P(kAnimationSettingsName), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string text = file_text();
  fs::create_directory(dir_ / "out");
  const std::string out = (dir_ / "out" / "a.gif").string();
  ASSERT_EQ(Run({"--export", out, Dir()}), kExitOk) << err_.str();
  DecodedGif gif = DecodeGif(out);
  ASSERT_EQ(gif.frames.size(), 2u);
  EXPECT_EQ(gif.frames[0].duration, 8);  // two frame times at 24 fps
  // loop=no from the settings leaves the GIF with no loop count.
  EXPECT_EQ(gif.loop_count, std::optional<int>());
  EXPECT_NE(err_.str().find("at 24 fps, hold timing"), std::string::npos) << err_.str();
  ASSERT_EQ(Run({"--export", out, "--force", "--fps", "12", Dir()}), kExitOk) << err_.str();
  gif = DecodeGif(out);
  // Two frame times at 12 fps are 16.67 cs, rounded to 17.
  EXPECT_EQ(gif.frames[0].duration, 17);
  ASSERT_EQ(Run({"--export", out, "--force", "--timing", "skip", "--fps", "10", Dir()}), kExitOk);
  EXPECT_EQ(DecodeGif(out).frames[0].duration, 10);
  // The settings text is byte for byte the same after three runs.
  EXPECT_EQ(file_text(), text);

  // A damaged file: one line about it, then the export goes on with the
  // defaults where it is damaged.
  const std::string damaged = "rate=500\ntiming=hold\n";
  Write(kAnimationSettingsName, std::vector<std::uint8_t>(damaged.begin(), damaged.end()));
  // rate=500 is out of range and falls back to 12, while timing=hold from the same file is kept.
  ASSERT_EQ(Run({"--export", out, "--force", Dir()}), kExitOk) << err_.str();
  EXPECT_EQ(err_.str().rfind("kestrin: ", 0), 0u);
  EXPECT_NE(err_.str().find(kAnimationSettingsName), std::string::npos) << err_.str();
  EXPECT_EQ(DecodeGif(out).frames[0].duration, 17);  // 12 fps, held
  EXPECT_EQ(file_text(), damaged);
  fs::remove_all(dir_ / "out");
}

TEST_F(CommandLineTest, ABrokenFrameInsideTheRunIsNamed) {
  Frame("000.bmp", 0x0000FF);
  // Six bytes, signature and zeros; the frames on either side are whole.
  Write("001.bmp", {'B', 'M', 0, 0, 0, 0});
  Frame("002.bmp", 0x00FF00);
  const auto before = Listing();
  EXPECT_EQ(Run({"--export", P("walk.mp4"), dir_.string()}), kExitFailed);
  // The last line says which frame and why.
  const std::string said = err_.str();
  // Searching back from the second-last character skips the final newline, so `last` is the
  // newline before the last line; with one line only, rfind gives npos and npos + 1 wraps to 0,
  // the whole text.
  const std::size_t last = said.rfind('\n', said.size() - 2);
  EXPECT_EQ(said.substr(last + 1),
            "kestrin: cannot read frame 001.bmp: the file ends before its "
            "picture does (" +
                std::string(kStreamReadError) + ")\n");
  EXPECT_EQ(Listing(), before);
}

// A BMP whose headers declare width x height at 8 bits, RLE-compressed,
// with one palette entry and nothing but the end of the picture: a few
// bytes of file that a decoder would make a huge picture of.
std::vector<std::uint8_t> HugeRleBmp(int width, int height) {
  // Little-endian BMP layout: a 14-byte file header, a 40-byte info header at 14, one 4-byte
  // palette entry, pixel data at 58.
  std::vector<std::uint8_t> b(64, 0);
  // Stores v least-significant byte first, as BMP fields are kept.
  const auto put32 = [&b](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, 64);
  put32(10, 14 + 40 + 4);  // pixels after the one palette entry
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  b[26] = 1;     // planes
  b[28] = 8;     // bits
  put32(30, 1);  // RLE8
  put32(34, 6);  // bytes of pixel data
  put32(46, 1);  // colours used
  // The RLE8 escape pair 0, 1 ends the picture at once; the six declared data bytes cover it and
  // the zeros after.
  b[58] = 0;     // end of line, end of picture
  b[59] = 1;
  return b;
}

// The one line each problem with the folder, the range or the output
// gets, its exit status, and that nothing in the folder changed.
TEST_F(CommandLineTest, EachProblemIsNamedInItsOwnLine) {
  Frame("000.bmp", 0x0000FF);
  Frame("001.bmp", 0x00FF00);
  // 000, 001 and 012 give the folder the range "000 to 012" the messages quote.
  Frame("012.bmp", 0x00FF00);
  fs::create_directory(dir_ / "empty");
  fs::create_directory(dir_ / "dir.gif");
  fs::create_directory(dir_ / "huge");
  fs::create_directory(dir_ / "later");
  // huge/000.bmp declares 8192 x 8192 and later/001.bmp 4097 x 2, one column over the limit; both
  // files are tiny, so the refusal rests on the declared size.
  Write("huge/000.bmp", HugeRleBmp(8192, 8192));
  Write("later/000.bmp", EncodeBmp(Raster(8, 6), DefaultBmpLayout()));
  Write("later/001.bmp", HugeRleBmp(4097, 2));
  const std::string out = P("out.gif");
  const std::string d = Dir();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string line;
  };
  // Without --timing, hold applies, and 012 as the last drawing holds one frame time only, so
  // nothing lies from 013 on.
  const Case cases[] = {
      {{"--export", out, P("missing")}, kExitFailed, "no folder " + P("missing")},
      {{"--export", out, P("000.bmp")}, kExitFailed, P("000.bmp") + " is not a folder"},
      {{"--export", out, "--timing", "skip", "--from", "50", "--to", "60", d},
       kExitFailed,
       "no frames from 050 to 060 in " + d + " (it has 000 to 012)"},
      {{"--export", out, "--from", "13", d},
       kExitFailed,
       "no frames from 013 on in " + d + " (it has 000 to 012)"},
      {{"--export", out, "--timing", "skip", "--from", "5", "--to", "5", d},
       kExitFailed,
       "no frame 005 in " + d + " (it has 000 to 012)"},
      {{"--export", out, P("empty")}, kExitFailed, "no frames in " + P("empty")},
      {{"--export", P("dir.gif"), d},
       kExitFailed,
       P("dir.gif") + " is a folder; name a file to write"},
      {{"--export", P("dir.gif"), "--force", d},
       kExitFailed,
       P("dir.gif") + " is a folder; name a file to write"},
      {{"--export", P("huge.mp4"), P("huge")},
       kExitFailed,
       "frame 000.bmp is 8192 x 8192 pixels: an export takes at most 4096 x 4096 pixels"},
      {{"--export", P("later.webp"), P("later")},
       kExitFailed,
       "frame 001.bmp is 4097 x 2 pixels: an export takes at most 4096 x 4096 pixels"},
      {{"--export", out, "--export", P("b.gif"), d},
       kExitUsage,
       "--export is given twice; give it once"},
      {{"--export", out, "--fps=3", "--fps", "4", d},
       kExitUsage,
       "--fps is given twice; give it once"},
      {{"--export", out, "--force", d, "--force"},
       kExitUsage,
       "--force is given twice; give it once"},
      {{"--export", out, "--timing", "twos", d},
       kExitUsage,
       "--timing wants hold or skip, not 'twos'"},
      {{"--export", out, "--timing=", d}, kExitUsage, "--timing wants hold or skip, not ''"},
      {{"--export", out, "--timing"}, kExitUsage, "--timing wants a value"},
      {{"--export", out, "--timing=hold", "--timing", "skip", d},
       kExitUsage,
       "--timing is given twice; give it once"},
      {{"--timing", "hold", d},
       kExitUsage,
       "the options --fps, --timing, --from, --to, --no-loop, --audio, --audio-offset, "
       "--transparent, --opaque, --scale and --force go with --export OUT"},
      {{"-h", "--help"}, kExitUsage, "--help is given twice; give it once"},
      {{"--force=yes", "--export", out, d}, kExitUsage, "--force takes no value"},
      {{"--bogus"}, kExitUsage, "unknown option '--bogus' (kestrin --help lists the options)"},
  };
  const auto before = Listing();
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += arg + " ";
    EXPECT_EQ(Run(c.args), c.status) << shown;
    // The whole error output must equal the line: no progress or other line is said before a
    // failure.
    EXPECT_EQ(err_.str(), "kestrin: " + c.line + "\n") << shown;
    EXPECT_EQ(Listing(), before) << shown;
  }
}

// Run as an ordinary user (root reads any folder, so the case would prove
// nothing as root): a folder nobody may read is named as such.
TEST_F(CommandLineTest, AnUnreadableFolderIsNamed) {
  fs::create_directory(dir_ / "locked");
  Write("locked/000.bmp", EncodeBmp(Raster(8, 6), DefaultBmpLayout()));
  fs::permissions(dir_ / "locked", fs::perms::none);
  const std::string locked = P("locked");
  const std::string said = InChild([&] {
    // setgid goes first: once setuid drops root, the group can no longer be changed. A failed drop
    // returns "root", which the expectation below does not match.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return std::string("root");
    return Said({"--export", P("out.gif"), locked});
  });
  // Access is given back so the temporary folder can be removed.
  fs::permissions(dir_ / "locked", fs::perms::owner_all);
  EXPECT_EQ(said, "1 kestrin: cannot read folder " + locked + ": permission denied\n");
  EXPECT_FALSE(fs::exists(P("out.gif")));
}

// Under an address-space limit too small for a frame's picture, the line
// names the frame; nothing escapes and nothing is written.
TEST_F(CommandLineTest, RunningOutOfMemoryNamesTheFrame) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
  Write("000.bmp", HugeRleBmp(4096, 4096));  // 48 MB to decode
  const std::string said = InChild([&] {
    // The first field of /proc/self/statm is the process's total size in pages.
    long pages = 0;
    if (FILE* statm = fopen("/proc/self/statm", "r")) {
      if (fscanf(statm, "%ld", &pages) != 1) pages = 0;
      fclose(statm);
    }
    // The limit is the current size plus 24 MiB: room to run, but less than the frame's picture
    // needs.
    const rlim_t room =
        static_cast<rlim_t>(pages) * static_cast<rlim_t>(getpagesize()) + (24ULL << 20);
    const rlimit limit{room, room};
    // Without a known size or an accepted limit the child says "no limit", and the expectations
    // below fail.
    if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) return std::string("no limit");
    return Said({"--export", P("out.gif"), Dir()});
  });
  // Other lines may come first; only the last "kestrin: " message is compared.
  const std::size_t last = said.rfind("kestrin: ");
  EXPECT_EQ(said.substr(0, 2), "1 ");
  EXPECT_EQ(said.substr(last), "kestrin: not enough memory to read frame 000.bmp\n") << said;
  EXPECT_FALSE(fs::exists(P("out.gif")));
}

TEST(ChooseStartTest, OurOptionsAndUnknownOnesGoToTheCommandLineAndQtsToQt) {
  // with(set) makes an environment lookup giving "x" for the names in set and "" for every other
  // name, as if only those variables were set.
  const auto with = [](const std::vector<std::string>& set) {
    return [set](const char* name) {
      return std::find(set.begin(), set.end(), name) != set.end() ? std::string("x")
                                                                  : std::string();
    };
  };
  const auto display = with({"DISPLAY"});
  const auto none = with({});
  struct Case {
    std::vector<std::string> args;
    std::function<std::string(const char*)> environment;
    StartChoice start;
  };
  // Own or unknown options pick the command line with or without a display; Qt's options alone
  // pick the window when DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM is set or -platform or
  // -display is given, and kNoDisplay otherwise.
  const Case cases[] = {
      {{}, display, StartChoice::kWindow},
      {{"--bogus"}, display, StartChoice::kCommandLine},
      {{"--bogus"}, none, StartChoice::kCommandLine},
      {{"-x"}, display, StartChoice::kCommandLine},
      {{"--export", "a.gif"}, none, StartChoice::kCommandLine},
      {{"--"}, display, StartChoice::kCommandLine},
      {{"-platform", "offscreen"}, none, StartChoice::kWindow},
      {{"--platform", "offscreen"}, none, StartChoice::kWindow},
      {{"-style", "fusion"}, display, StartChoice::kWindow},
      {{"-style=fusion", "-reverse"}, display, StartChoice::kWindow},
      {{"-geometry", "100x100+5+5", "-qwindowtitle", "Walk"}, display, StartChoice::kWindow},
      {{"-display", ":1"}, none, StartChoice::kWindow},
      // A Qt option's value is its own, even when it looks like an option.
      {{"-qwindowtitle", "--bogus"}, display, StartChoice::kWindow},
      {{"-style", "fusion", "--bogus"}, display, StartChoice::kCommandLine},
      {{}, none, StartChoice::kNoDisplay},
      {{"-style", "fusion"}, none, StartChoice::kNoDisplay},
      {{}, with({"WAYLAND_DISPLAY"}), StartChoice::kWindow},
      {{}, with({"QT_QPA_PLATFORM"}), StartChoice::kWindow},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += arg + " ";
    EXPECT_EQ(ChooseStart(c.args, c.environment), c.start) << shown;
  }
  // The no-display message is one line.
  EXPECT_EQ(std::string(kNoDisplay).find('\n'), std::string::npos);
}

TEST(UsageTextTest, NamesEveryFormatAndTheLimit) {
  const std::string usage = UsageText();
  for (const ExportFormatInfo& info : ExportFormats()) {
    // Each extension is sought as "  .ext " so a match inside another word does not count.
    EXPECT_NE(usage.find(std::string("  .") + info.extension + " "), std::string::npos)
        << info.extension;
    EXPECT_NE(usage.find(info.label), std::string::npos) << info.label;
  }
  EXPECT_NE(usage.find("4096 x 4096"), std::string::npos);
}

// An exposure sheet operation killed part-way is finished before the export
// reads the frames, and said once on stderr.
TEST_F(CommandLineTest, AnOperationCutShortIsFinishedFirstAndSaidOnce) {
  Frame("000.bmp", 0x0000FF);
  Frame("001.bmp", 0x00FF00);
  Frame("003.bmp", 0xFF0000);
  // Holding frame 0 longer renumbers those after it, 001 to 002 and 003 to 004, in at least two
  // steps.
  const auto steps = PlanSheetAction(ListFrames(dir_.string()), SheetAction::kHoldLonger, 0);
  ASSERT_GE(steps.size(), 2u);
  const pid_t child = fork();
  if (child == 0) {
    // The callback runs at each step; at step 1 the child exits with 9, leaving the plan half done
    // and its journal on disk.
    RunSheetSteps(dir_.string(), steps, [](std::size_t step) {
      if (step == 1) _exit(9);
    });
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // Status 9 shows the child stopped inside the steps instead of finishing them.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9);
  ASSERT_TRUE(fs::exists(dir_ / kSheetJournalName));
  fs::create_directory(dir_ / "out");
  EXPECT_EQ(Run({"--export", (dir_ / "out" / "a.gif").string(), dir_.string()}), kExitOk)
      << err_.str();
  const std::string said = err_.str();
  // The recovery's line comes first, then the export goes on.
  ASSERT_EQ(said.rfind("kestrin: ", 0), 0u) << said;
  // The recovery's line ends before "writing" first appears.
  EXPECT_LT(said.find('\n'), said.find("writing")) << said;
  EXPECT_FALSE(fs::exists(dir_ / kSheetJournalName));
  const std::vector<FrameEntry> after = ListFrames(dir_.string());
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[1].number, 2);
  // The finished operation leaves 000, 002 and 004.
  EXPECT_EQ(after[2].number, 4);
  EXPECT_EQ(Run({"--export", (dir_ / "out" / "b.gif").string(), dir_.string()}), kExitOk);
  // The second run, with no journal left, says nothing of the recovery.
  EXPECT_EQ(err_.str().find(said.substr(0, said.find('\n'))), std::string::npos) << err_.str();
}
}  // namespace
}  // namespace kestrin::animation

// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/frames.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include "platform/bmp.h"
#include "platform/errors.h"

namespace kestrin {
namespace {

TEST(PadNumber, PadsToWidthWithAtMostSixZeros) {
  const struct {
    long long n;
    int width;
    const char* text;
  } cases[] = {{7, 3, "007"},  {42, 3, "042"}, {999, 3, "999"},    {1000, 3, "1000"},
               {-1, 3, "0-1"}, {0, 3, "000"},  {5, 10, "0000005"}, {5, 0, "5"}};
  // Zeros go in front of the whole text, sign included, so -1 at width 3 gives 0-1; width 10 for 5
  // stops at six zeros, and a width of 0 or one already reached adds none.
  for (const auto& c : cases) EXPECT_EQ(PadNumber(c.n, c.width), c.text) << c.n;
  EXPECT_EQ(FrameFileName(12), "012.bmp");
  EXPECT_EQ(FrameFileName(1000), "1000.bmp");
}

TEST(ParseFrameNumber, NeedsThreeLeadingDigits) {
  const struct {
    const char* name;
    int number;
  } cases[] = {{"012.bmp", 12},  {"000.bmp", 0},  {"999.bmp", 999},  {"012.old.bmp", 12},
               {"0123.bmp", 12}, {"12.bmp", -1},  {"abc.bmp", -1},   {"", -1},
               {"*.bmp", -1},    {"1a2.bmp", -1}, {"1000.bmp", 100}, {"01", -1}};
  // Only the first three characters count: three digits give their value whatever follows, so
  // 0123.bmp reads 12 and 1000.bmp reads 100; anything else gives -1.
  for (const auto& c : cases) EXPECT_EQ(ParseFrameNumber(c.name), c.number) << c.name;
}

TEST(InbetweenPlan, SpreadsTheRunAndMovesLaterFramesUp) {
  const std::vector<std::string> listed = {"010.bmp", "011.bmp", "012.bmp",
                                           "013.bmp", "014.bmp", "015.bmp"};
  // For the run 10 to 13, frame 10 stays, 11 to 13 go to 10 plus twice their distance (12, 14, 16)
  // and later frames move up by 3; listed from the highest down, each target here is already free
  // when its turn comes.
  EXPECT_EQ(InbetweenPlan(listed, 10, 13), (std::vector<Rename>{{"015.bmp", "018.bmp"},
                                                                {"014.bmp", "017.bmp"},
                                                                {"013.bmp", "016.bmp"},
                                                                {"012.bmp", "014.bmp"},
                                                                {"011.bmp", "012.bmp"}}));
}

TEST(InbetweenPlan, SkipsNamesThatAreNoPlainFrames) {
  const std::vector<std::string> listed = {"005.bmp", "010.bmp",     "011.bmp",
                                           "012.bmp", "012.old.bmp", "0123.bmp",
                                           "12.bmp",  "998.bmp",     "abc.bmp"};
  // 005 lies below the run, and 0123.bmp, 12.bmp and abc.bmp are left out; 998 moves up by 2 (end
  // minus start), and 012.old.bmp counts as 12, so it and 012.bmp both aim at 014.bmp.
  EXPECT_EQ(InbetweenPlan(listed, 10, 12), (std::vector<Rename>{{"998.bmp", "1000.bmp"},
                                                                {"012.old.bmp", "014.bmp"},
                                                                {"012.bmp", "014.bmp"},
                                                                {"011.bmp", "012.bmp"}}));
}

}  // namespace
}  // namespace kestrin

namespace kestrin {
namespace {

TEST(ReadPictureFile, AFileTooLongForAnyPictureIsRefusedUnread) {
  // The process id keeps the name apart from other test runs sharing the temp folder.
  const auto path = std::filesystem::temp_directory_path() /
                    ("kestrin-huge-" + std::to_string(getpid()) + ".bmp");
  { std::ofstream(path) << "BM"; }
  // Two gigabytes as a hole, as a damaged or foreign file may be.
  std::filesystem::resize_file(path, std::uintmax_t{2} << 30);
  Image image(4, 4, {});
  try {
    ReadPictureFile(image, path.string(), "005.bmp");
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), kBmpInvalid);
  }
  // The refusal leaves the image's canvas as it was, 4 pixels wide.
  EXPECT_EQ(image.canvas.Picture().Width(), 4);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace kestrin

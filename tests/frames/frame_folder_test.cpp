// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/frame_folder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "frames/frames.h"
#include "platform/bmp.h"
#include "support/frame_folder.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

using FolderTest = testing::FrameFolderTest;

TEST(FrameNumberTest, OnlyTheNamesTheProgramWritesAreFrames) {
  struct Case {
    const char* name;
    long long number;
  };
  const Case cases[] = {{"000.bmp", 0},
                        {"007.bmp", 7},
                        {"999.bmp", 999},
                        {"1000.bmp", 1000},
                        {"12345.BMP", 12345},
                        {"042.Bmp", 42},
                        {"7.bmp", -1},
                        {"07.bmp", -1},
                        {"0012.bmp", -1},
                        {"012.old.bmp", -1},
                        {"012.bmp.bak", -1},
                        {"abc.bmp", -1},
                        {"01a.bmp", -1},
                        {"012.png", -1},
                        {"012", -1},
                        {"1234567890.bmp", -1},
                        {"", -1}};
  for (const Case& c : cases) EXPECT_EQ(FrameNumberOf(c.name), c.number) << c.name;
}

TEST_F(FolderTest, ListsFramesInNumberOrderSkippingOtherNames) {
  for (const char* name : {"010.bmp", "1000.bmp", "002.bmp", "999.bmp", "012.old.bmp", "7.bmp",
                           "notes.txt", "003.png"}) {
    Frame(name, 2, 2, 0);
  }
  fs::create_directory(dir_ / "004.bmp");  // a folder is no frame
  const std::vector<FrameEntry> expected = {
      {2, "002.bmp"}, {10, "010.bmp"}, {999, "999.bmp"}, {1000, "1000.bmp"}};
  EXPECT_EQ(ListFrames(Dir()), expected);
  const std::vector<FrameEntry> middle = {{10, "010.bmp"}, {999, "999.bmp"}};
  EXPECT_EQ(FramesInRange(expected, 3, 999), middle);
  EXPECT_TRUE(FramesInRange(expected, 11, 998).empty());
}

TEST_F(FolderTest, FreeNumbersPassOverEveryFrameWhateverItsLetterCase) {
  for (const char* name : {"000.bmp", "001.BMP", "003.bmp", "005.bmp", "7.bmp"}) {
    Frame(name, 2, 2, 0);
  }
  const struct {
    long long start;
    long long highest;
    long long first;  // the first free number, -1: none
  } cases[] = {{0, 999, 2}, {3, 999, 4}, {5, 999, 6}, {7, 999, 7}, {3, 3, -1}, {5, 5, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(FirstFreeNumber(Dir(), c.start, c.highest), c.first) << c.start;
  }
  FreeNumbers numbers(ListFrames(Dir()), 0, 6);
  EXPECT_EQ(numbers.Count(), 3);  // 2, 4 and 6
  EXPECT_EQ(numbers.Take(), 2);
  EXPECT_EQ(numbers.Take(), 4);
  EXPECT_EQ(numbers.Count(), 1);
  EXPECT_EQ(numbers.Take(), 6);
  EXPECT_EQ(numbers.Take(), -1);
  EXPECT_EQ(numbers.Count(), 0);
}

TEST_F(FolderTest, TheFolderCheckSaysWhatIsWrongInOneLine) {
  Frame("000.bmp", 2, 2, 0);
  const struct {
    std::string folder;
    std::string message;  // "" when the folder is fine
  } cases[] = {{Dir(), ""},
               {P("missing"), "no folder " + P("missing")},
               {P("000.bmp"), P("000.bmp") + " is not a folder"},
               {P("000.bmp/x"), "no folder " + P("000.bmp/x")}};
  for (const auto& c : cases) {
    std::string said;
    try {
      CheckFrameFolder(c.folder);
    } catch (const Error& e) {
      said = e.what();
    }
    EXPECT_EQ(said, c.message) << c.folder;
  }
}

TEST_F(FolderTest, AStampChangesWithTheFileAndItsIdentity) {
  Frame("000.bmp", 2, 2, 0);
  const FileStamp before = StampOf(P("000.bmp"));
  EXPECT_EQ(StampOf(P("000.bmp")), before);
  EXPECT_EQ(StampOf(P("none.bmp")), FileStamp{});
  // Another file under the same name, of the same size: a rename keeps its
  // times, its identity tells it apart.
  Frame("001.bmp", 2, 2, 0xFFFFFF);
  fs::rename(dir_ / "001.bmp", dir_ / "000.bmp");
  EXPECT_NE(StampOf(P("000.bmp")), before);
}

TEST(FrameNumberTest, FrameNamesRoundTripThroughTheirNumbers) {
  for (const long long n : {0LL, 7LL, 999LL, 1000LL, 123456LL, kHighestFrameNumber}) {
    EXPECT_EQ(FrameNumberOf(FrameFileName(n)), n) << n;
  }
  EXPECT_EQ(FrameNumberOf(FrameFileName(kHighestFrameNumber + 1)), -1);
  // The three-digit names the Inbetweening tab takes are frames of their number.
  for (const char* name : {"000.bmp", "042.bmp", "999.bmp"}) {
    EXPECT_TRUE(IsThreeDigitFrameName(name));
    EXPECT_EQ(FrameNumberOf(name), ParseFrameNumber(name)) << name;
  }
  for (const char* name : {"1000.bmp", "12.bmp", "abc.bmp"})
    EXPECT_FALSE(IsThreeDigitFrameName(name));
}

// The window's Open and the frame reader of the player and the export take
// a file by the same rules: the same fixtures fail the same way, and a file
// far too large to be a picture is refused before it is read.
TEST_F(FolderTest, EveryReaderRefusesTheSameFilesTheSameWay) {
  std::vector<std::uint8_t> other(64, 0);  // another format under a frame's name
  other[0] = 0x89;
  other[1] = 'P';
  Write("005.bmp", other);
  std::vector<std::uint8_t> cut = EncodeBmp(Raster(64, 64), DefaultBmpLayout());
  cut.resize(cut.size() / 2);
  Write("006.bmp", cut);
  {
    // A sparse file of 400 MB: reading it would take seconds and the memory.
    std::ofstream(P("007.bmp")).put('B');
    fs::resize_file(P("007.bmp"), 400ULL << 20);
  }
  fs::create_directory(P("008.bmp"));
  const struct {
    const char* name;
    std::string reason;
  } cases[] = {{"005.bmp", kBmpInvalid},
               {"006.bmp", kStreamReadError},
               {"007.bmp", kBmpInvalid},
               {"008.bmp", FormatMessage(kCannotOpen, "008.bmp")},
               {"009.bmp", FormatMessage(kCannotOpen, "009.bmp")}};
  std::vector<std::uint8_t> kept_bytes;
  Raster kept_picture;
  const std::function<void(const std::string&)> readers[] = {
      [this](const std::string& name) { ReadFrameFile(Dir(), name); },
      [&](const std::string& name) { ReadFrameFileInto(Dir(), name, kept_bytes, kept_picture); },
      [this](const std::string& name) { ReadFrameThumbnail(Dir(), name, 64, 48); },
      [this](const std::string& name) {
        Image image(640, 480, {0, 0, 640, 480});
        ReadPictureFile(image, P(name), name);
      }};
  for (const auto& c : cases) {
    for (const auto& read : readers) {
      const auto start = std::chrono::steady_clock::now();
      try {
        read(c.name);
        ADD_FAILURE() << c.name << " was read";
      } catch (const FrameError& e) {
        EXPECT_EQ(e.Name(), c.name);
        EXPECT_EQ(e.Reason(), c.reason) << c.name;
      } catch (const Error& e) {
        EXPECT_EQ(e.what(), c.reason) << c.name;
      }
      // Not a timing goal: a read of the 400 MB file would take seconds.
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.name;
    }
  }
}

// A picture of many colours, so that a box's mean depends on every pixel
// in it.
Raster Noise(int width, int height) {
  Raster raster(width, height);
  std::uint32_t state = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      state = state * 1664525U + 1013904223U;
      raster.SetPixel(x, y, state >> 8);
    }
  }
  return raster;
}

// Each thumbnail pixel the mean of the box it covers, the slow way.
Raster BoxMeansOf(const Raster& picture, int tw, int th) {
  Raster out(tw, th);
  const int w = picture.Width();
  const int h = picture.Height();
  for (int ty = 0; ty < th; ++ty) {
    for (int tx = 0; tx < tw; ++tx) {
      std::uint64_t sum[3] = {0, 0, 0};
      int count = 0;
      for (int y = ty * h / th; y < (ty + 1) * h / th; ++y) {
        for (int x = tx * w / tw; x < (tx + 1) * w / tw; ++x, ++count) {
          for (int c = 0; c < 3; ++c) sum[c] += picture.Row(y)[3 * x + c];
        }
      }
      for (int c = 0; c < 3; ++c)
        out.Row(ty)[3 * tx + c] = static_cast<std::uint8_t>(sum[c] / count);
    }
  }
  return out;
}

// The thumbnail reads rows from the file as they lie (upside down, or
// decoded from a palette) and must come out as the mean of the picture.
TEST_F(FolderTest, ThumbnailIsTheMeanOfEachBoxWhateverTheLayout) {
  BmpLayout top_down;
  top_down.top_down = true;
  BmpLayout bits32;
  bits32.bits_per_pixel = 32;
  BmpLayout bits8;
  bits8.bits_per_pixel = 8;
  for (int i = 0; i < 256; ++i) bits8.palette.push_back(static_cast<ColorWord>(i * 0x010307));
  const struct {
    const char* what;
    int width, height;
    BmpLayout layout;
    int tw, th;  // the thumbnail's size within 64 x 48
  } cases[] = {{"a frame", 640, 480, DefaultBmpLayout(), 64, 48},
               {"top-down rows", 640, 480, top_down, 64, 48},
               {"32 bits", 320, 240, bits32, 64, 48},
               {"a palette", 128, 96, bits8, 64, 48},
               {"odd sizes", 641, 479, DefaultBmpLayout(), 64, 48},
               {"a wide strip", 1000, 10, DefaultBmpLayout(), 64, 1},
               {"a tall strip", 7, 700, DefaultBmpLayout(), 1, 48},
               {"smaller than a thumbnail", 5, 3, DefaultBmpLayout(), 5, 3}};
  for (const auto& c : cases) {
    Write("001.bmp", EncodeBmp(Noise(c.width, c.height), c.layout));
    const Raster picture = ReadFrameFile(Dir(), "001.bmp");
    const Raster thumbnail = ReadFrameThumbnail(Dir(), "001.bmp", 64, 48);
    ASSERT_EQ(thumbnail.Width(), c.tw) << c.what;
    ASSERT_EQ(thumbnail.Height(), c.th) << c.what;
    EXPECT_TRUE(thumbnail == BoxMeansOf(picture, c.tw, c.th)) << c.what;
  }
}

// The reader keeps its buffer from file to file: a short file read after a
// long one is short, not filled out with the long one's bytes.
TEST_F(FolderTest, ThumbnailOfACutFileAfterAWholeOneIsRefused) {
  Frame("001.bmp", 640, 480, 0x123456);
  std::vector<std::uint8_t> cut = EncodeBmp(Noise(640, 480), DefaultBmpLayout());
  cut.resize(cut.size() - 1000);
  Write("002.bmp", cut);
  EXPECT_EQ(ReadFrameThumbnail(Dir(), "001.bmp", 64, 48).Pixel(10, 10), 0x123456U);
  try {
    ReadFrameThumbnail(Dir(), "002.bmp", 64, 48);
    ADD_FAILURE() << "a cut file was read";
  } catch (const FrameError& e) {
    EXPECT_EQ(e.Reason(), kStreamReadError);
  }
}

// A 66-byte RLE8 file whose header promises width x height pixels and
// whose data ends at once.
std::vector<std::uint8_t> PromisingBmp(std::int32_t width, std::int32_t height);

// Frames read one after another into the same buffers come out as each
// reads alone: nothing of a larger frame before shows in a smaller one,
// in its row padding or where an RLE frame leaves pixels undefined.
TEST_F(FolderTest, ReadingIntoKeptBuffersGivesEachFrameAsReadAlone) {
  const Raster noise = Noise(37, 21);  // rows of 111 bytes and one of padding
  Write("000.bmp", EncodeBmp(noise, DefaultBmpLayout()));
  Frame("001.bmp", 64, 48, RgbWord(255, 255, 255));
  Write("002.bmp", PromisingBmp(30, 20));  // every pixel undefined: colour 0
  Frame("003.bmp", 13, 7, RgbWord(10, 200, 30));
  BmpLayout four_bits;
  four_bits.bits_per_pixel = 4;
  four_bits.palette = {RgbWord(0, 0, 0), RgbWord(90, 60, 30)};
  Write("004.bmp", EncodeBmp(noise, four_bits));
  Frame("005.bmp", 1, 1, RgbWord(1, 2, 3));
  std::vector<std::uint8_t> bytes;
  Raster picture;
  for (const char* name :
       {"001.bmp", "000.bmp", "001.bmp", "002.bmp", "003.bmp", "004.bmp", "001.bmp", "005.bmp"}) {
    ReadFrameFileInto(Dir(), name, bytes, picture);
    EXPECT_TRUE(picture == ReadFrameFile(Dir(), name)) << name;
  }
}

std::vector<std::uint8_t> PromisingBmp(std::int32_t width, std::int32_t height) {
  std::vector<std::uint8_t> b(66, 0);
  const auto put = [&b](std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put(2, 66, 4);   // file size
  put(10, 62, 4);  // pixel data offset
  put(14, 40, 4);  // info header size
  put(18, static_cast<std::uint32_t>(width), 4);
  put(22, static_cast<std::uint32_t>(height), 4);
  put(26, 1, 2);         // planes
  put(28, 8, 2);         // bits per pixel
  put(30, 1, 4);         // RLE8
  put(34, 4, 4);         // data size
  put(46, 2, 4);         // colours used
  put(58, 0xFFFFFF, 4);  // palette: black, white
  b[62] = 0;             // end of bitmap
  b[63] = 1;
  return b;
}

// Under an address-space limit too small for the picture a header
// promises, the reader names the frame instead of letting the failed
// allocation escape.
TEST_F(FolderTest, RunningOutOfMemoryNamesTheFrame) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
  Write("010.bmp", PromisingBmp(8000, 8000));  // 192 MB to decode
  const pid_t child = fork();
  if (child == 0) {
    long pages = 0;
    if (FILE* statm = fopen("/proc/self/statm", "r")) {
      if (fscanf(statm, "%ld", &pages) != 1) pages = 0;
      fclose(statm);
    }
    const rlim_t room =
        static_cast<rlim_t>(pages) * static_cast<rlim_t>(getpagesize()) + (64ULL << 20);
    const rlimit limit{room, room};
    int status = 3;
    if (pages > 0 && setrlimit(RLIMIT_AS, &limit) == 0) {
      try {
        ReadFrameFile(Dir(), "010.bmp");
        status = 2;
      } catch (const FrameError& e) {
        status = e.Name() == "010.bmp" && e.Reason() == kOutOfMemory ? 0 : 1;
      }
    }
    _exit(status);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace kestrin

// SPDX-License-Identifier: GPL-3.0-or-later
#include "import/import.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "animation/animation_settings.h"
#include "cli/command_line.h"
#include "frames/frame_folder.h"
#include "frames/frames.h"
#include "import/import_sources.h"
#include "support/frame_folder.h"
#include "support/other_writers.h"

namespace kestrin::animation {
namespace {

namespace fs = std::filesystem;
using testing::PngBytes;
using testing::Rgba;

// The two halves of every Still; the checks compare frame corners against these within a
// tolerance.
constexpr Rgba kTop{200, 100, 50};
constexpr Rgba kBottom{30, 160, 220};

// Every file of the folder, hidden ones too, with its size.
std::vector<std::pair<std::string, std::uintmax_t>> Listing(const fs::path& dir) {
  // Every directory entry, hidden ones included; entries that are not regular files count as size
  // 0.
  std::vector<std::pair<std::string, std::uintmax_t>> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    files.emplace_back(entry.path().filename().string(),
                       entry.is_regular_file() ? entry.file_size() : 0);
  }
  // directory_iterator gives no set order; sorting makes two listings comparable with ==.
  std::sort(files.begin(), files.end());
  return files;
}

// True when each of red, green and blue is within `tolerance` of `want`; want's alpha is not
// compared.
bool Near(ColorWord pixel, Rgba want, int tolerance) {
  return std::abs(RedOf(pixel) - want.r) <= tolerance &&
         std::abs(GreenOf(pixel) - want.g) <= tolerance &&
         std::abs(BlueOf(pixel) - want.b) <= tolerance;
}

// A picture that compresses poorly, so a video of it is long enough to cut.
Rgba Grain(int i, int x, int y) {
  // Steps of 7 per column, 13 per row and 29 per picture, taken mod 256, make neighbouring pixels
  // and successive pictures differ: picture 0 at (1, 1) is grey 20.
  const auto v = static_cast<std::uint8_t>((x * 7 + y * 13 + i * 29) % 256);
  return Rgba{v, v, v};
}

// Adds PNG stills, an import wrapper and frame readers to the folder fixture.
class ImportTest : public testing::FrameFolderTest {
 protected:
  // A still whose top half is kTop and bottom half kBottom.
  std::string Still(const std::string& name, int width, int height) {
    // Rows with 2 * y < height are kTop: for height 3, rows 0 and 1 are, and row 2 is kBottom.
    Write(name, PngBytes(width, height,
                         [height](int, int y) { return 2 * y < height ? kTop : kBottom; }));
    return P(name);
  }

  // An empty `at` puts the frames after the last one in the folder; fps defaults to 12.
  ImportResult Import(std::vector<std::string> sources, std::optional<long long> at = {},
                      int fps = 12, const ImportProgress& progress = {}) {
    ImportRequest request;
    request.sources = std::move(sources);
    request.folder = Dir();
    request.at = at;
    request.fps = fps;
    return ImportFrames(request, progress);
  }

  std::vector<long long> Numbers() const {
    std::vector<long long> numbers;
    for (const FrameEntry& frame : ListFrames(Dir())) numbers.push_back(frame.number);
    return numbers;
  }

  // Reads the frame with that number from Dir().
  Raster FrameAt(long long number) const { return ReadFrameFile(Dir(), FrameFileName(number)); }
};

TEST(FitInFrameTest, KeepsTheShapeCentredInTheFrame) {
  struct Case {
    long long width, height;
    FitRect rect;
  };
  // Rect is {x, y, width, height} in the 640 x 480 frame; 1920 x 1080 scales by 1/3 to 640 x 360,
  // centred at y = (480 - 360) / 2 = 60; 1 x 1 becomes 480 x 480 at x = 80; 2000 x 10 gives height
  // 3.2, kept as 3 at y = 238; 100000 x 1 keeps at least one row, at y = 239.
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480}},    {320, 240, {0, 0, 640, 480}},  {641, 481, {0, 0, 640, 480}},
      {1, 1, {80, 0, 480, 480}},       {2000, 10, {0, 238, 640, 3}},  {10, 2000, {319, 0, 2, 480}},
      {1920, 1080, {0, 60, 640, 360}}, {100000, 1, {0, 239, 640, 1}}, {1, 100000, {319, 0, 1, 480}},
      {480, 640, {140, 0, 360, 480}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitInFrame(c.width, c.height), c.rect) << c.width << " x " << c.height;
  }
}

// Each still read back: black outside its place, its own colours inside,
// the top half at the top.
TEST_F(ImportTest, StillsOfAnySizeAreFittedAndCentredOnBlack) {
  struct Case {
    int width, height;
    FitRect rect;
  };
  // 64 x 200 gives width 64 * 480 / 200 = 153.6, kept as 154, centred at x = (640 - 154) / 2 =
  // 243.
  const Case cases[] = {{1, 1, {80, 0, 480, 480}},    {2000, 10, {0, 238, 640, 3}},
                        {10, 2000, {319, 0, 2, 480}}, {641, 481, {0, 0, 640, 480}},
                        {320, 240, {0, 0, 640, 480}}, {64, 200, {243, 0, 154, 480}}};
  std::vector<std::string> sources;
  for (const Case& c : cases) {
    sources.push_back(Still("s" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".png",
                            c.width, c.height));
  }
  // All six stills go in one import and become frames 0 to 5 in source order.
  const ImportResult result = Import(sources);
  ASSERT_EQ(result.outcome, ImportOutcome::kImported) << result.message;
  ASSERT_EQ(Numbers(), (std::vector<long long>{0, 1, 2, 3, 4, 5}));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const FitRect& r = c.rect;
    const Raster frame = FrameAt(static_cast<long long>(i));
    ASSERT_EQ(frame.Width(), 640);
    ASSERT_EQ(frame.Height(), 480);
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        // Outside the picture's place a frame must be exactly black; the picture's own corners are
        // checked within 3 below.
        const bool inside = x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
        if (!inside) {
          ASSERT_EQ(frame.Pixel(x, y), 0u) << c.width << "x" << c.height << " at " << x << "," << y;
        }
      }
    }
    EXPECT_TRUE(Near(frame.Pixel(r.x, r.y), kTop, 3)) << c.width << "x" << c.height;
    EXPECT_TRUE(Near(frame.Pixel(r.x + r.width - 1, r.y), kTop, 3)) << c.width << "x" << c.height;
    // With height 1 the only row has 2 * 0 < 1, so even the bottom corners are kTop.
    const Rgba bottom = c.height == 1 ? kTop : kBottom;
    EXPECT_TRUE(Near(frame.Pixel(r.x, r.y + r.height - 1), bottom, 3))
        << c.width << "x" << c.height;
    EXPECT_TRUE(Near(frame.Pixel(r.x + r.width - 1, r.y + r.height - 1), bottom, 3))
        << c.width << "x" << c.height;
  }
}

// Fine stripes shrunk by two average to grey; taking every other pixel
// would keep them black or white.
TEST_F(ImportTest, ShrinkingAveragesTheArea) {
  // Columns alternate white and black; 1280 x 960 is twice 640 x 480, so each frame pixel covers
  // one white and one black column.
  Write("stripes.png", PngBytes(1280, 960, [](int x, int) {
          const std::uint8_t v = x % 2 == 0 ? 255 : 0;
          return Rgba{v, v, v};
        }));
  ASSERT_EQ(Import({P("stripes.png")}).outcome, ImportOutcome::kImported);
  const Raster frame = FrameAt(0);
  // The points include both far corners and an odd column.
  for (const auto& [x, y] : {std::pair{0, 0}, {320, 240}, {639, 479}, {101, 7}}) {
    EXPECT_TRUE(Near(frame.Pixel(x, y), Rgba{128, 128, 128}, 2)) << x << "," << y;
  }
}

TEST_F(ImportTest, ASeeThroughPictureLiesOnBlack) {
  Write("half.png", PngBytes(
                        64, 48,
                        [](int, int) {
                          return Rgba{200, 100, 50, 128};
                        },
                        true));
  ASSERT_EQ(Import({P("half.png")}).outcome, ImportOutcome::kImported);
  // Half alpha over black: 200 * 128 / 255 is about 100, and likewise 50 and 25.
  EXPECT_TRUE(Near(FrameAt(0).Pixel(320, 240), Rgba{100, 50, 25}, 2));
}

TEST_F(ImportTest, ABmpStillIsRead) {
  // A 32 x 24 BMP of one colour, made by the fixture's Frame.
  Frame("pic.bmp", 32, 24, RgbWord(10, 200, 90));
  ASSERT_EQ(Import({P("pic.bmp")}).outcome, ImportOutcome::kImported);
  EXPECT_TRUE(Near(FrameAt(0).Pixel(5, 5), Rgba{10, 200, 90}, 2));
}

// giflib's GIF of three colours, each 0.1 s: at 10 fps one frame each, at
// 20 fps each twice.
TEST_F(ImportTest, AnAnimatedGifIsSampledAtTheRate) {
  const std::vector<Rgba> colours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  testing::WriteGif(P("anim.gif"), 80, 60, colours, 10);
  for (const int fps : {10, 20}) {
    SCOPED_TRACE(fps);
    // The folder is emptied and made again on each pass so that frames from the 10 fps pass do not
    // add to the count; the GIF goes with it and is written again.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    testing::WriteGif(P("anim.gif"), 80, 60, colours, 10);
    const ImportResult result = Import({P("anim.gif")}, {}, fps);
    ASSERT_EQ(result.outcome, ImportOutcome::kImported) << result.message;
    // Each colour lasts 0.1 s, so it gets fps / 10 frames: 1 at 10 fps, 2 at 20.
    const int each = fps / 10;
    ASSERT_EQ(Numbers().size(), colours.size() * each);
    for (std::size_t i = 0; i < Numbers().size(); ++i) {
      // At 20 fps frames 0 and 1 are red, 2 and 3 green, 4 and 5 blue.
      EXPECT_TRUE(Near(FrameAt(static_cast<long long>(i)).Pixel(320, 240), colours[i / each], 1))
          << i;
      // 80 x 60 has the frame's 4:3 shape, so the picture fills the frame and its corner matches
      // its centre.
      EXPECT_EQ(FrameAt(static_cast<long long>(i)).Pixel(320, 240),
                FrameAt(static_cast<long long>(i)).Pixel(0, 0));
    }
  }
}

// A 2 s video at 25 fps of a white square moving 4 pixels a frame,
// sampled at 12 fps: 24 frames, frame k showing source frame floor(k*25/12)
// twice as large.
TEST_F(ImportTest, AVideoIsSampledFrameByFrame) {
  constexpr int kSide = 32;
  // 50 pictures at 25 fps make 2 s; 320 x 240 fills the frame at twice the size.
  testing::WriteVideo(P("clip.mp4"), 320, 240, 25, 50, [](int i, int x, int y) {
    const bool in = x >= 4 * i && x < 4 * i + kSide && y >= 100 && y < 100 + kSide;
    return in ? Rgba{255, 255, 255} : Rgba{0, 0, 0};
  });
  const ImportResult result = Import({P("clip.mp4")});
  ASSERT_EQ(result.outcome, ImportOutcome::kImported) << result.message;
  // 2 s at 12 fps gives 24 frames.
  ASSERT_EQ(Numbers().size(), 24u);
  for (int k = 0; k < 24; ++k) {
    const Raster frame = FrameAt(k);
    long long sum_x = 0;
    long long count = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        // The video is grey, so any channel above 128 marks the white square.
        if (GreenOf(frame.Pixel(x, y)) > 128) {
          sum_x += x;
          ++count;
        }
      }
    }
    // For k = 5, 125 / 12 is 10: source frame 10, whose square starts at x = 40.
    const int source = k * 25 / 12;
    // Source columns 40 to 71 average 55.5; doubled they are 80 to 143, averaging 111.5 = 2 * (40
    // + 16) - 0.5.
    const double want = 2.0 * (4 * source + kSide / 2.0) - 0.5;
    ASSERT_GT(count, 0) << k;
    EXPECT_NEAR(static_cast<double>(sum_x) / static_cast<double>(count), want, 2.0) << k;
    // The doubled square covers 64 * 64 = 4096 pixels; the count may differ by up to 4 * kSide * 4
    // = 512.
    EXPECT_NEAR(static_cast<double>(count), 4.0 * kSide * kSide, 4.0 * kSide * 4) << k;
  }
}

// Whole Matroska and WebM files, also one written as a stream (no Segment
// size, no duration), are read to their end.
TEST_F(ImportTest, WholeMatroskaAndWebmAreRead) {
  for (const char* name : {"clip.mkv", "clip.webm", "streamed.mkv"}) {
    const bool streamed = std::string(name) == "streamed.mkv";
    // 25 pictures at 25 fps make 1 s, so 12 frames at the default 12 fps.
    testing::WriteVideo(P(name), 160, 120, 25, 25, Grain, {.streamed = streamed, .times = {}});
    const ImportResult result = Import({P(name)});
    ASSERT_EQ(result.outcome, ImportOutcome::kImported) << name << ": " << result.message;
    EXPECT_EQ(result.written, 12) << name;
  }
}

// A tiny video whose second picture comes ten minutes after its first,
// with no duration in its header: at 60 frames a second the first picture
// holds for 36000 frames. The import sees that as the picture comes and
// stops before writing any, where the free numbers or the disk cannot
// take them all.
TEST_F(ImportTest, AFarTimestampStopsAtTheNumbersAndTheDiskBeforeWriting) {
  // Timestamps 0 and 600 s at 60 fps: the first picture holds 600 * 60 = 36000 frames.
  testing::WriteVideo(P("far.mkv"), 16, 16, 60, 2, Grain, {.streamed = true, .times = {0, 600}});
  // The source stays under 4 KiB while the frames it would make are many.
  ASSERT_LT(fs::file_size(P("far.mkv")), 4096u);
  // Made before the listing below, so the listing already includes it.
  fs::create_directory(P("disk"));
  const auto before = Listing(dir_);
  int shown = 0;
  // The progress callback counts its calls and always lets the import go on; the refusal must come
  // before any call.
  const auto count = [&shown](int, int) { return ++shown > 0; };
  // From kHighestFrameNumber - 99 to the highest number, 100 numbers are free.
  const ImportResult numbers = Import({P("far.mkv")}, kHighestFrameNumber - 99, 60, count);
  EXPECT_EQ(numbers.outcome, ImportOutcome::kFailed);
  EXPECT_EQ(numbers.message,
            "the import makes about 36000 frames, but only 100 frame numbers are free from "
            "999999900.bmp");
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(Listing(dir_), before);
  // OnSmallDisk gives back the lambda's text from an import into a small disk at P("disk"), or
  // nothing when no such disk can be mounted; the text holds the message, the count written and
  // every name left there.
  const std::optional<std::string> disk = testing::OnSmallDisk(P("disk"), 8 * 1024 * 1024, [this] {
    ImportRequest request;
    request.sources = {P("far.mkv")};
    request.folder = P("disk");
    request.fps = 60;
    int written = 0;
    const ImportResult result =
        ImportFrames(request, [&written](int, int) { return ++written > 0; });
    std::string said = result.message + "; " + std::to_string(written) + " written; ";
    for (const auto& entry : fs::directory_iterator(P("disk"))) {
      said += entry.path().filename().string() + " left; ";
    }
    return said;
  });
  if (!disk) GTEST_SKIP() << "no small disk can be mounted here";
  const std::string prefix = "the import makes about 36000 frames, but the disk has room for only ";
  EXPECT_EQ(disk->substr(0, prefix.size()), prefix) << *disk;
  // The refusal came before any frame was written, and no file was left on the disk.
  EXPECT_NE(disk->find(" more frames; 0 written; "), std::string::npos) << *disk;
  EXPECT_EQ(disk->find(" left; "), std::string::npos) << *disk;
}

// Frames take the free numbers from --at, around the folder's frames.
TEST_F(ImportTest, FramesTakeTheFreeNumbersAroundTheFolders) {
  // Frames 0, 1, 3 and 5 exist already.
  for (const char* name : {"000.bmp", "001.bmp", "003.bmp", "005.bmp"}) {
    Frame(name, 640, 480, RgbWord(1, 2, 3));
  }
  const auto a = Still("a.png", 8, 8);
  // From 1, which is taken, the four stills go to 2, 4, 6 and 7, stepping over 3 and 5.
  ImportResult result = Import({a, a, a, a}, 1);
  ASSERT_EQ(result.outcome, ImportOutcome::kImported) << result.message;
  EXPECT_EQ(result.first, 2);
  EXPECT_EQ(result.last, 7);
  EXPECT_EQ(Numbers(), (std::vector<long long>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(FrameAt(3).Pixel(0, 0), RgbWord(1, 2, 3));  // untouched
  // Without --at: after the last frame.
  result = Import({a});
  // Without `at`, the import starts after the last frame, 7.
  EXPECT_EQ(result.first, 8);
  EXPECT_EQ(result.message, "imported 1 frame (008.bmp)");
}

TEST_F(ImportTest, TheEndOfTheNumberRange) {
  // Only frame 999999997 exists, so two stills take the last two numbers.
  Frame(FrameFileName(kHighestFrameNumber - 2), 640, 480, RgbWord(1, 2, 3));
  const auto a = Still("a.png", 8, 8);
  const ImportResult result = Import({a, a});
  ASSERT_EQ(result.outcome, ImportOutcome::kImported) << result.message;
  EXPECT_EQ(result.message, "imported 2 frames (999999998.bmp to 999999999.bmp)");
  // After 999999999 nothing is free, and the free numbers before the last frame are not used.
  const ImportResult full = Import({a});
  EXPECT_EQ(full.outcome, ImportOutcome::kFailed);
  EXPECT_EQ(full.message, "no frame number is free after the last frame, 999999999.bmp");
}

TEST_F(ImportTest, RefusalsLeaveTheFolderAsItWas) {
  // Frames at 0 and 999999998, so the last case below finds 999999997 and 999999999 free, only 2.
  Frame("000.bmp", 640, 480, RgbWord(1, 2, 3));
  Frame(FrameFileName(kHighestFrameNumber - 1), 640, 480, RgbWord(1, 2, 3));
  const std::string good = Still("good.png", 20, 10);
  std::vector<std::uint8_t> png = PngBytes(64, 64, [](int x, int y) {
    return Rgba{static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 4), 9};
  });
  // Keeps the first half of the PNG's bytes.
  png.resize(png.size() / 2);
  Write("cut.png", png);
  // Not picture data, though the name ends in .png.
  Write("notes.png", std::vector<std::uint8_t>(2000, 'x'));
  Write("notes.txt", {'h', 'e', 'l', 'l', 'o', '\n'});
  // A PNG header that declares 100000 x 100000 pixels.
  std::vector<std::uint8_t> huge = PngBytes(4, 4, [](int, int) { return Rgba{}; });
  for (const int at : {16, 20}) {
    // A PNG's IHDR width and height sit at byte offsets 16 and 20 as big-endian 32-bit values;
    // 0x000186A0 is 100000.
    huge[at] = 0x00, huge[at + 1] = 0x01, huge[at + 2] = 0x86, huge[at + 3] = 0xA0;
  }
  Write("huge.png", huge);
  testing::WriteGif(P("full.gif"), 40, 30, {{255, 0, 0}, {0, 255, 0}}, 10);
  // Drops the GIF's last 30 bytes.
  fs::resize_file(P("full.gif"), fs::file_size(P("full.gif")) - 30);
  fs::rename(P("full.gif"), P("cut.gif"));
  // Cut inside the pictures, before the index at the end.
  testing::WriteVideo(P("full.mp4"), 160, 120, 25, 25, Grain);
  fs::resize_file(P("full.mp4"), fs::file_size(P("full.mp4")) / 2);
  fs::rename(P("full.mp4"), P("cut.mp4"));
  // Matroska and WebM cut inside their clusters, FFmpeg's reader would take
  // the clusters before the cut as the whole video; one written as a
  // stream has no Segment size, only its clusters' own.
  for (const char* name : {"cut.mkv", "cut.webm", "cut-streamed.mkv"}) {
    const bool streamed = std::string(name) == "cut-streamed.mkv";
    testing::WriteVideo(P(name), 160, 120, 25, 25, Grain, {.streamed = streamed, .times = {}});
    // Keeps the first three quarters of each file.
    fs::resize_file(P(name), fs::file_size(P(name)) * 3 / 4);
  }
  fs::create_directory(P("sub"));
  struct Case {
    std::vector<std::string> sources;
    std::optional<long long> at;
    std::string message;
  };
  // Most cases put a good still before the bad source, so a later bad source refuses the whole
  // request.
  const std::vector<Case> cases = {
      {{P("missing.png")}, {}, P("missing.png") + ": there is no such file"},
      {{good, P("missing.mp4")}, 1, P("missing.mp4") + ": there is no such file"},
      {{good, P("cut.png")}, 1, P("cut.png") + " is damaged or cut short"},
      {{good, P("cut.gif")}, 1, P("cut.gif") + " is damaged or cut short"},
      {{good, P("cut.mp4")}, 1, P("cut.mp4") + " is damaged or cut short"},
      {{good, P("cut.mkv")}, 1, P("cut.mkv") + " is damaged or cut short"},
      {{good, P("cut.webm")}, 1, P("cut.webm") + " is damaged or cut short"},
      {{good, P("cut-streamed.mkv")}, 1, P("cut-streamed.mkv") + " is damaged or cut short"},
      {{P("notes.png")}, 1, P("notes.png") + " is not a picture or a video Kestrin can read"},
      {{P("notes.txt")}, 1, P("notes.txt") + " is not a picture or a video Kestrin can read"},
      {{P("sub")}, 1, P("sub") + " is a folder, not a picture or a video"},
      {{P("huge.png")},
       1,
       P("huge.png") + " is 100000 x 100000 pixels; Kestrin takes pictures up to 16384 pixels a "
                       "side"},
      {{good, good, good},
       kHighestFrameNumber - 2,
       "the import makes about 3 frames, but only 2 frame numbers are free from 999999997.bmp"},
  };
  const auto before = Listing(dir_);
  for (const Case& c : cases) {
    const ImportResult result = Import(c.sources, c.at);
    EXPECT_EQ(result.outcome, ImportOutcome::kFailed) << c.message;
    EXPECT_EQ(result.message, c.message);
    // After every refusal the folder has the same names and sizes: nothing was added, removed or
    // cut.
    EXPECT_EQ(Listing(dir_), before) << c.message;
  }
}

// The frames folder is checked as an export checks it, in the same words.
TEST_F(ImportTest, AFolderThatIsNoneIsSaidAsTheExportSaysIt) {
  const std::string still = Still("a.png", 8, 8);
  const struct {
    std::string folder;
    std::string message;
  } cases[] = {{P("missing"), "no folder " + P("missing")}, {still, still + " is not a folder"}};
  for (const auto& c : cases) {
    ImportRequest request;
    request.sources = {still};
    request.folder = c.folder;
    const ImportResult result = ImportFrames(request);
    EXPECT_EQ(result.outcome, ImportOutcome::kFailed);
    EXPECT_EQ(result.message, c.message);
  }
}

TEST_F(ImportTest, CancelKeepsTheFramesWrittenWhole) {
  const auto a = Still("a.png", 8, 8);
  const auto before = Listing(dir_);
  // The callback returns false once `done` reaches 2.
  const ImportResult result =
      Import({a, a, a, a, a}, {}, 12, [](int done, int) { return done < 2; });
  EXPECT_EQ(result.outcome, ImportOutcome::kCancelled);
  EXPECT_EQ(result.written, 2);
  EXPECT_EQ(result.message, "cancelled; kept the 2 frames imported (000.bmp to 001.bmp)");
  // Exactly two entries more, so no partly written file remains.
  EXPECT_EQ(Listing(dir_).size(), before.size() + 2);  // no temporary file either
  // Row 0 lies in the top half, so it shows kTop.
  for (const long long n : {0, 1}) EXPECT_TRUE(Near(FrameAt(n).Pixel(320, 0), kTop, 3));
}

// A killed import leaves whole frames only; the next import clears what
// the killed one had begun.
TEST_F(ImportTest, AKilledImportLeavesOnlyWholeFrames) {
  // 250 pictures at 25 fps make 10 s, about 600 frames at 60 fps, hence the upper bound below.
  testing::WriteVideo(P("long.mp4"), 160, 120, 25, 250, [](int i, int x, int) {
    const auto v = static_cast<std::uint8_t>((x + i) % 256);
    return Rgba{v, v, v};
  });
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child runs the import and is killed by the parent while it writes.
  if (child == 0) {
    Import({P("long.mp4")}, {}, 60);
    // _exit ends the child at once, so it never returns into the test runner and goes on with more
    // tests.
    _exit(0);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polls each millisecond, for up to 30 s, until at least three frames are listed.
  while (Numbers().size() < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // SIGKILL cannot be caught, so the import gets no chance to tidy up.
  kill(child, SIGKILL);
  int status = 0;
  // Reaps the child so that no zombie is left.
  waitpid(child, &status, 0);
  const std::vector<long long> kept = Numbers();
  ASSERT_GE(kept.size(), 3u);
  // Fewer than 600 frames shows the import was stopped partway.
  ASSERT_LT(kept.size(), 600u) << "the import ended before it was killed";
  for (const long long n : kept) {
    const Raster frame = FrameAt(n);
    EXPECT_EQ(frame.Width(), 640);
    EXPECT_EQ(frame.Height(), 480);
  }
  const ImportResult next = Import({Still("a.png", 8, 8)});
  ASSERT_EQ(next.outcome, ImportOutcome::kImported) << next.message;
  // The next import carries on right after the last kept frame.
  EXPECT_EQ(next.first, kept.back() + 1);
  for (const auto& [name, size] : Listing(dir_)) {
    // No name starting with '.' remains: the next import cleared what the killed one had begun.
    EXPECT_NE(name[0], '.') << name << " was left behind";
  }
}

// ---- The command line ----

class ImportCommandTest : public ImportTest {
 protected:
  // Both streams are cleared first, so err_ holds only this run's output.
  int Run(const std::vector<std::string>& args) {
    out_.str("");
    err_.str("");
    return RunCommandLine(args, out_, err_);
  }
  std::ostringstream out_, err_;
};

TEST_F(ImportCommandTest, SourcesThenTheFolder) {
  const auto a = Still("a.png", 8, 8);
  const auto b = Still("b.png", 4, 8);
  fs::create_directory(P("frames"));
  // The folder follows the sources; --at may come after it.
  const CommandLine line = ParseCommandLine({"--import", a, b, P("frames"), "--at", "7"});
  EXPECT_EQ(line.action, CommandLine::Action::kImport);
  EXPECT_EQ(line.sources, (std::vector<std::string>{a, b}));
  EXPECT_EQ(line.folder, P("frames"));
  EXPECT_EQ(line.at, 7);
  // The folder may come first, with --fps before --import.
  const CommandLine given = ParseCommandLine({P("frames"), "--fps", "5", "--import", a, b});
  EXPECT_EQ(given.sources, (std::vector<std::string>{a, b}));
  EXPECT_EQ(given.fps, 5);

  ASSERT_EQ(Run({"--import", a, b, "--at", "7", P("frames")}), kExitOk) << err_.str();
  // The progress line reports the estimated count and the rate.
  EXPECT_NE(err_.str().find("importing about 2 frames at 12 fps"), std::string::npos);
  EXPECT_NE(err_.str().find("kestrin: imported 2 frames (007.bmp to 008.bmp)\n"), std::string::npos)
      << err_.str();
  EXPECT_EQ(ListFrames(P("frames")).size(), 2u);
}

TEST_F(ImportCommandTest, TheRateComesFromTheFolderElseTwelve) {
  // Two colours of 50 hundredths each make 1 s, so 12 frames at the default 12 fps.
  testing::WriteGif(P("anim.gif"), 8, 8, {{255, 0, 0}, {0, 255, 0}}, 50);
  ASSERT_EQ(Run({"--import", P("anim.gif"), Dir()}), kExitOk) << err_.str();
  EXPECT_EQ(Numbers().size(), 12u);  // 1 s at 12 fps
  AnimationSettings settings;
  settings.fps = 4;
  // The saved rate of 4 is used by the next import: 4 more frames after the first 12.
  SaveAnimationSettings(Dir(), settings);
  ASSERT_EQ(Run({"--import", P("anim.gif"), Dir()}), kExitOk) << err_.str();
  EXPECT_EQ(Numbers().size(), 12u + 4u);
}

TEST_F(ImportCommandTest, WrongLinesAreRefusedInOneLine) {
  const auto a = Still("a.png", 8, 8);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string line;
  };
  // Every refusal prints exactly one line on err_ and leaves the folder as it was.
  const Case cases[] = {
      {{"--import", a, "--at", "x"},
       kExitUsage,
       "kestrin: --at wants a whole number from 0 to 999999999, not 'x'\n"},
      {{"--import", a, "--at", "1000000000"},
       kExitUsage,
       "kestrin: --at wants a whole number from 0 to 999999999, not '1000000000'\n"},
      {{"--import", a, "--at", "-1"},
       kExitUsage,
       "kestrin: --at wants a whole number from 0 to 999999999, not '-1'\n"},
      {{"--at", "3", Dir()}, kExitUsage, "kestrin: --at goes with --import SOURCE\n"},
      {{"--import", a, "--export", "x.gif"},
       kExitUsage,
       "kestrin: --export and --import go in separate runs\n"},
      {{"--import", a, "--force"},
       kExitUsage,
       "kestrin: the options --timing, --from, --to, --no-loop, --force, --audio, "
       "--audio-offset, --transparent, --opaque, --scale and --background go with --export OUT\n"},
      {{"--import", a, "--audio", "x.wav"},
       kExitUsage,
       "kestrin: the options --timing, --from, --to, --no-loop, --force, --audio, "
       "--audio-offset, --transparent, --opaque, --scale and --background go with --export OUT\n"},
      {{"--import", a, "--scale", "2"},
       kExitUsage,
       "kestrin: the options --timing, --from, --to, --no-loop, --force, --audio, "
       "--audio-offset, --transparent, --opaque, --scale and --background go with --export OUT\n"},
      {{"--import", P("gone.png"), Dir()},
       kExitFailed,
       "kestrin: " + P("gone.png") + ": there is no such file\n"},
  };
  const auto before = Listing(dir_);
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), c.status) << c.line;
    EXPECT_EQ(err_.str(), c.line);
    EXPECT_EQ(Listing(dir_), before);
  }
}

TEST_F(ImportCommandTest, AnInterruptKeepsWholeFrames) {
  const auto a = Still("a.png", 8, 8);
  // The flag is set before the run starts, yet one frame is kept and reported.
  volatile std::sig_atomic_t interrupted = 1;
  EXPECT_EQ(RunCommandLine({"--import", a, a, a, Dir()}, out_, err_, false, &interrupted),
            kExitFailed);
  EXPECT_NE(err_.str().find("kestrin: interrupted; kept 1 frame imported (000.bmp)\n"),
            std::string::npos)
      << err_.str();
  EXPECT_EQ(Numbers().size(), 1u);
}

}  // namespace
}  // namespace kestrin::animation

// SPDX-License-Identifier: GPL-3.0-or-later
// The PNG sequence, the transparent background and the scale, read back by
// independent decoders: libpng for the sequence, giflib (composed here) for
// GIF, libwebp's animation decoder for WebP, FFmpeg for the video.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "export/export.h"
#include "export/name_pattern.h"
#include "platform/errors.h"
#include "render/even_pen.h"
#include "support/decoders.h"
#include "support/temp_folder.h"

namespace kestrin::animation {
namespace {

namespace fs = std::filesystem;
using testing::DecodeGif;
using testing::DecodePng;
using testing::DecodeVideo;
using testing::DecodeWebp;
using testing::FileBytes;

constexpr ColorWord kWhite = RgbWord(255, 255, 255);
constexpr ColorWord kNavy = RgbWord(0, 0, 128);
constexpr ColorWord kRed = RgbWord(220, 20, 20);
constexpr ColorWord kGreen = RgbWord(10, 200, 30);

// A small drawing on `background`: a red block at column `at`, a green dot
// and a navy dot under it. Navy is another frame's background: ink here,
// see-through there.
Raster Figure(ColorWord background, int at) {
  Raster r(12, 9);
  for (int y = 0; y < r.Height(); ++y) r.FillSpan(y, 0, r.Width(), background);
  for (int y = 2; y < 5; ++y) r.FillSpan(y, at, at + 3, kRed);
  r.SetPixel(at + 1, 6, kGreen);
  r.SetPixel(at, 7, kNavy);
  return r;
}

// The figure moving (so pixels inked in one frame are background in the
// next), then on a background of its own.
std::vector<Raster> MovingFigure() {
  return {Figure(kWhite, 1), Figure(kWhite, 5), Figure(kNavy, 5), Figure(kWhite, 8)};
}

FrameSource SourceOf(const std::vector<Raster>& frames, std::vector<long long> numbers = {}) {
  FrameSource source;
  source.count = static_cast<int>(frames.size());
  source.width = frames.front().Width();
  source.height = frames.front().Height();
  source.frame = [&frames](int i) { return frames.at(static_cast<std::size_t>(i)); };
  source.numbers = std::move(numbers);
  return source;
}

// Alpha 0 exactly where `drawn` shows its bottom-left pixel's colour, and
// the drawing's own colours everywhere else.
void ExpectSeeThroughWhereTheBackgroundWas(const Raster& drawn, const Raster& shown,
                                           const std::vector<std::uint8_t>& alpha,
                                           const std::string& what) {
  ASSERT_EQ(shown.Width(), drawn.Width()) << what;
  ASSERT_EQ(alpha.size(), static_cast<std::size_t>(drawn.Width() * drawn.Height())) << what;
  const ColorWord background = drawn.Pixel(0, drawn.Height() - 1);
  int wrong = 0;
  for (int y = 0; y < drawn.Height(); ++y) {
    for (int x = 0; x < drawn.Width(); ++x) {
      const std::uint8_t a = alpha[static_cast<std::size_t>(y * drawn.Width() + x)];
      const bool see_through = drawn.Pixel(x, y) == background;
      if (see_through ? a != 0 : a != 255 || shown.Pixel(x, y) != drawn.Pixel(x, y)) {
        if (++wrong <= 3) ADD_FAILURE() << what << ": pixel " << x << "," << y << " alpha " << +a;
      }
    }
  }
}

class ExportOptionsTest : public testing::TempFolderTest {
 protected:
  // Every file under the folder with its bytes, hidden ones too.
  std::map<std::string, std::vector<std::uint8_t>> Contents() const {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
      const std::string name = fs::relative(e.path(), dir_).string();
      files[name] =
          e.is_regular_file() ? FileBytes(e.path().string()) : std::vector<std::uint8_t>{};
    }
    return files;
  }
};

TEST(NamePatternTest, NamesEachNumberAndRefusesWhatIsNoOneNumberField) {
  const struct {
    const char* pattern;
    long long number;
    const char* name;
  } good[] = {
      {"png/%03d.png", 7, "png/007.png"},
      {"f%d.png", 12, "f12.png"},
      {"a%%b_%05d.png", 42, "a%b_00042.png"},
      {"%09d.png", 1, "000000001.png"},
      {"x%03d.png", 1234, "x1234.png"},
      {"100%%/%d%%.png", 3, "100%/3%.png"},
      {"%0000000000000000000003d.png", 7, "007.png"},
  };
  for (const auto& c : good) {
    EXPECT_EQ(NameFor(ParseNamePattern(c.pattern), c.number), c.name) << c.pattern;
  }
  EXPECT_EQ(FolderOf(ParseNamePattern("100%%/%d.png")), "100%");
  EXPECT_EQ(FolderOf(ParseNamePattern("%d.png")), ".");
  EXPECT_EQ(FolderOf(ParseNamePattern("/%d.png")), "/");
  const struct {
    const char* pattern;
    const char* says;
  } bad[] = {
      {"png/frames.png", "png/frames.png: a sequence's name needs one number field, such as %03d"},
      {"%%d.png", "needs one number field"},
      {"%d_%d.png", "%d_%d.png: a sequence's name takes one number field, not more"},
      {"%s.png",
       "%s.png: '%s' is no number field (use %d or %03d for the frame number, %% "
       "for a percent sign)"},
      {"%3d.png", "'%3d' is no number field"},
      {"%05x.png", "'%05x' is no number field"},
      {"%-3d.png", "'%-3d' is no number field"},
      {"f%", "a '%' ends the name"},
      {"%010d.png", "the number field is 1 to 9 digits wide, not 10"},
      {"%00d.png", "not 0"},
      // Widths past what an int holds are said as written, never wrapped
      // round into a width that looks allowed (2^32 + 5 would be 5).
      {"out%09999999999d.png", "the number field is 1 to 9 digits wide, not 9999999999"},
      {"%04294967301d.png", "not 4294967301"},
      {"%0000000000000000000000000000000000099999999999999999999999d.png",
       "not 99999999999999999999999"},
      {"d%d/f.png", "the number field goes in the file's name, not its folder"},
  };
  for (const auto& c : bad) {
    try {
      ParseNamePattern(c.pattern);
      ADD_FAILURE() << c.pattern << " taken";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
    }
  }
}

// Files named by the frames' own numbers (holes stay holes), each read back
// by libpng: RGB when opaque, RGBA with alpha 0 exactly where the frame's
// own background was when transparent.
TEST_F(ExportOptionsTest, PngSequenceNamesEachFileByItsFrameAndReadsBackExactly) {
  const std::vector<Raster> frames = MovingFigure();
  const std::vector<long long> numbers = {2, 3, 7, 1000};
  fs::create_directory(dir_ / "png");
  for (const bool transparent : {false, true}) {
    SCOPED_TRACE(transparent ? "transparent" : "opaque");
    const std::string pattern = P(transparent ? "png/see_%03d.png" : "png/%d.png");
    ExportOptions options;
    options.transparent = transparent;
    EXPECT_TRUE(ExportAnimation(SourceOf(frames, numbers), pattern, options));
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const std::string name = NameFor(ParseNamePattern(pattern), numbers[i]);
      const testing::DecodedPng png = DecodePng(name);
      EXPECT_EQ(png.has_alpha, transparent) << name;
      if (transparent) {
        ExpectSeeThroughWhereTheBackgroundWas(frames[i], png.picture, png.alpha, name);
      } else {
        EXPECT_EQ(png.picture, frames[i]) << name;
      }
    }
  }
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_ / "png")) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"1000.png", "2.png", "3.png", "7.png", "see_002.png",
                                             "see_003.png", "see_007.png", "see_1000.png"}));
}

// A line with smoothed edges, exported transparent: its edge pixels,
// partly the background, become the line or see-through, so no ring of the
// background's colour stays round the line (a GIF and a PNG alike).
TEST_F(ExportOptionsTest, SmoothedEdgesLeaveNoRingOfTheBackground) {
  Raster drawn(60, 40);
  PenStroke stroke;
  PaintPenStroke(drawn, stroke, {{80, 80, 40}, {800, 500, 40}}, kWhite, true);
  const std::vector<Raster> frames = {drawn};
  ExportOptions options;
  options.transparent = true;
  ASSERT_TRUE(ExportAnimation(SourceOf(frames), P("line.gif"), options));
  fs::create_directory(dir_ / "png");
  ASSERT_TRUE(ExportAnimation(SourceOf(frames, {0}), P("png/%d.png"), options));
  const testing::DecodedGif gif = DecodeGif(P("line.gif"));
  const testing::DecodedPng png = DecodePng(P("png/0.png"));
  for (const auto& [picture, alpha] : {std::pair{&gif.frames[0].picture, &gif.frames[0].alpha},
                                       std::pair{&png.picture, &png.alpha}}) {
    int opaque = 0;
    for (int y = 0; y < drawn.Height(); ++y) {
      for (int x = 0; x < drawn.Width(); ++x) {
        if ((*alpha)[static_cast<std::size_t>(y * drawn.Width() + x)] == 0) continue;
        ++opaque;
        EXPECT_EQ(picture->Pixel(x, y), kWhite) << x << "," << y;
      }
    }
    // The line is 5 wide and about 50 long.
    EXPECT_GT(opaque, 200);
  }
}

// One existing name stops the export before anything is written; only
// replacing, when asked, writes over it.
TEST_F(ExportOptionsTest, PngSequenceReplacesNothingUnlessAsked) {
  const std::vector<Raster> frames = MovingFigure();
  fs::create_directory(dir_ / "png");
  Write("png/003.png", {'o', 'l', 'd'});
  const auto before = Contents();
  try {
    ExportAnimation(SourceOf(frames, {1, 2, 3, 4}), P("png/%03d.png"), {});
    ADD_FAILURE() << "an existing file was replaced";
  } catch (const OutputExists& e) {
    EXPECT_EQ(std::string(e.what()), P("png/003.png") + " already exists");
  }
  EXPECT_EQ(Contents(), before);
  ExportOptions replace;
  replace.replace_existing = true;
  EXPECT_TRUE(ExportAnimation(SourceOf(frames, {1, 2, 3, 4}), P("png/%03d.png"), replace));
  EXPECT_EQ(DecodePng(P("png/003.png")).picture, frames[2]);
  EXPECT_EQ(Contents().size(), before.size() + 3);
}

// A cancel at any frame, a failed write at any point, a frame that cannot
// be read, or a file that appears under one of the names before they are
// put in place: nothing of the sequence is left, and whatever was there is
// as it was.
TEST_F(ExportOptionsTest, PngSequenceIsAllOrNothing) {
  const std::vector<Raster> frames = MovingFigure();
  fs::create_directory(dir_ / "png");
  Write("png/keep.png", {'k'});
  const auto before = Contents();
  const std::string pattern = P("png/%03d.png");
  for (int stop = 1; stop <= 4; ++stop) {
    const auto cancel_at = [stop](int done, int) { return done < stop; };
    EXPECT_FALSE(ExportAnimation(SourceOf(frames), pattern, {}, cancel_at)) << stop;
    EXPECT_EQ(Contents(), before) << "cancelled at " << stop;
  }
  WriteFaults counting;
  ASSERT_TRUE(ExportAnimation(SourceOf(frames), P("png/count_%d.png"), {}, {}, &counting));
  fs::remove_all(dir_ / "png");
  fs::create_directory(dir_ / "png");
  Write("png/keep.png", {'k'});
  ASSERT_GE(counting.writes_seen, 4);
  for (int fail_at = 1; fail_at <= counting.writes_seen; ++fail_at) {
    WriteFaults faults;
    faults.fail_at_write = fail_at;
    EXPECT_THROW(ExportAnimation(SourceOf(frames), pattern, {}, {}, &faults), Error) << fail_at;
    EXPECT_EQ(Contents(), before) << "failed at write " << fail_at;
  }
  FrameSource broken = SourceOf(frames);
  broken.frame = [&frames](int i) {
    if (i == 2) throw FrameError("002.bmp", "broken");
    return frames.at(static_cast<std::size_t>(i));
  };
  EXPECT_THROW(ExportAnimation(broken, pattern, {}), FrameError);
  EXPECT_EQ(Contents(), before);
  // Another program writes 003.png after the last frame is encoded: the
  // two already put in place go again, its file stays.
  const auto intrude = [this](int done, int total) {
    if (done == total) Write("png/003.png", {'t', 'h', 'e', 'i', 'r', 's'});
    return true;
  };
  try {
    ExportAnimation(SourceOf(frames, {1, 2, 3, 4}), pattern, {}, intrude);
    ADD_FAILURE() << "a file that appeared was replaced";
  } catch (const OutputExists& e) {
    EXPECT_EQ(std::string(e.what()), P("png/003.png") + " already exists");
  }
  auto expected = before;
  expected["png/003.png"] = {'t', 'h', 'e', 'i', 'r', 's'};
  EXPECT_EQ(Contents(), expected);
}

// Replacing a sequence that fails while its files are put in place (the
// last name became a folder after it was checked): the files replaced are
// all there again, each with its old bytes, and nothing new is left.
TEST_F(ExportOptionsTest, AReplacingSequenceThatFailsInPlaceKeepsTheOldFiles) {
  const std::vector<Raster> frames = MovingFigure();
  fs::create_directory(dir_ / "png");
  for (const char* name : {"png/000.png", "png/001.png", "png/002.png", "png/003.png"}) {
    Write(name, {'o', 'l', 'd', static_cast<std::uint8_t>(name[6])});
  }
  const auto intrude = [this](int done, int total) {
    if (done == total) {
      fs::remove(dir_ / "png" / "003.png");
      fs::create_directory(dir_ / "png" / "003.png");
    }
    return true;
  };
  auto expected = Contents();
  expected["png/003.png"] = {};
  ExportOptions replace;
  replace.replace_existing = true;
  try {
    ExportAnimation(SourceOf(frames), P("png/%03d.png"), replace, intrude);
    ADD_FAILURE() << "a file was put over a folder";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write " + P("png/003.png"));
  }
  EXPECT_EQ(Contents(), expected);
}

TEST_F(ExportOptionsTest, PngSequenceWantsItsFolderAndAPattern) {
  const std::vector<Raster> frames = MovingFigure();
  try {
    ExportAnimation(SourceOf(frames), P("missing/%03d.png"), {});
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "no folder " + P("missing") + " to write into");
  }
  EXPECT_THROW(ExportAnimation(SourceOf(frames), P("plain.png"), {}), Error);
  EXPECT_TRUE(Contents().empty());
}

// GIF: the images are cleared when their time is up, so a pixel inked in
// one frame and background in the next is see-through there; each frame's
// own background colour is the see-through one (navy is ink elsewhere).
// Frames of many colours (a palette of their own, quantized) and a hold
// longer than one GIF delay (shown again) keep the rule.
TEST_F(ExportOptionsTest, GifMakesEachFramesBackgroundTransparent) {
  std::vector<Raster> frames = MovingFigure();
  ExportOptions options;
  options.transparent = true;
  ASSERT_TRUE(ExportAnimation(SourceOf(frames), P("see.gif"), options));
  const testing::DecodedGif gif = DecodeGif(P("see.gif"));
  ASSERT_EQ(gif.frames.size(), frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    ExpectSeeThroughWhereTheBackgroundWas(frames[i], gif.frames[i].picture, gif.frames[i].alpha,
                                          "gif frame " + std::to_string(i));
  }

  // 300 colours in the drawing; alpha stays exact where colours cannot.
  Raster many = Figure(kWhite, 1);
  for (int c = 0; c < 300; ++c) many.SetPixel(c % 12, 1 + (c / 12) % 8, RgbWord(c, 255 - c / 2, 7));
  many.SetPixel(0, 8, kWhite);
  const std::vector<Raster> held = {many, Figure(kWhite, 4)};
  FrameSource source = SourceOf(held);
  source.lengths = {1, 700};  // 700 s at 1 fps: past one GIF delay's 655.35 s
  options.fps = 1;
  ASSERT_TRUE(ExportAnimation(source, P("held.gif"), options));
  const testing::DecodedGif more = DecodeGif(P("held.gif"));
  ASSERT_GE(more.frames.size(), 3u);
  int total = 0;
  for (std::size_t i = 0; i < more.frames.size(); ++i) {
    total += more.frames[i].duration;
    const Raster& drawn = i == 0 ? many : held[1];
    const ColorWord background = drawn.Pixel(0, drawn.Height() - 1);
    for (int y = 0; y < drawn.Height(); ++y) {
      for (int x = 0; x < drawn.Width(); ++x) {
        const bool see_through = drawn.Pixel(x, y) == background;
        EXPECT_EQ(more.frames[i].alpha[static_cast<std::size_t>(y * 12 + x)], see_through ? 0 : 255)
            << "image " << i << " pixel " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(total, 70100);
}

TEST_F(ExportOptionsTest, WebpMakesEachFramesBackgroundTransparent) {
  const std::vector<Raster> frames = MovingFigure();
  ExportOptions options;
  options.transparent = true;
  ASSERT_TRUE(ExportAnimation(SourceOf(frames), P("see.webp"), options));
  const testing::DecodedWebp webp = DecodeWebp(P("see.webp"), true);
  ASSERT_EQ(webp.frames.size(), frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    ExpectSeeThroughWhereTheBackgroundWas(frames[i], webp.frames[i].picture, webp.frames[i].alpha,
                                          "webp frame " + std::to_string(i));
  }
}

TEST_F(ExportOptionsTest, TransparencyIsRefusedForVideoAndTheScaleOutOfRange) {
  const std::vector<Raster> frames = MovingFigure();
  ExportOptions options;
  options.transparent = true;
  try {
    ExportAnimation(SourceOf(frames), P("see.mp4"), options);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Video, H.264 cannot be transparent (.gif, .webp and .png can)");
  }
  for (const int scale : {0, 9, -1}) {
    ExportOptions scaled;
    scaled.scale = scale;
    EXPECT_THROW(ExportAnimation(SourceOf(frames), P("s.gif"), scaled), Error) << scale;
  }
  // The largest side counts after the scale.
  const std::vector<Raster> wide = {Raster(600, 10)};
  ExportOptions eight;
  eight.scale = 8;
  try {
    ExportAnimation(SourceOf(wide), P("wide.webp"), eight);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "the frames are 4800 x 80 pixels: an export takes at most 4096 x 4096 pixels");
  }
  EXPECT_TRUE(Contents().empty());
}

// A 2 x 2 checker scaled by 3 is four 3 x 3 blocks in every format: exact
// in the lossless ones, close in the video.
TEST_F(ExportOptionsTest, TheScaleMakesEachPixelABlockInEveryFormat) {
  Raster checker(2, 2);
  checker.SetPixel(0, 0, kRed);
  checker.SetPixel(1, 0, kWhite);
  checker.SetPixel(0, 1, kWhite);
  checker.SetPixel(1, 1, kNavy);
  Raster expected(6, 6);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) expected.SetPixel(x, y, checker.Pixel(x / 3, y / 3));
  }
  const std::vector<Raster> frames = {checker, checker};
  ExportOptions options;
  options.scale = 3;
  fs::create_directory(dir_ / "png");
  for (const char* out : {"c.gif", "c.webp", "c.mp4", "png/%d.png"}) {
    ASSERT_TRUE(ExportAnimation(SourceOf(frames), P(out), options)) << out;
  }
  EXPECT_EQ(DecodeGif(P("c.gif")).frames.front().picture, expected);
  EXPECT_EQ(DecodeWebp(P("c.webp")).frames.front().picture, expected);
  EXPECT_EQ(DecodePng(P("png/1.png")).picture, expected);
  const testing::DecodedVideo video = DecodeVideo(P("c.mp4"));
  ASSERT_FALSE(video.frames.empty());
  EXPECT_EQ(video.width, 6);
  EXPECT_EQ(video.height, 6);
  // Each block's middle, away from where the video's half-size colour
  // planes mix two blocks.
  for (const int y : {1, 4}) {
    for (const int x : {1, 4}) {
      const ColorWord want = expected.Pixel(x, y);
      const ColorWord got = video.frames.front().Pixel(x, y);
      EXPECT_NEAR(RedOf(got), RedOf(want), 40) << x << "," << y;
      EXPECT_NEAR(GreenOf(got), GreenOf(want), 40) << x << "," << y;
      EXPECT_NEAR(BlueOf(got), BlueOf(want), 40) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace kestrin::animation

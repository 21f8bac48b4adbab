// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/export.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include "support/other_writers.h"
#include "support/temp_folder.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "animation/frame_steps.h"
#include "export/export_source.h"
#include "frames/frames.h"
#include "platform/bmp.h"
#include "platform/canvas.h"
#include "platform/errors.h"
#include "platform/random.h"
#include "platform/safe_output.h"
#include "render/surface.h"
#include "render/tools.h"
#include "support/decoders.h"

namespace kestrin::animation {
namespace {

namespace fs = std::filesystem;
using testing::DecodeGif;
using testing::DecodeVideo;
using testing::DecodeWebp;
using testing::FileBytes;
using testing::Psnr;
using testing::ShownFrame;

// A few frames drawn with the program's own tools: each adds a pen stroke
// to the one before, some erase or spray, and one holds the frame before
// unchanged (as an animator holding a drawing does).
std::vector<Raster> DrawnFrames(int width, int height, int count) {
  Canvas canvas(width, height);
  canvas.SetPen(0);
  canvas.SetBrush(0);
  canvas.Rectangle(0, 0, width, height);
  Random random;
  std::vector<Raster> frames;
  for (int i = 0; i < count; ++i) {
    if (i == 3) {
      frames.push_back(frames.back());
      continue;
    }
    StrokeParams p;
    p.x0 = static_cast<int>(random(static_cast<std::uint32_t>(width)));
    p.y0 = static_cast<int>(random(static_cast<std::uint32_t>(height)));
    p.x1 = p.x0 + static_cast<int>(random(41)) - 20;  // a short line, as drawn by hand
    p.y1 = p.y0 + static_cast<int>(random(41)) - 20;
    p.edge = i % 15;
    p.width = 3;
    DrawStroke(canvas, random, p);
    if (i % 4 == 2) DrawDisc(canvas, width / 2, height / 2, 6, -1, -1);  // the eraser
    if (i % 3 == 1) SprayDots(canvas, random, width / 3, height / 3, 4, 12, 20, 2);
    frames.push_back(canvas.Picture());
  }
  return frames;
}

// Frames of coloured noise, each its own: files that no coder makes small.
std::vector<Raster> NoiseFrames(int width, int height, int count) {
  std::vector<Raster> frames;
  Random random;
  for (int f = 0; f < count; ++f) {
    Raster noise(width, height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x)
        noise.SetPixel(x, y, static_cast<ColorWord>(random(1u << 24)));
    }
    frames.push_back(std::move(noise));
  }
  return frames;
}

FrameSource SourceOf(const std::vector<Raster>& frames) {
  FrameSource source;
  source.count = static_cast<int>(frames.size());
  source.width = frames.front().Width();
  source.height = frames.front().Height();
  source.frame = [&frames](int i) { return frames.at(i); };
  return source;
}

// Which shown frame is on screen at the start of each source frame, when the
// shown frames last `durations` and source frame i starts at the sum of the
// delays before it. Also checks that every shown frame starts with a source
// frame and that the whole lasts as long as all source frames.
std::vector<const Raster*> OnScreen(const std::vector<ShownFrame>& shown, int count, int fps,
                                    int units) {
  std::vector<int> starts;
  int t = 0;
  for (int i = 0; i <= count; ++i) {
    starts.push_back(t);
    if (i < count) t += FrameDelay(i, fps, units);
  }
  std::vector<const Raster*> out;
  int begin = 0;
  for (const ShownFrame& f : shown) {
    EXPECT_TRUE(std::find(starts.begin(), starts.end(), begin) != starts.end()) << begin;
    for (int i = 0; i < count; ++i) {
      if (starts[i] >= begin && starts[i] < begin + f.duration) out.push_back(&f.picture);
    }
    begin += f.duration;
  }
  EXPECT_EQ(begin, starts.back());
  return out;
}

class ExportTest : public testing::TempFolderTest {
 protected:
  // Every entry of the folder, hidden ones too.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }
};

// Every row of the format table: its extension picks it in any letter
// case, the messages and the window's filter name it.
TEST(ExportFormatTable, EveryRowsExtensionRoundTrips) {
  std::set<std::string> extensions;
  for (const ExportFormatInfo& info : ExportFormats()) {
    const std::string ext = info.extension;
    SCOPED_TRACE(ext);
    EXPECT_TRUE(extensions.insert(ext).second) << "one row per extension";
    EXPECT_EQ(&InfoOf(info.format), &info);
    EXPECT_EQ(ExportFormatFor("walk." + ext), info.format);
    std::string upper = ext;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(ExportFormatFor("dir/WALK." + upper), info.format);
    EXPECT_EQ(ExportFormatFor("dir/." + ext), std::nullopt);
    EXPECT_NE(UnknownFormatMessage("a.bmp").find("." + ext), std::string::npos);
    EXPECT_EQ(FileFilter(info), std::string(info.label) + " (*." + ext + ")");
    EXPECT_NE(info.make_writer, nullptr);
    EXPECT_GE(info.max_side, 640);
  }
  EXPECT_EQ(UnknownFormatMessage("a.bmp"),
            "a.bmp: unknown output format (use .gif, .webp, .mp4 or .png)");
  // Only the animations have a loop count; only the video no transparency.
  EXPECT_FALSE(InfoOf(ExportFormat::kMp4).loops);
  EXPECT_FALSE(InfoOf(ExportFormat::kPng).loops);
  EXPECT_TRUE(InfoOf(ExportFormat::kGif).loops);
  EXPECT_NE(SeeThroughProblem(ExportFormat::kMp4), "");
  EXPECT_EQ(SeeThroughProblem(ExportFormat::kPng), "");
  EXPECT_TRUE(InfoOf(ExportFormat::kPng).sequence);
  EXPECT_FALSE(InfoOf(ExportFormat::kGif).sequence);
}

TEST(ExportFormatTable, FramesBeyondTheLimitAreNamed) {
  EXPECT_EQ(FrameSizeProblem(ExportFormat::kGif, 640, 480), "");
  EXPECT_EQ(FrameSizeProblem(ExportFormat::kMp4, kMaxExportSide, kMaxExportSide), "");
  EXPECT_EQ(FrameSizeProblem(ExportFormat::kWebp, 16384, 10),
            "16384 x 10 pixels: an export takes at most 4096 x 4096 pixels");
  EXPECT_NE(FrameSizeProblem(ExportFormat::kGif, 10, kMaxExportSide + 1), "");
}

TEST(ExportFormatFor, KnowsTheFourExtensionsInAnyCase) {
  EXPECT_EQ(ExportFormatFor("walk.gif"), ExportFormat::kGif);
  EXPECT_EQ(ExportFormatFor("dir.x/WALK.GIF"), ExportFormat::kGif);
  EXPECT_EQ(ExportFormatFor("walk.WebP"), ExportFormat::kWebp);
  EXPECT_EQ(ExportFormatFor("/tmp/walk.Mp4"), ExportFormat::kMp4);
  EXPECT_EQ(ExportFormatFor("png/%03d.PNG"), ExportFormat::kPng);
  EXPECT_EQ(ExportFormatFor("walk.bmp"), std::nullopt);
  EXPECT_EQ(ExportFormatFor("walk.gif.txt"), std::nullopt);
  EXPECT_EQ(ExportFormatFor("walkgif"), std::nullopt);
  EXPECT_EQ(ExportFormatFor("dir/.gif"), std::nullopt);
  EXPECT_EQ(ExportFormatFor(""), std::nullopt);
}

TEST(FrameDelay, RoundsSoThatTheRunningSumNeverDrifts) {
  // 12 fps in centiseconds: 8.33 each, frames start at 0, 8, 17, 25, 33, 42, 50.
  std::vector<int> delays;
  for (int i = 0; i < 6; ++i) delays.push_back(FrameDelay(i, 12, 100));
  EXPECT_EQ(delays, (std::vector<int>{8, 9, 8, 8, 9, 8}));
  for (int units : {100, 1000}) {
    for (int fps = kMinFps; fps <= kMaxFps; ++fps) {
      long long sum = 0;
      for (int i = 0; i < 3 * fps + 7; ++i) {
        const int d = FrameDelay(i, fps, units);
        EXPECT_GE(d, units / fps);
        EXPECT_LE(d, (units + fps - 1) / fps);
        sum += d;
        // The true start of frame i + 1, rounded half up.
        const long long exact2 = 2LL * (i + 1) * units;  // twice the numerator
        EXPECT_EQ(sum, (exact2 + fps) / (2 * fps)) << fps << " fps, frame " << i;
      }
    }
  }
  EXPECT_EQ(FrameDelay(2999, 1, 1000), 1000);  // far on, still exact
}

TEST_F(ExportTest, GifShowsEveryDrawnFrameExactlyWithItsDelaysAndLoops) {
  const std::vector<Raster> frames = DrawnFrames(61, 47, 9);
  for (const bool loop : {true, false}) {
    const std::string out = P(loop ? "loop.gif" : "once.gif");
    ExportOptions options;
    options.fps = 12;
    options.loop = loop;
    ASSERT_TRUE(ExportAnimation(SourceOf(frames), out, options));
    const testing::DecodedGif gif = DecodeGif(out);
    if (loop) {
      EXPECT_EQ(gif.loop_count, 0);
    } else {
      EXPECT_EQ(gif.loop_count, std::nullopt);
    }
    EXPECT_TRUE(gif.global_palette);
    // The held frame lengthens the one before instead of being written.
    EXPECT_EQ(gif.frames.size(), frames.size() - 1);
    const std::vector<const Raster*> shown = OnScreen(gif.frames, 9, 12, 100);
    ASSERT_EQ(shown.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
      EXPECT_TRUE(*shown[i] == frames[i]) << "frame " << i;
    }
  }
}

// Read from a folder, each frame goes into the storage of a picture the
// writer gave back: no writer may give back one it still compares with.
// One frame file is smaller and is fitted; one holds the frame before.
TEST_F(ExportTest, FramesReadIntoStorageTheWritersGaveBackComeOutExactly) {
  std::vector<Raster> frames = DrawnFrames(61, 47, 9);
  const Raster small = DrawnFrames(40, 30, 3).back();
  fs::create_directories(dir_ / "frames");
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::string name = FrameFileName(static_cast<long long>(i));
    const Raster& file = i == 6 ? small : frames[i];
    WriteFileSafely((dir_ / "frames" / name).string(), name, EncodeBmp(file, DefaultBmpLayout()));
  }
  frames[6] = FitToSize(small, 61, 47);
  const FolderRun run = OpenFolderRun((dir_ / "frames").string(), 0, kLastFrame);
  const struct {
    const char* name;
    int units;
    std::function<std::vector<ShownFrame>(const std::string&)> decode;
  } formats[] = {{"a.gif", 100, [](const std::string& out) { return DecodeGif(out).frames; }},
                 {"a.webp", 1000, [](const std::string& out) { return DecodeWebp(out).frames; }}};
  for (const auto& format : formats) {
    ExportOptions options;
    options.fps = 10;
    ASSERT_TRUE(ExportAnimation(animation::SourceOf(run), P(format.name), options));
    const std::vector<ShownFrame> decoded = format.decode(P(format.name));
    const std::vector<const Raster*> shown = OnScreen(decoded, 9, 10, format.units);
    ASSERT_EQ(shown.size(), frames.size()) << format.name;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      EXPECT_TRUE(*shown[i] == frames[i]) << format.name << " frame " << i;
    }
  }
}

TEST_F(ExportTest, GifWritesOnlyTheChangedRectangle) {
  Raster a(40, 30);
  a.FillSpan(5, 0, 40, RgbWord(255, 0, 0));
  Raster b = a;
  b.SetPixel(12, 20, RgbWord(0, 255, 0));
  b.SetPixel(14, 21, RgbWord(255, 0, 0));
  const std::vector<Raster> frames{a, b};
  ASSERT_TRUE(ExportAnimation(SourceOf(frames), P("a.gif"), ExportOptions{}));
  const testing::DecodedGif gif = DecodeGif(P("a.gif"));
  ASSERT_EQ(gif.images.size(), 2u);
  const GifImageDesc& second = gif.images[1];
  EXPECT_EQ(second.Left, 12);
  EXPECT_EQ(second.Top, 20);
  EXPECT_EQ(second.Width, 3);
  EXPECT_EQ(second.Height, 2);
  EXPECT_EQ(second.ColorMap, nullptr);  // the global palette serves
  EXPECT_TRUE(gif.frames[1].picture == b);
}

TEST_F(ExportTest, GifGivesEachFrameItsOwnPaletteWhenTheyDoNotShareOne) {
  // 200 colours per frame, 400 in all: exact, each frame on its own palette.
  std::vector<Raster> frames;
  for (int f = 0; f < 2; ++f) {
    Raster r(20, 10);
    for (int i = 0; i < 200; ++i) r.SetPixel(i % 20, i / 20, RgbWord(i, f * 100, 7));
    frames.push_back(r);
  }
  ASSERT_TRUE(ExportAnimation(SourceOf(frames), P("many.gif"), ExportOptions{}));
  const testing::DecodedGif gif = DecodeGif(P("many.gif"));
  EXPECT_FALSE(gif.global_palette);
  ASSERT_EQ(gif.frames.size(), 2u);
  EXPECT_TRUE(gif.frames[0].picture == frames[0]);
  EXPECT_TRUE(gif.frames[1].picture == frames[1]);
}

TEST_F(ExportTest, GifStaysExactWhenTheCodersStringTableFills) {
  // Noise fills the table again and again; a repeating pattern keeps using
  // a full one; a drawn frame lies between.
  Raster noise(300, 200);
  Random random;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 300; ++x) noise.SetPixel(x, y, PaletteColor(static_cast<int>(random(16))));
  }
  Raster pattern(300, 200);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 300; ++x)
      pattern.SetPixel(x, y, PaletteColor(static_cast<int>((x / 3 + y / 5) % 7)));
  }
  const std::vector<Raster> frames{noise, pattern, DrawnFrames(300, 200, 5).back(), noise};
  ASSERT_TRUE(ExportAnimation(SourceOf(frames), P("full.gif"), ExportOptions{}));
  const testing::DecodedGif gif = DecodeGif(P("full.gif"));
  ASSERT_EQ(gif.frames.size(), frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_TRUE(gif.frames[i].picture == frames[i]) << "frame " << i;
  }
}

TEST_F(ExportTest, GifQuantizesAPictureOfManyColoursCloseToIt) {
  // Smooth gradients of about 4,000 colours, the second frame shifted.
  std::vector<Raster> frames;
  for (int f = 0; f < 2; ++f) {
    Raster r(64, 64);
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) r.SetPixel(x, y, RgbWord(x * 4 + f * 8, y * 4, 255 - x * 2));
    }
    frames.push_back(r);
  }
  ASSERT_TRUE(ExportAnimation(SourceOf(frames), P("photo.gif"), ExportOptions{}));
  const testing::DecodedGif gif = DecodeGif(P("photo.gif"));
  ASSERT_EQ(gif.frames.size(), 2u);
  for (int f = 0; f < 2; ++f) {
    EXPECT_GE(Psnr(frames[f], gif.frames[f].picture), 30.0) << "frame " << f;
  }
}

TEST_F(ExportTest, WebpShowsEveryFrameExactlyWithItsTimestampsAndLoopCount) {
  const std::vector<Raster> frames = DrawnFrames(61, 47, 9);
  for (const bool loop : {true, false}) {
    const std::string out = P(loop ? "loop.webp" : "once.webp");
    ExportOptions options;
    options.fps = 7;
    options.loop = loop;
    ASSERT_TRUE(ExportAnimation(SourceOf(frames), out, options));
    const testing::DecodedWebp webp = DecodeWebp(out);
    EXPECT_EQ(webp.loop_count, loop ? 0 : 1);
    EXPECT_EQ(webp.width, 61);
    EXPECT_EQ(webp.height, 47);
    const std::vector<const Raster*> shown = OnScreen(webp.frames, 9, 7, 1000);
    ASSERT_EQ(shown.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
      EXPECT_TRUE(*shown[i] == frames[i]) << "frame " << i;
    }
  }
}

TEST_F(ExportTest, Mp4HoldsEveryFrameAtTheRatePaddedToAnEvenSize) {
  // A frame of the usual size: the halved colour resolution of yuv420p
  // costs most at the coloured edges of the lines, so the quality is
  // measured over a frame as sparse as a drawn one.
  const std::vector<Raster> frames = DrawnFrames(641, 479, 8);
  ExportOptions options;
  options.fps = 24;
  ASSERT_TRUE(ExportAnimation(SourceOf(frames), P("walk.mp4"), options));
  const testing::DecodedVideo video = DecodeVideo(P("walk.mp4"));
  EXPECT_EQ(video.codec, "h264");
  EXPECT_EQ(video.pixel_format, "yuv420p");
  EXPECT_EQ(video.width, 642);
  EXPECT_EQ(video.height, 480);
  EXPECT_EQ(av_cmp_q(video.frame_rate, AVRational{24, 1}), 0);
  ASSERT_EQ(video.frames.size(), frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // Frame i is shown at i / 24 s.
    EXPECT_EQ(video.pts[i] * video.time_base.num * 24,
              static_cast<std::int64_t>(i) * video.time_base.den)
        << "frame " << i;
    EXPECT_GE(Psnr(frames[i], video.frames[i]), 35.0) << "frame " << i;
    // The padding is black.
    EXPECT_LE(RedOf(video.frames[i].Pixel(641, 40)) + GreenOf(video.frames[i].Pixel(641, 40)) +
                  BlueOf(video.frames[i].Pixel(641, 40)),
              12);
  }
}

// Held drawings: one picture each in a GIF or WebP, its delay the hold's
// frame times; a picture equal to the one before adds its delay to it; a
// hold beyond the GIF field's 655.35 s goes on in images that change
// nothing. A video repeats the picture, one frame per frame time.
TEST_F(ExportTest, HeldFramesLastTheirFrameTimesInEveryFormat) {
  const std::vector<Raster> drawn = DrawnFrames(24, 16, 3);  // all different
  struct Case {
    std::vector<int> pictures;  // indexes into `drawn`
    std::vector<long long> lengths;
    int fps;
    std::vector<int> gif;   // centiseconds shown, in order
    std::vector<int> webp;  // milliseconds
  };
  const Case cases[] = {
      {{0, 1, 2}, {2, 3, 1}, 12, {17, 25, 8}, {167, 250, 83}},
      {{0, 1, 2}, {}, 10, {10, 10, 10}, {100, 100, 100}},  // no lengths: one each
      {{0, 0, 1}, {2, 1, 4}, 10, {30, 40}, {300, 400}},    // equal pictures fold
      {{0, 1}, {700, 1}, 1, {65535, 4465, 100}, {700000, 1000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fps);
    std::vector<Raster> frames;
    for (const int i : c.pictures) frames.push_back(drawn[static_cast<std::size_t>(i)]);
    FrameSource source = SourceOf(frames);
    source.lengths = c.lengths;
    ExportOptions options;
    options.fps = c.fps;
    options.replace_existing = true;
    ASSERT_TRUE(ExportAnimation(source, P("a.gif"), options));
    ASSERT_TRUE(ExportAnimation(source, P("a.webp"), options));
    std::vector<int> gif;
    for (const ShownFrame& f : DecodeGif(P("a.gif")).frames) gif.push_back(f.duration);
    std::vector<int> webp;
    for (const ShownFrame& f : DecodeWebp(P("a.webp")).frames) webp.push_back(f.duration);
    EXPECT_EQ(gif, c.gif);
    EXPECT_EQ(webp, c.webp);
    long long total = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      total += i < c.lengths.size() ? c.lengths[i] : 1;
    }
    if (total > 100) continue;  // seven hundred frames of video prove nothing more
    ASSERT_TRUE(ExportAnimation(source, P("a.mp4"), options));
    EXPECT_EQ(static_cast<long long>(DecodeVideo(P("a.mp4")).frames.size()), total);
  }
}

TEST_F(ExportTest, ReplacesAnExistingOutputOnlyWhenAsked) {
  const std::vector<Raster> frames = DrawnFrames(20, 20, 2);
  std::ofstream(P("a.gif")) << "old";
  ExportOptions options;
  options.replace_existing = true;
  ASSERT_TRUE(ExportAnimation(SourceOf(frames), P("a.gif"), options));
  EXPECT_EQ(DecodeGif(P("a.gif")).frames.size(), 2u);
  EXPECT_EQ(Names(), (std::set<std::string>{"a.gif"}));
}

// A temporary file that no writer holds is a killed export's, whatever
// process id its name carries; one held by a live writer stays, even when
// its process id means nothing here (an export in a container).
TEST_F(ExportTest, ClearsWhatAKilledExportLeftAndKeepsARunningOnes) {
  const std::string dead =
      ".walk.gif.kestrin-" + std::to_string(testing::DeadProcessId()) + "-AbC123";
  const std::string unheld = ".walk.gif.kestrin-1-XyZ789";  // process 1 runs, but holds nothing
  const std::string in_container =
      ".walk.gif.kestrin-" + std::to_string(testing::DeadProcessId()) + "-LiVe12";
  for (const std::string& name : {dead, unheld}) std::ofstream(P(name)) << "half";
  testing::LockHolder container(P(in_container));
  ASSERT_TRUE(container.Locked());
  ASSERT_TRUE(ExportAnimation(SourceOf(DrawnFrames(20, 20, 2)), P("walk.gif"), {}));
  EXPECT_EQ(Names(), (std::set<std::string>{"walk.gif", in_container}));
  container.Release();
  ExportOptions replace;
  replace.replace_existing = true;
  ASSERT_TRUE(ExportAnimation(SourceOf(DrawnFrames(20, 20, 2)), P("walk.gif"), replace));
  EXPECT_EQ(Names(), (std::set<std::string>{"walk.gif"}));
}

// The longest legal names: the temporary file beside them still fits.
TEST_F(ExportTest, ExportsUnderTheLongestLegalName) {
  const std::vector<Raster> frames = DrawnFrames(20, 20, 2);
  std::set<std::string> written;
  for (const char* extension : {".gif", ".webp", ".mp4"}) {
    const std::string name = std::string(255 - std::string(extension).size(), 'w') + extension;
    ASSERT_TRUE(ExportAnimation(SourceOf(frames), P(name), {})) << extension;
    written.insert(name);
  }
  EXPECT_EQ(Names(), written);
  EXPECT_EQ(DecodeGif(P(std::string(251, 'w') + ".gif")).frames.size(), 2u);
  const std::string name244 = std::string(240, 'v') + ".mp4";
  ASSERT_TRUE(ExportAnimation(SourceOf(frames), P(name244), {}));
  EXPECT_EQ(DecodeVideo(P(name244)).frames.size(), 2u);
}

TEST_F(ExportTest, ASymbolicLinkLoopAtTheOutputIsRefusedAndKept) {
  fs::create_symlink("b.gif", dir_ / "a.gif");
  fs::create_symlink("a.gif", dir_ / "b.gif");
  for (const bool replace : {false, true}) {
    ExportOptions options;
    options.replace_existing = replace;
    try {
      ExportAnimation(SourceOf(DrawnFrames(20, 20, 2)), P("a.gif"), options);
      ADD_FAILURE() << "written through a loop";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), replace ? FormatMessage(kCannotWriteOutput, P("a.gif")) +
                                                     ": too many levels of symbolic links"
                                               : FormatMessage(kOutputExists, P("a.gif")));
    }
    EXPECT_EQ(Names(), (std::set<std::string>{"a.gif", "b.gif"}));
    EXPECT_TRUE(fs::is_symlink(dir_ / "a.gif"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "b.gif"));
  }
}

// A write that fails, as on a full disk, at the first or the last write
// call: every format (MP4's muxer too) says why and leaves the folder as it
// was, an output it was to replace included.
TEST_F(ExportTest, AFailedWriteSaysWhyAndLeavesNothingBehind) {
  const std::vector<Raster> frames = DrawnFrames(160, 120, 6);
  const std::set<std::string> before = {"old.gif", "old.webp", "old.mp4"};
  for (const std::string& name : before) std::ofstream(P(name)) << "old";
  ExportOptions replace;
  replace.replace_existing = true;
  // The message of an export that fails at write `fail_at` with `error_code`.
  const auto failure = [&](const std::string& name, int fail_at, int error_code) {
    WriteFaults faults;
    faults.fail_at_write = fail_at;
    faults.fail_errno = error_code;
    try {
      ExportAnimation(SourceOf(frames), P(name), replace, {}, &faults);
    } catch (const Error& e) {
      return std::string(e.what());
    }
    return std::string("no failure");
  };
  for (const std::string extension : {".gif", ".webp", ".mp4"}) {
    WriteFaults counting;
    ASSERT_TRUE(ExportAnimation(SourceOf(frames), P("count" + extension), {}, {}, &counting));
    fs::remove(P("count" + extension));
    for (const std::string& name : {"a" + extension, "old" + extension}) {
      for (const int fail_at : {1, counting.writes_seen}) {
        EXPECT_EQ(failure(name, fail_at, ENOSPC),
                  FormatMessage(kCannotWriteOutput, P(name)) + ": no space left on device")
            << name << " at write " << fail_at << " of " << counting.writes_seen;
        EXPECT_EQ(Names(), before) << name;
      }
    }
  }
  const std::pair<int, std::string> reasons[] = {
      {EIO, ": input/output error"}, {EDQUOT, ": disk quota exceeded"}, {EBADMSG, ""}};
  for (const auto& [error_code, reason] : reasons) {
    EXPECT_EQ(failure("a.mp4", 1, error_code),
              FormatMessage(kCannotWriteOutput, P("a.mp4")) + reason);
  }
  for (const std::string& name : before) {
    EXPECT_EQ(FileBytes(P(name)), (std::vector<std::uint8_t>{'o', 'l', 'd'})) << name;
  }
}

// The same on a real disk that fills (where the test may mount one).
TEST_F(ExportTest, AFullDiskSaysSo) {
  fs::create_directories(dir_ / "disk");
  // Far more than the disk holds in any format.
  const std::vector<Raster> frames = NoiseFrames(200, 200, 4);
  const std::optional<std::string> complaints =
      testing::OnSmallDisk((dir_ / "disk").string(), 64 * 1024, [&] {
        std::string result;
        for (const char* name : {"a.gif", "a.webp", "a.mp4"}) {
          const std::string out = (dir_ / "disk" / name).string();
          try {
            ExportAnimation(SourceOf(frames), out, {});
            result += std::string(name) + " fitted; ";
          } catch (const Error& e) {
            if (e.what() != FormatMessage(kCannotWriteOutput, out) + ": no space left on device") {
              result += e.what() + std::string("; ");
            }
          }
          if (!fs::is_empty(dir_ / "disk")) result += std::string(name) + " left litter; ";
        }
        return result;
      });
  if (!complaints) GTEST_SKIP() << "no small disk can be mounted here";
  EXPECT_EQ(*complaints, "");
}

TEST_F(ExportTest, NeverReplacesAFileThatAppearsWhileExporting) {
  const std::vector<Raster> frames = DrawnFrames(20, 20, 3);
  for (const char* name : {"a.gif", "a.webp", "a.mp4"}) {
    FrameSource source = SourceOf(frames);
    source.frame = [&](int i) {
      if (i == 2) std::ofstream(P(name)) << "theirs";
      return frames.at(i);
    };
    try {
      ExportAnimation(source, P(name), ExportOptions{});
      ADD_FAILURE() << name << " was replaced";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), FormatMessage(kOutputExists, P(name)));
    }
    EXPECT_EQ(FileBytes(P(name)), (std::vector<std::uint8_t>{'t', 'h', 'e', 'i', 'r', 's'}));
  }
  EXPECT_EQ(Names(), (std::set<std::string>{"a.gif", "a.webp", "a.mp4"}));
}

// Every way an export can stop, for every format: the message, and that
// the folder holds afterwards just what it held before.
TEST_F(ExportTest, AFailedOrCancelledExportLeavesNothingBehind) {
  const std::vector<Raster> frames = DrawnFrames(30, 20, 4);
  struct Case {
    std::string name;
    std::string out;  // output file name; "*" takes each format's extension
    std::function<void(FrameSource&, ExportOptions&)> change;
    std::string message;  // "" for a cancel
  };
  const std::vector<Case> cases = {
      {"unknown extension", "a.bmp", [](FrameSource&, ExportOptions&) {},
       UnknownFormatMessage(P("a.bmp"))},
      {"fps 0", "a.*", [](FrameSource&, ExportOptions& o) { o.fps = 0; }, kBadFps},
      {"fps 61", "a.*", [](FrameSource&, ExportOptions& o) { o.fps = 61; }, kBadFps},
      {"scale 9", "a.*", [](FrameSource&, ExportOptions& o) { o.scale = 9; }, kBadScale},
      {"no frames", "a.*", [](FrameSource& s, ExportOptions&) { s.count = 0; }, kNoFramesToExport},
      {"existing output", "old.*", [](FrameSource&, ExportOptions&) {}, "exists"},
      // A folder at the output is refused before anything is encoded,
      // replace or not.
      {"output a folder", "dir.*", [](FrameSource&, ExportOptions&) {}, "folder"},
      {"output a folder, replacing", "dir.*",
       [](FrameSource&, ExportOptions& o) { o.replace_existing = true; }, "folder"},
      {"frames too wide", "a.*", [](FrameSource& s, ExportOptions&) { s.width = 4097; },
       "the frames are 4097 x 20 pixels: an export takes at most 4096 x 4096 pixels"},
      {"broken frame", "a.*",
       [&frames](FrameSource& s, ExportOptions&) {
         s.frame = [&frames](int i) -> Raster {
           if (i == 2) throw FrameError("002.bmp", "broken");
           return frames.at(i);
         };
       },
       "002.bmp: broken"},
      {"cancel", "a.*", [](FrameSource&, ExportOptions&) {}, ""},
  };
  for (const char* extension : {"gif", "webp", "mp4"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + " ." + extension);
      std::string name = c.out;
      if (const auto star = name.find('*'); star != std::string::npos) {
        name.replace(star, 1, extension);
      }
      std::set<std::string> before = Names();
      std::vector<std::uint8_t> old_bytes;
      if (c.message == "exists") {
        std::ofstream(P(name)) << "keep me";
        before = Names();
        old_bytes = FileBytes(P(name));
      }
      if (c.message == "folder") {
        fs::create_directory(P(name));
        before = Names();
      }
      FrameSource source = SourceOf(frames);
      ExportOptions options;
      c.change(source, options);
      int calls = 0;
      const ExportProgress progress = [&](int done, int total) {
        EXPECT_EQ(total, 4);
        ++calls;
        return !(c.message.empty() && done == 2);
      };
      try {
        const bool written = ExportAnimation(source, P(name), options, progress);
        EXPECT_FALSE(written);
        EXPECT_TRUE(c.message.empty()) << "cancelled, not failed";
      } catch (const FrameError& e) {
        EXPECT_EQ(e.Name(), "002.bmp");
        EXPECT_EQ(std::string(e.what()), c.message);
      } catch (const Error& e) {
        const std::string expected = c.message == "exists" ? FormatMessage(kOutputExists, P(name))
                                     : c.message == "folder"
                                         ? FormatMessage(kOutputIsFolder, P(name))
                                         : c.message;
        EXPECT_EQ(std::string(e.what()), expected);
        EXPECT_EQ(calls, 0) << "nothing was done before the checks";
      }
      EXPECT_EQ(Names(), before);
      if (!old_bytes.empty()) {
        EXPECT_EQ(FileBytes(P(name)), old_bytes);
      }
      if (c.message == "folder") {
        EXPECT_TRUE(fs::is_directory(P(name)));
        fs::remove(P(name));
      }
    }
  }
}

}  // namespace
}  // namespace kestrin::animation

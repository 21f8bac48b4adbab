// SPDX-License-Identifier: GPL-3.0-or-later
// Export of a drawn animation against the tools people use for it.
//
// A sequence of 100 frames of 640 x 480 is drawn through the form's own
// press handler: a still background of pen lines, eraser discs and sprays,
// and in front of it a figure of the same kinds of presses that walks
// across the picture and is drawn anew each frame (its lines boil, as hand
// drawing does). The frames are written as BMP files into a temporary
// folder, and each exporter starts from those files:
//   - Kestrin's GIF export against ImageMagick (`convert -delay -loop 0`,
//     plain and with `-layers Optimize`), `gifsicle -O3` over ImageMagick's
//     plain output, and FFmpeg's two-pass palette GIF (palettegen, then
//     paletteuse, in one filter graph). Goal: faster than the fastest and
//     no larger than the smallest.
//   - Kestrin's MP4 export against the `ffmpeg` command line with the same
//     codec settings (libx264, preset fast, crf 18, yuv420p, faststart).
//     Goal: no slower.
// The peers run as child processes, so the comparisons are of wall time.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "animation/export.h"
#include "app/form.h"
#include "click_log.h"
#include "platform/bmp.h"
#include "platform/files.h"
#include "ratio_reporter.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFrames = 100;
constexpr int kFps = 12;

fs::path Folder() {
  return fs::temp_directory_path() / ("kestrin-export-bench-" + std::to_string(getpid()));
}
fs::path FramesFolder() { return Folder() / "frames"; }
fs::path OutFolder() { return Folder() / "out"; }

std::string FrameName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "%03d.bmp", i);
  return name;
}

// Draws the sequence and writes it as BMP files.
void MakeFrames() {
  fs::create_directories(FramesFolder());
  fs::create_directories(OutFolder());
  const std::string scratch = (Folder() / "form").string();
  fs::create_directories(scratch);
  for (int f = 0; f < kFrames; ++f) {
    TForm1 form(scratch, [](const std::string&) {});
    form.FormCreate();
    bench::MakeLog(form, 150, 777);  // the same background every frame
    // The figure walks right and bobs; a new draw of the random source
    // each frame makes its lines boil.
    form.Rand.SetSeed(form.Rand.Seed() + static_cast<std::uint32_t>(f));
    const bench::PressBox figure{40 + f * 4, 120 + (f % 6 < 3 ? f % 3 : 3 - f % 3) * 6, 160, 200};
    bench::MakeLog(form, 40, 4242, figure);
    const std::vector<std::uint8_t> bytes =
        EncodeBmp(form.Image1.canvas.Picture(), DefaultBmpLayout());
    WriteFileSafely((FramesFolder() / FrameName(f)).string(), FrameName(f), bytes);
  }
}

double FileSize(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  return error ? -1 : static_cast<double>(size);
}

// Times `run` once per iteration and reports the output's size.
void Measure(benchmark::State& state, const fs::path& out, const std::function<bool()>& run) {
  for (auto _ : state) {
    fs::remove(out);
    const auto start = Clock::now();
    if (!run()) {
      state.SkipWithError("the export failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["bytes"] = FileSize(out);
  state.counters["frames"] = kFrames;
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

bool KestrinExport(const fs::path& out) {
  animation::FrameSource source;
  source.count = kFrames;
  source.width = 640;
  source.height = 480;
  source.frame = [](int i) {
    const std::string path = (FramesFolder() / FrameName(i)).string();
    return DecodeBmp(ReadWholeFile(path, FrameName(i))).raster;
  };
  animation::ExportOptions options;
  options.fps = kFps;
  options.replace_existing = true;
  return animation::ExportAnimation(source, out.string(), options);
}

const std::string kBmps = " '" + FramesFolder().string() + "'/*.bmp ";
const std::string kFfmpegInput =
    "ffmpeg -v error -y -framerate 12 -i '" + FramesFolder().string() + "/%03d.bmp' ";
std::string Quoted(const fs::path& p) { return " '" + p.string() + "' "; }

void BM_KestrinGif(benchmark::State& state) {
  const fs::path out = OutFolder() / "kestrin.gif";
  Measure(state, out, [&] { return KestrinExport(out); });
}
void BM_ImageMagickGif(benchmark::State& state) {
  const fs::path out = OutFolder() / "imagemagick.gif";
  Measure(state, out,
          [&] { return Shell("/usr/bin/convert -delay 1x12 -loop 0" + kBmps + Quoted(out)); });
}
void BM_ImageMagickOptimizedGif(benchmark::State& state) {
  const fs::path out = OutFolder() / "imagemagick-optimized.gif";
  Measure(state, out, [&] {
    return Shell("/usr/bin/convert -delay 1x12 -loop 0" + kBmps + "-layers Optimize" + Quoted(out));
  });
}
// Over ImageMagick's plain output, which is made once untimed.
void BM_GifsicleO3Gif(benchmark::State& state) {
  const fs::path in = OutFolder() / "gifsicle-input.gif";
  if (!fs::exists(in) && !Shell("/usr/bin/convert -delay 1x12 -loop 0" + kBmps + Quoted(in))) {
    state.SkipWithError("ImageMagick failed");
    return;
  }
  const fs::path out = OutFolder() / "gifsicle.gif";
  Measure(state, out, [&] { return Shell("gifsicle -O3" + Quoted(in) + "-o" + Quoted(out)); });
}
void BM_FfmpegPaletteGif(benchmark::State& state) {
  const fs::path out = OutFolder() / "ffmpeg.gif";
  Measure(state, out, [&] {
    return Shell(kFfmpegInput +
                 "-filter_complex '[0:v]split[a][b];[a]palettegen[p];[b][p]paletteuse' -loop 0" +
                 Quoted(out));
  });
}
void BM_KestrinMp4(benchmark::State& state) {
  const fs::path out = OutFolder() / "kestrin.mp4";
  Measure(state, out, [&] { return KestrinExport(out); });
}
void BM_FfmpegMp4(benchmark::State& state) {
  const fs::path out = OutFolder() / "ffmpeg.mp4";
  Measure(state, out, [&] {
    return Shell(kFfmpegInput +
                 "-c:v libx264 -preset fast -crf 18 -pix_fmt yuv420p -movflags +faststart" +
                 Quoted(out));
  });
}

void Register() {
  const auto add = [](const char* name, void (*run)(benchmark::State&), int repetitions) {
    benchmark::RegisterBenchmark(name, run)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(repetitions)
        ->Unit(benchmark::kMillisecond);
  };
  add("BM_KestrinGif", BM_KestrinGif, 5);
  add("BM_FfmpegPaletteGif", BM_FfmpegPaletteGif, 3);
  add("BM_GifsicleO3Gif", BM_GifsicleO3Gif, 3);
  // ImageMagick takes about half a second a frame: once is enough.
  add("BM_ImageMagickGif", BM_ImageMagickGif, 1);
  add("BM_ImageMagickOptimizedGif", BM_ImageMagickOptimizedGif, 1);
  add("BM_KestrinMp4", BM_KestrinMp4, 3);
  add("BM_FfmpegMp4", BM_FfmpegMp4, 3);
}

}  // namespace
}  // namespace kestrin

int main(int argc, char** argv) {
  kestrin::MakeFrames();
  kestrin::Register();
  kestrin::bench::RatioReporter reporter;
  for (const char* peer : {"BM_FfmpegPaletteGif", "BM_GifsicleO3Gif", "BM_ImageMagickGif",
                           "BM_ImageMagickOptimizedGif"}) {
    reporter.CompareTime("BM_KestrinGif", peer, 1.0, false);
    reporter.CompareCounter("BM_KestrinGif", peer, "bytes", 1.0);
  }
  reporter.CompareTime("BM_KestrinMp4", "BM_FfmpegMp4", 1.0, false);
  reporter.CompareCounter("BM_KestrinMp4", "BM_FfmpegMp4", "bytes", 0);
  const int status = kestrin::bench::RunWithDefaults(argc, argv, {}, reporter);
  // KESTRIN_KEEP_BENCH_FILES=1 keeps the frames and outputs to look at.
  if (std::getenv("KESTRIN_KEEP_BENCH_FILES") == nullptr) {
    std::filesystem::remove_all(kestrin::Folder());
  } else {
    std::printf("frames and outputs kept in %s\n", kestrin::Folder().c_str());
  }
  return status;
}

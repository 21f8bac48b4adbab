// SPDX-License-Identifier: GPL-3.0-or-later
// Export of animations against the tools people use for them, on three
// kinds of sequence (bench/sequences.h), each written as BMP files into a
// temporary folder from which every exporter starts:
//   - "replayed": 100 frames of 640 x 480 at 12 fps drawn through the
//     form's own press handler: a still background of pen lines, eraser
//     discs and sprays, and in front of it a figure of the same kinds of
//     presses that walks across the picture and is drawn anew each frame
//     (its lines boil, as hand drawing does);
//   - "figure": 120 frames at 24 fps of a small figure of a few flat
//     colours moving across a black background;
//   - "colour": 24 frames of smooth gradients with noise, every pixel
//     changing, as photographs or painted frames are.
// On each, Kestrin's export (from the folder, as `kestrin --export` reads
// it) against:
//   - GIF: FFmpeg's two-pass palette GIF (palettegen, then paletteuse, in
//     one filter graph) for time and `gifsicle -O3` over its output for
//     size; on the replayed frames also ImageMagick (`convert -delay -loop
//     0`, plain and with `-layers Optimize`). Goal: at most half FFmpeg's
//     time and no larger than gifsicle's. `gifsicle -O3` over Kestrin's own
//     GIF shows what an optimizer still finds in it.
//   - WebP: `ffmpeg -c:v libwebp_anim -lossless 1`. Goal: no slower, no
//     larger.
//   - MP4: `ffmpeg -c:v libx264 -crf 18 -pix_fmt yuv420p`. Goal: no slower,
//     and no larger at the same PSNR (within 0.2 dB; both measured against
//     the frames with FFmpeg's psnr filter, in RGB).
// The GIF alone is measured on five more drawn sequences (a walking stick
// figure over black, a bouncing ball, a figure that changes its shape, a
// drawing growing one press a frame, a ball over a full-colour picture):
// `--benchmark_filter=Gif` gives the GIF table of all eight.
// The peers run as child processes, so the comparisons are of wall time.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "export/export.h"
#include "export/export_source.h"
#include "platform/bmp.h"
#include "platform/files.h"
#include "ratio_reporter.h"
#include "sequences.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using bench::Sequence;

fs::path Folder() {
  return fs::temp_directory_path() / ("kestrin-export-bench-" + std::to_string(getpid()));
}
fs::path FramesFolder(const Sequence& s) { return Folder() / s.name; }
fs::path OutFolder() { return Folder() / "out"; }

std::string FrameName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "%03d.bmp", i);
  return name;
}

void MakeFrames(const Sequence& s) {
  fs::create_directories(FramesFolder(s));
  Raster picture;
  for (int f = 0; f < s.frames; ++f) {
    s.make(f, Folder().string(), picture);
    WriteFileSafely((FramesFolder(s) / FrameName(f)).string(), FrameName(f),
                    EncodeBmp(picture, DefaultBmpLayout()));
  }
}

double FileSize(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  return error ? -1 : static_cast<double>(size);
}

std::string Quoted(const fs::path& p) { return " '" + p.string() + "' "; }
bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// The average PSNR, in dB over RGB, of a video against the frames it was
// made from; -1 when FFmpeg cannot say.
double Psnr(const Sequence& s, const fs::path& video) {
  const std::string command =
      "ffmpeg -nostats -i" + Quoted(video) + "-framerate " + std::to_string(s.fps) + " -i '" +
      FramesFolder(s).string() +
      "/%03d.bmp' -lavfi '[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr' -f null - 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  double psnr = -1;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    const char* at = std::strstr(line, " average:");
    if (at != nullptr) psnr = std::atof(at + 9);
  }
  pclose(pipe);
  return psnr;
}

// Times `run` once per iteration and reports the output's size.
void Measure(benchmark::State& state, const Sequence& s, const fs::path& out,
             const std::function<bool()>& run) {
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
  state.counters["frames"] = s.frames;
  if (out.extension() == ".mp4") state.counters["psnr_dB"] = Psnr(s, out);
}

// The export as `kestrin --export` makes it, from the folder's files.
bool KestrinExport(const Sequence& s, const fs::path& out) {
  const animation::FolderRun run =
      animation::OpenFolderRun(FramesFolder(s).string(), 0, animation::kLastFrame);
  animation::ExportOptions options;
  options.fps = s.fps;
  options.replace_existing = true;
  return animation::ExportAnimation(animation::SourceOf(run), out.string(), options);
}

std::string FfmpegInput(const Sequence& s) {
  return "ffmpeg -v error -y -framerate " + std::to_string(s.fps) + " -i '" +
         FramesFolder(s).string() + "/%03d.bmp' ";
}
std::string ConvertInput(const Sequence& s) {
  return "/usr/bin/convert -delay 1x" + std::to_string(s.fps) + " -loop 0 '" +
         FramesFolder(s).string() + "'/*.bmp ";
}
const char* kPaletteGraph =
    "-filter_complex '[0:v]split[a][b];[a]palettegen[p];[b][p]paletteuse' -loop 0";

std::string Name(const Sequence& s, const std::string& what) {
  return std::string(s.name) + "/" + what;
}

// One exporter on one sequence: its name and the command it runs into `out`.
struct Case {
  std::string name;
  std::string output;  // the file's name in OutFolder
  std::function<bool(const Sequence&, const fs::path& out)> run;
  int repetitions;
};

// Makes `path` once, untimed, with `make`; false when that fails.
bool MadeOnce(const fs::path& path, const std::function<bool()>& make) {
  return fs::exists(path) || make();
}

// The GIF cases, and unless `gif_only` those of the other formats.
std::vector<Case> CasesFor(const Sequence& s, bool gif_only) {
  const auto shell =
      [](const std::function<std::string(const Sequence&, const fs::path&)>& command) {
        return [command](const Sequence& seq, const fs::path& out) {
          return Shell(command(seq, out));
        };
      };
  std::vector<Case> cases = {
      {"KestrinGif", "kestrin.gif", KestrinExport, 5},
      {"FfmpegPaletteGif", "ffmpeg.gif", shell([](const Sequence& seq, const fs::path& out) {
         return FfmpegInput(seq) + kPaletteGraph + Quoted(out);
       }),
       3},
      // Over FFmpeg's palette GIF, which is made once untimed.
      {"GifsicleO3Gif", "gifsicle.gif",
       [](const Sequence& seq, const fs::path& out) {
         const fs::path in = OutFolder() / (std::string(seq.name) + "-gifsicle-input.gif");
         if (!MadeOnce(in, [&] { return Shell(FfmpegInput(seq) + kPaletteGraph + Quoted(in)); }))
           return false;
         return Shell("gifsicle -O3" + Quoted(in) + "-o" + Quoted(out));
       },
       3},
      // Over Kestrin's own GIF, made once untimed: what is left to find.
      {"GifsicleO3OverKestrinGif", "gifsicle-over-kestrin.gif",
       [](const Sequence& seq, const fs::path& out) {
         const fs::path in = OutFolder() / (std::string(seq.name) + "-kestrin-input.gif");
         if (!MadeOnce(in, [&] { return KestrinExport(seq, in); })) return false;
         return Shell("gifsicle -O3" + Quoted(in) + "-o" + Quoted(out));
       },
       1},
  };
  if (gif_only) return cases;
  const std::vector<Case> other_formats = {
      {"KestrinWebp", "kestrin.webp", KestrinExport, 3},
      {"FfmpegWebp", "ffmpeg.webp", shell([](const Sequence& seq, const fs::path& out) {
         return FfmpegInput(seq) + "-c:v libwebp_anim -lossless 1 -loop 0" + Quoted(out);
       }),
       3},
      {"KestrinMp4", "kestrin.mp4", KestrinExport, 3},
      {"FfmpegMp4", "ffmpeg.mp4", shell([](const Sequence& seq, const fs::path& out) {
         return FfmpegInput(seq) + "-c:v libx264 -crf 18 -pix_fmt yuv420p" + Quoted(out);
       }),
       3},
  };
  cases.insert(cases.end(), other_formats.begin(), other_formats.end());
  // ImageMagick takes about half a second a drawn frame: once, and only
  // on the replayed frames.
  if (std::string(s.name) == "replayed") {
    cases.push_back({"ImageMagickGif", "imagemagick.gif",
                     shell([](const Sequence& seq, const fs::path& out) {
                       return ConvertInput(seq) + Quoted(out);
                     }),
                     1});
    cases.push_back({"ImageMagickOptimizedGif", "imagemagick-optimized.gif",
                     shell([](const Sequence& seq, const fs::path& out) {
                       return ConvertInput(seq) + "-layers Optimize" + Quoted(out);
                     }),
                     1});
  }
  return cases;
}

void Register(const Sequence& s, bool gif_only) {
  for (const Case& c : CasesFor(s, gif_only)) {
    const fs::path out = OutFolder() / (std::string(s.name) + "-" + c.output);
    benchmark::RegisterBenchmark(Name(s, c.name).c_str(),
                                 [&s, c, out](benchmark::State& state) {
                                   Measure(state, s, out, [&] { return c.run(s, out); });
                                 })
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(c.repetitions)
        ->Unit(benchmark::kMillisecond);
  }
}

void Compare(const Sequence& s, bool gif_only, bench::RatioReporter& reporter) {
  const auto time = [&](const char* subject, const char* peer, double goal) {
    reporter.CompareTime(Name(s, subject), Name(s, peer), goal, false);
  };
  const auto size = [&](const char* subject, const char* peer, double goal) {
    reporter.CompareCounter(Name(s, subject), Name(s, peer), "bytes", goal);
  };
  time("KestrinGif", "FfmpegPaletteGif", 0.5);
  size("KestrinGif", "GifsicleO3Gif", 1.0);
  size("GifsicleO3OverKestrinGif", "KestrinGif", 0);
  size("KestrinGif", "FfmpegPaletteGif", 0);
  if (gif_only) return;
  if (std::string(s.name) == "replayed") {
    for (const char* peer : {"ImageMagickGif", "ImageMagickOptimizedGif"}) {
      time("KestrinGif", peer, 0);
      size("KestrinGif", peer, 0);
    }
  }
  time("KestrinWebp", "FfmpegWebp", 1.0);
  size("KestrinWebp", "FfmpegWebp", 1.0);
  time("KestrinMp4", "FfmpegMp4", 1.0);
  size("KestrinMp4", "FfmpegMp4", 1.0);
  reporter.CompareDifference(Name(s, "KestrinMp4"), Name(s, "FfmpegMp4"), "psnr_dB", 0.2);
}

}  // namespace
}  // namespace kestrin

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  fs::create_directories(kestrin::OutFolder());
  kestrin::bench::RatioReporter reporter;
  const auto add = [&](const kestrin::bench::Sequence& s, bool gif_only) {
    kestrin::MakeFrames(s);
    kestrin::Register(s, gif_only);
    kestrin::Compare(s, gif_only, reporter);
  };
  for (const kestrin::bench::Sequence& s : kestrin::bench::kExportSequences) add(s, false);
  for (const kestrin::bench::Sequence& s : kestrin::bench::kDrawnSequences) add(s, true);
  const int status = kestrin::bench::RunWithDefaults(argc, argv, {}, reporter);
  // KESTRIN_KEEP_BENCH_FILES=1 keeps the frames and outputs to look at.
  if (std::getenv("KESTRIN_KEEP_BENCH_FILES") == nullptr) {
    fs::remove_all(kestrin::Folder());
  } else {
    std::printf("frames and outputs kept in %s\n", kestrin::Folder().c_str());
  }
  return status;
}

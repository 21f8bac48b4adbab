// SPDX-License-Identifier: GPL-3.0-or-later
// Export of animations against the tools people use for them, on three
// kinds of sequence, each written as BMP files into a temporary folder from
// which every exporter starts:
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
//     time and no larger than gifsicle's.
//   - WebP: `ffmpeg -c:v libwebp_anim -lossless 1`. Goal: no slower, no
//     larger.
//   - MP4: `ffmpeg -c:v libx264 -crf 18 -pix_fmt yuv420p`. Goal: no slower,
//     and no larger at the same PSNR (within 0.2 dB; both measured against
//     the frames with FFmpeg's psnr filter, in RGB).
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

#include "app/form.h"
#include "click_log.h"
#include "export/export.h"
#include "export/export_source.h"
#include "platform/bmp.h"
#include "platform/files.h"
#include "platform/random.h"
#include "ratio_reporter.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Sequence {
  const char* name;
  int frames;
  int fps;
  void (*make)(int frame, Raster& picture);
};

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

// The walking figure of presses over a background of presses.
void MakeReplayed(int f, Raster& picture) {
  const std::string scratch = (Folder() / "form").string();
  fs::create_directories(scratch);
  TForm1 form(scratch, [](const std::string&) {});
  form.FormCreate();
  bench::MakeLog(form, 150, 777);  // the same background every frame
  // The figure walks right and bobs; a new draw of the random source
  // each frame makes its lines boil.
  form.Rand.SetSeed(form.Rand.Seed() + static_cast<std::uint32_t>(f));
  const bench::PressBox figure{40 + f * 4, 120 + (f % 6 < 3 ? f % 3 : 3 - f % 3) * 6, 160, 200};
  bench::MakeLog(form, 40, 4242, figure);
  picture = form.Image1.canvas.Picture();
}

// A 40 x 40 figure of four flat colours (a body, a head, two feet) that
// crosses the black picture in 120 frames, bobbing.
void MakeFigure(int f, Raster& picture) {
  picture = Raster(640, 480);
  const int x = f * 5;
  const int y = 300 + (f % 8 < 4 ? f % 4 : 4 - f % 4) * 3;
  const auto box = [&](int x1, int y1, int x2, int y2, ColorWord c) {
    for (int row = std::max(0, y1); row < std::min(480, y2); ++row)
      picture.FillSpan(row, std::max(0, x1), std::min(640, x2), c);
  };
  box(x + 8, y + 12, x + 32, y + 34, RgbWord(200, 40, 40));
  box(x + 12, y, x + 28, y + 12, RgbWord(250, 210, 160));
  box(x + 8 + (f % 2) * 4, y + 34, x + 16 + (f % 2) * 4, y + 40, RgbWord(40, 60, 200));
  box(x + 24 - (f % 2) * 4, y + 34, x + 32 - (f % 2) * 4, y + 40, RgbWord(40, 60, 200));
}

// Smooth gradients that drift from frame to frame, with a little noise
// over them, as a photograph or a painted frame has.
void MakeColour(int f, Raster& picture) {
  picture = Raster(640, 480);
  Random noise;
  noise.SetSeed(static_cast<std::uint32_t>(f) * 7919u + 1u);
  for (int y = 0; y < 480; ++y) {
    std::uint8_t* p = picture.Row(y);
    for (int x = 0; x < 640; ++x, p += 3) {
      const double r = 128 + 100 * std::sin((x + 3 * f) / 90.0) * std::cos(y / 70.0);
      const double g = 128 + 100 * std::sin((y - 2 * f) / 60.0 + x / 200.0);
      const double b = 128 + 100 * std::cos((x + y + 4 * f) / 120.0);
      const auto channel = [&](double v) {
        const int n = static_cast<int>(v) + static_cast<int>(noise(9)) - 4;
        return static_cast<std::uint8_t>(std::clamp(n, 0, 255));
      };
      p[0] = channel(b);
      p[1] = channel(g);
      p[2] = channel(r);
    }
  }
}

const Sequence kSequences[] = {
    {"replayed", 100, 12, MakeReplayed},
    {"figure", 120, 24, MakeFigure},
    {"colour", 24, 24, MakeColour},
};

void MakeFrames(const Sequence& s) {
  fs::create_directories(FramesFolder(s));
  Raster picture;
  for (int f = 0; f < s.frames; ++f) {
    s.make(f, picture);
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

std::vector<Case> CasesFor(const Sequence& s) {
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
         if (!fs::exists(in) && !Shell(FfmpegInput(seq) + kPaletteGraph + Quoted(in))) return false;
         return Shell("gifsicle -O3" + Quoted(in) + "-o" + Quoted(out));
       },
       3},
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

void Register(const Sequence& s) {
  for (const Case& c : CasesFor(s)) {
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

void Compare(const Sequence& s, bench::RatioReporter& reporter) {
  const auto time = [&](const char* subject, const char* peer, double goal) {
    reporter.CompareTime(Name(s, subject), Name(s, peer), goal, false);
  };
  const auto size = [&](const char* subject, const char* peer, double goal) {
    reporter.CompareCounter(Name(s, subject), Name(s, peer), "bytes", goal);
  };
  time("KestrinGif", "FfmpegPaletteGif", 0.5);
  size("KestrinGif", "GifsicleO3Gif", 1.0);
  size("KestrinGif", "FfmpegPaletteGif", 0);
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
  for (const kestrin::Sequence& s : kestrin::kSequences) {
    kestrin::MakeFrames(s);
    kestrin::Register(s);
    kestrin::Compare(s, reporter);
  }
  const int status = kestrin::bench::RunWithDefaults(argc, argv, {}, reporter);
  // KESTRIN_KEEP_BENCH_FILES=1 keeps the frames and outputs to look at.
  if (std::getenv("KESTRIN_KEEP_BENCH_FILES") == nullptr) {
    fs::remove_all(kestrin::Folder());
  } else {
    std::printf("frames and outputs kept in %s\n", kestrin::Folder().c_str());
  }
  return status;
}

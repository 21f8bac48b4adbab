// SPDX-License-Identifier: GPL-3.0-or-later
// The exposure sheet over 999 drawings: BM_SheetListed999 times opening the
// sheet until its rows are there (usable), BM_SheetThumbnails999 until every
// thumbnail is read as well. Each iteration makes a new window over the same
// folder (made once, in TMPDIR or /tmp), so nothing is cached between them;
// the drawing window's own start and close are in both times.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QListWidget>
#include <filesystem>
#include <fstream>
#include <string>

#include "gui/program.h"
#include "gui/sheet_window.h"
#include "platform/bmp.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

std::string FramesFolder(int count) {
  const fs::path dir =
      fs::temp_directory_path() / ("kestrin-sheet-bench-" + std::to_string(getpid()));
  if (fs::exists(dir)) return dir.string();
  fs::create_directories(dir);
  for (int i = 0; i < count; ++i) {
    Raster frame(640, 480);
    for (int y = 200; y < 280; ++y) frame.FillSpan(y, i % 560, i % 560 + 80, 0x00FFFF);
    const auto bytes = EncodeBmp(frame, DefaultBmpLayout());
    std::ofstream(dir / (std::to_string(1000 + i).substr(1) + ".bmp"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  return dir.string();
}

void OpenSheet(benchmark::State& state, bool wait_for_thumbnails) {
  const std::string dir = FramesFolder(999);
  for (auto _ : state) {
    gui::Program program(
        dir, "kestrin", [](const std::string&) {}, [](const std::string&) {});
    program.Window().OpenSheet();
    gui::SheetWindow* sheet = program.Window().Sheet();
    while (wait_for_thumbnails && sheet->PendingThumbnails() > 0) {
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    benchmark::DoNotOptimize(sheet->Rows()->count());
  }
}

void BM_SheetListed999(benchmark::State& state) { OpenSheet(state, false); }
void BM_SheetThumbnails999(benchmark::State& state) { OpenSheet(state, true); }

BENCHMARK(BM_SheetListed999)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SheetThumbnails999)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace kestrin

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

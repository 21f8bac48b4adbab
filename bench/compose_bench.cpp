// SPDX-License-Identifier: GPL-3.0-or-later
// Repainting the 640 x 480 drawing surface while the onion-skin overlay is
// shown, against copying the surface's bytes once.
//
// The overlay is a frame of pen strokes covering about a tenth of its
// pixels on the black see-through colour, the common onion-skin case.
// BM_Composed times SurfaceView::Composed(), the composing a repaint does
// when the surface or overlay changed; BM_RepaintShownView times the whole
// synchronous repaint of a shown view (compose plus QPainter drawing the
// result into the window's backing store). BM_ComposeFloor is one memcpy of
// the 640 x 480 x 3 bytes, less than any compose can do. Runs on Qt's
// offscreen platform unless QT_QPA_PLATFORM says otherwise.
//
// Under the drawing: BM_ComposedLightTable and BM_ComposedPlanes (a
// background, a reference and the light table's 5 + 5 drawings) against
// BM_ComposedPlain, the drawing alone (goal: within 2x and 2 ms); the
// *Dense pair does the same over a drawing covering 40 % of the surface,
// *Freehand over a sketch of smoothed strokes (a fifth of its pixels are
// smoothed edges) and *Colour over a full-colour picture. BM_Repaint*
// time the whole repaint of a shown view after a click-pen stroke, and
// BM_FirstCompose* the first compose after a step to a frame every row of
// which differs, when every pixel's edge share is looked at again, and
// BM_FigureStep* after one where a figure moved. BM_PlayerFrame* time a
// frame as the player shows it and an export writes it over its
// background.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "animation/frame_steps.h"
#include "animation/planes.h"
#include "gui/widgets.h"
#include "platform/controls.h"
#include "platform/ink_share.h"
#include "platform/random.h"
#include "ratio_reporter.h"
#include "render/even_pen.h"
#include "render/surface.h"
#include "render/tools.h"

namespace kestrin {
namespace {

constexpr Geometry kSurfaceGeometry{4, 4, kSurfaceWidth, kSurfaceHeight};

// Pixels that differ from the see-through colour (the bottom-left pixel).
double Coverage(const Raster& raster) {
  const std::uint8_t* key = raster.Row(raster.Height() - 1);
  long long covered = 0;
  for (int y = 0; y < raster.Height(); ++y) {
    const std::uint8_t* p = raster.Row(y);
    for (int x = 0; x < raster.Width(); ++x, p += 3) {
      covered += std::memcmp(p, key, 3) != 0;
    }
  }
  return static_cast<double>(covered) / (static_cast<double>(raster.Width()) * raster.Height());
}

// A frame as the pen tool leaves it: random strokes of every width and
// colour on a black page until `coverage` of the pixels are drawn. The
// bottom-left pixel stays black, so black is the see-through colour.
Raster DrawnFrame(double coverage, std::uint32_t seed) {
  Canvas canvas(kSurfaceWidth, kSurfaceHeight);
  ClearOverlay(canvas);
  Random random;
  random.SetSeed(seed);
  while (Coverage(canvas.Picture()) < coverage) {
    StrokeParams p;
    p.x0 = static_cast<int>(random(kSurfaceWidth));
    p.y0 = static_cast<int>(random(kSurfaceHeight));
    p.x1 = p.x0 + static_cast<int>(random(241)) - 120;
    p.y1 = p.y0 + static_cast<int>(random(241)) - 120;
    p.edge = static_cast<int>(random(15));
    p.dim = 1 + static_cast<int>(random(4));
    p.width = 1 + static_cast<int>(random(7));
    p.wave = static_cast<int>(random(9));
    p.bend = static_cast<int>(random(31));
    DrawStroke(canvas, random, p);
    canvas.Picture().SetPixel(0, kSurfaceHeight - 1, 0x000000);
  }
  return canvas.Picture();
}

// 600 freehand strokes of the smoothing pen wandering over a black page,
// 1 to 4 pixels wide, colours of every kind: a drawing of many smoothed
// edges, each mixed with what lies under it.
Raster FreehandFrame() {
  Raster r(kSurfaceWidth, kSurfaceHeight);
  for (int y = 0; y < r.Height(); ++y) r.FillSpan(y, 0, r.Width(), 0x000000);
  Random random;
  random.SetSeed(5);
  const auto unit = [&random] { return static_cast<double>(random(10000)) / 10000; };
  PenStroke stroke;
  for (int s = 0; s < 600; ++s) {
    double x = unit() * 640, y = unit() * 480, a = unit() * 6.3;
    const double radius = 0.5 + unit() * 1.5;
    std::vector<PenPoint> points;
    for (int k = 0; k < 30; ++k) {
      const auto at = [](double v) {
        return static_cast<std::int32_t>(std::lround(v * kPenSubpixel));
      };
      points.push_back({at(std::clamp(x, 0.0, 639.0)), at(std::clamp(y, 0.0, 479.0)), at(radius)});
      a += (unit() - 0.5) * 0.8;
      x += 4 * std::cos(a);
      y += 4 * std::sin(a);
    }
    PaintPenStroke(r, stroke, points, random(0x1000000), true);
  }
  r.SetPixel(0, kSurfaceHeight - 1, 0x000000);
  return r;
}

// A full-colour picture (a photograph or a video frame opened as a
// drawing): every pixel its own colour but the black bottom-left one.
Raster ColourFrame() {
  Raster r(kSurfaceWidth, kSurfaceHeight);
  Random random;
  random.SetSeed(9);
  for (int y = 0; y < r.Height(); ++y) {
    for (int x = 0; x < r.Width(); ++x) {
      r.SetPixel(x, y, RgbWord(x / 3 + static_cast<int>(random(40)), y / 2 + 8, (x + y) / 5 + 1));
    }
  }
  r.SetPixel(0, kSurfaceHeight - 1, 0x000000);
  return r;
}

// The surface and the shown overlay, as the form holds them.
struct Scene {
  Scene() {
    surface.canvas.ReplacePicture(DrawnFrame(0.10, 1));
    overlay.canvas.ReplacePicture(DrawnFrame(0.10, 2));
    dense.canvas.ReplacePicture(DrawnFrame(0.40, 1));
    freehand.canvas.ReplacePicture(FreehandFrame());
    colour.canvas.ReplacePicture(ColourFrame());
  }
  Image surface{kSurfaceWidth, kSurfaceHeight, kSurfaceGeometry};
  // A drawing over 40 % of the surface, to compose the planes under.
  Image dense{kSurfaceWidth, kSurfaceHeight, kSurfaceGeometry};
  // Smoothed freehand strokes; a full-colour picture.
  Image freehand{kSurfaceWidth, kSurfaceHeight, kSurfaceGeometry};
  Image colour{kSurfaceWidth, kSurfaceHeight, kSurfaceGeometry};
  Image overlay{kSurfaceWidth, kSurfaceHeight, kSurfaceGeometry, /*visible=*/true};
};

Scene* scene = nullptr;

// The composed picture must show the overlay's strokes and, where the
// overlay is see-through, the surface; a smoothed edge of a stroke lies
// over the surface by its share. Read through QImage::pixel so the check
// holds whatever format the view composes in.
bool ComposedRight(const QImage& composed) {
  const Raster& surface = scene->surface.canvas.Picture();
  const Raster& overlay = scene->overlay.canvas.Picture();
  const ColorWord key = overlay.Pixel(0, overlay.Height() - 1);
  if (composed.width() != overlay.Width() || composed.height() != overlay.Height()) return false;
  for (int y = 0; y < overlay.Height(); ++y) {
    for (int x = 0; x < overlay.Width(); ++x) {
      const ColorWord over = overlay.Pixel(x, y);
      ColorWord want = over != key ? over : surface.Pixel(x, y);
      if (over != key && TouchesKey(overlay, x, y, key)) {
        const InkShare share = ShareAt(overlay, x, y, key);
        if (share.alpha > 0 && share.alpha < 255) {
          want = Over(surface.Pixel(x, y), share.ink, share.alpha);
        }
      }
      if (composed.pixel(x, y) != qRgb(RedOf(want), GreenOf(want), BlueOf(want))) return false;
    }
  }
  return true;
}

void BM_ComposeFloor(benchmark::State& state) {
  const Raster& surface = scene->surface.canvas.Picture();
  std::vector<std::uint8_t> out(static_cast<std::size_t>(kSurfaceWidth) * kSurfaceHeight * 3);
  for (auto _ : state) {
    std::memcpy(out.data(), surface.Data(), out.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
}
BENCHMARK(BM_ComposeFloor)->Unit(benchmark::kMicrosecond);

void BM_Composed(benchmark::State& state) {
  gui::SurfaceView view(scene->surface, scene->overlay, nullptr);
  view.resize(kSurfaceWidth, kSurfaceHeight);
  if (!ComposedRight(view.Composed())) {
    state.SkipWithError("the composed picture is wrong");
    return;
  }
  for (auto _ : state) {
    // The copy handed out shares the view's pixels and is let go at once,
    // so the next compose writes in place as a repaint would.
    const QImage composed = view.Composed();
    benchmark::DoNotOptimize(composed.constBits());
  }
  state.SetBytesProcessed(state.iterations() * kSurfaceWidth * kSurfaceHeight * 3);
  state.counters["overlay_coverage"] = Coverage(scene->overlay.canvas.Picture());
}
BENCHMARK(BM_Composed)->Unit(benchmark::kMicrosecond);

// Shows the view and waits until the window system has it on screen.
bool Shown(gui::SurfaceView& view) {
  view.show();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!(view.windowHandle() && view.windowHandle()->isExposed()) &&
         std::chrono::steady_clock::now() < deadline) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  QApplication::processEvents();
  return view.windowHandle() != nullptr && view.windowHandle()->isExposed();
}

void BM_RepaintShownView(benchmark::State& state) {
  gui::SurfaceView view(scene->surface, scene->overlay, nullptr);
  view.resize(kSurfaceWidth, kSurfaceHeight);
  if (!Shown(view)) {
    state.SkipWithError("the view was never shown");
    return;
  }
  Canvas& surface = scene->surface.canvas;
  for (auto _ : state) {
    // A zero-length line changes no pixel but counts as a change, so every
    // repaint composes again, as it does after a stroke.
    surface.MoveTo(0, 0);
    surface.LineTo(0, 0);
    view.repaint();
  }
  if (!ComposedRight(view.Composed())) state.SkipWithError("the composed picture is wrong");
}
BENCHMARK(BM_RepaintShownView)->Unit(benchmark::kMicrosecond);

// The light table of 5 + 5 drawings under the surface, the overlay
// hidden as it is while the light table shows, against the same repaint
// without it. The layer is built once (it changes only with the frame
// number or the folder); a repaint only picks surface or layer per pixel.
void ComposeHiddenOverlay(benchmark::State& state, bool with_light, Image& surface) {
  Image hidden{kSurfaceWidth, kSurfaceHeight, kSurfaceGeometry, /*visible=*/false};
  gui::SurfaceView view(surface, hidden, nullptr);
  view.resize(kSurfaceWidth, kSurfaceHeight);
  std::vector<Raster> drawings;
  for (std::uint32_t seed = 10; seed < 20; ++seed) drawings.push_back(DrawnFrame(0.05, seed));
  std::vector<const Raster*> before;
  std::vector<const Raster*> after;
  for (std::size_t i = 0; i < 5; ++i) {
    before.push_back(&drawings[i]);
    after.push_back(&drawings[i + 5]);
  }
  const animation::LightLayer layer = animation::BuildLightLayer(
      before, after, 60, surface.canvas.Picture().Pixel(0, kSurfaceHeight - 1), kSurfaceWidth,
      kSurfaceHeight);
  if (with_light) view.SetLight(&layer);
  // The first compose after a new drawing or layer looks at every pixel's
  // edge share once; timed apart (BM_FirstCompose*), not here.
  view.Composed();
  for (auto _ : state) {
    const QImage composed = view.Composed();
    benchmark::DoNotOptimize(composed.constBits());
  }
}

void BM_ComposedPlain(benchmark::State& state) {
  ComposeHiddenOverlay(state, false, scene->surface);
}
BENCHMARK(BM_ComposedPlain)->Unit(benchmark::kMicrosecond);

void BM_ComposedPlainDense(benchmark::State& state) {
  ComposeHiddenOverlay(state, false, scene->dense);
}
BENCHMARK(BM_ComposedPlainDense)->Unit(benchmark::kMicrosecond);

void BM_ComposedLightTable(benchmark::State& state) {
  ComposeHiddenOverlay(state, true, scene->surface);
}
BENCHMARK(BM_ComposedLightTable)->Unit(benchmark::kMicrosecond);

// Everything under the drawing at once: a full-colour background picture,
// a reference at half opacity over it, and the light table's 5 + 5 tinted
// drawings over both, laid into one layer when any of them changes; a
// repaint still only picks surface or layer per pixel.
// kFirstCompose steps to a frame every row of which differs (the drawing a
// row lower), kFigureStep to one where a figure moved (a band of a third
// of the rows shifted right): only the rows that differ are looked at again.
enum class Timed { kCompose, kComposeAfterChange, kRepaint, kFirstCompose, kFigureStep };

// A full-colour picture the surface's size, to lay as a plane.
animation::PlanePicture PlaneFor(std::uint32_t seed) {
  animation::PlanePicture plane{Raster(kSurfaceWidth, kSurfaceHeight), 0, 0, kSurfaceWidth,
                                kSurfaceHeight};
  Random random;
  random.SetSeed(seed);
  for (int y = 0; y < kSurfaceHeight; ++y) {
    for (int x = 0; x < kSurfaceWidth; ++x) {
      plane.picture.SetPixel(x, y,
                             RgbWord(static_cast<int>(x / 3 + random(16)), y / 2, (x + y) / 5));
    }
  }
  return plane;
}

void ComposePlanes(benchmark::State& state, Image& surface, Timed timed = Timed::kCompose,
                   bool with_planes = true) {
  Image hidden{kSurfaceWidth, kSurfaceHeight, kSurfaceGeometry, /*visible=*/false};
  gui::SurfaceView view(surface, hidden, nullptr);
  view.resize(kSurfaceWidth, kSurfaceHeight);
  const std::uint32_t key = animation::SeeThroughColour(surface.canvas.Picture());
  const auto picture = PlaneFor;
  animation::UnderLayer planes = animation::BareUnder(key, kSurfaceWidth, kSurfaceHeight);
  animation::LayPlane(planes, picture(1), 100);
  animation::LayPlane(planes, picture(2), 50);
  std::vector<Raster> drawings;
  for (std::uint32_t seed = 10; seed < 20; ++seed) drawings.push_back(DrawnFrame(0.05, seed));
  std::vector<animation::LightPicture> before;
  std::vector<animation::LightPicture> after;
  for (std::size_t i = 0; i < 5; ++i) {
    before.push_back({&drawings[i], nullptr});
    after.push_back({&drawings[i + 5], nullptr});
  }
  const animation::LightLayer layer =
      animation::BuildLightLayer(before, after, 60, key, kSurfaceWidth, kSurfaceHeight, &planes);
  if (with_planes) view.SetLight(&layer);
  view.Composed();
  if (timed == Timed::kRepaint && !Shown(view)) {
    state.SkipWithError("the view was never shown");
    return;
  }
  // Frames to step between: the drawing, and the drawing a row lower on
  // the same page (its see-through colour, the bottom-left pixel, kept, or
  // the layer would not lie under it).
  const Raster drawings_shown[2] = {
      surface.canvas.Picture(), [&surface, key, timed] {
        Raster other = surface.canvas.Picture();
        const auto bytes = static_cast<std::size_t>(other.Width()) * 3;
        if (timed == Timed::kFigureStep) {
          for (int y = other.Height() / 3; y < other.Height() * 2 / 3; ++y) {
            std::memmove(other.Row(y) + 18, other.Row(y), bytes - 18);
          }
          return other;
        }
        for (int y = other.Height() - 1; y > 0; --y) {
          std::memcpy(other.Row(y), other.Row(y - 1), bytes);
        }
        other.SetPixel(0, other.Height() - 1, WordOf(key));
        return other;
      }()};
  int step = 0;
  for (auto _ : state) {
    if (timed == Timed::kFirstCompose || timed == Timed::kFigureStep) {
      // A frame stepped to: its drawing read in and the layer laid for it
      // set; every pixel's edge share is looked at again.
      step ^= 1;
      surface.canvas.ReplacePicture(drawings_shown[step]);
      if (with_planes) view.SetLight(&layer);
    } else if (timed != Timed::kCompose) {
      // A change to the drawing the view is not told the box of (a click
      // pen's stroke, here one that changes no pixel): the view finds the
      // rows it changed against the surface as it last looked at it.
      surface.canvas.MoveTo(0, 0);
      surface.canvas.LineTo(0, 0);
    }
    if (timed == Timed::kRepaint) {
      view.repaint();
    } else {
      const QImage composed = view.Composed();
      benchmark::DoNotOptimize(composed.constBits());
    }
  }
  // The scene's drawing as it was, for the benchmarks after this one.
  surface.canvas.ReplacePicture(drawings_shown[0]);
}

void BM_ComposedPlanes(benchmark::State& state) { ComposePlanes(state, scene->surface); }
BENCHMARK(BM_ComposedPlanes)->Unit(benchmark::kMicrosecond);

// The same over a drawing that covers 40 % of the surface, against that
// drawing alone: most pixels are lines, so it is their cost that shows.
void BM_ComposedPlanesDense(benchmark::State& state) { ComposePlanes(state, scene->dense); }
BENCHMARK(BM_ComposedPlanesDense)->Unit(benchmark::kMicrosecond);

// The same over smoothed freehand strokes and over a full-colour picture.
void BM_ComposedPlainFreehand(benchmark::State& state) {
  ComposePlanes(state, scene->freehand, Timed::kCompose, false);
}
BENCHMARK(BM_ComposedPlainFreehand)->Unit(benchmark::kMicrosecond);

void BM_ComposedPlanesFreehand(benchmark::State& state) { ComposePlanes(state, scene->freehand); }
BENCHMARK(BM_ComposedPlanesFreehand)->Unit(benchmark::kMicrosecond);

void BM_ComposedPlainColour(benchmark::State& state) {
  ComposePlanes(state, scene->colour, Timed::kCompose, false);
}
BENCHMARK(BM_ComposedPlainColour)->Unit(benchmark::kMicrosecond);

void BM_ComposedPlanesColour(benchmark::State& state) { ComposePlanes(state, scene->colour); }
BENCHMARK(BM_ComposedPlanesColour)->Unit(benchmark::kMicrosecond);

// The first compose after a frame step, over the planes and of the drawing
// alone (both read the drawing in first).
void BM_FirstComposePlain(benchmark::State& state) {
  ComposePlanes(state, scene->surface, Timed::kFirstCompose, false);
}
BENCHMARK(BM_FirstComposePlain)->Unit(benchmark::kMicrosecond);

void BM_FirstComposePlanes(benchmark::State& state) {
  ComposePlanes(state, scene->surface, Timed::kFirstCompose);
}
BENCHMARK(BM_FirstComposePlanes)->Unit(benchmark::kMicrosecond);

void BM_FirstComposePlanesFreehand(benchmark::State& state) {
  ComposePlanes(state, scene->freehand, Timed::kFirstCompose);
}
BENCHMARK(BM_FirstComposePlanesFreehand)->Unit(benchmark::kMicrosecond);

void BM_FigureStepPlanesFreehand(benchmark::State& state) {
  ComposePlanes(state, scene->freehand, Timed::kFigureStep);
}
BENCHMARK(BM_FigureStepPlanesFreehand)->Unit(benchmark::kMicrosecond);

void BM_ComposedPlanesDenseAfterChange(benchmark::State& state) {
  ComposePlanes(state, scene->dense, Timed::kComposeAfterChange);
}
BENCHMARK(BM_ComposedPlanesDenseAfterChange)->Unit(benchmark::kMicrosecond);

// The whole repaint of a shown view after a click pen's stroke (compose,
// then QPainter drawing it into the window's backing store), over the
// planes and of the drawing alone, on both drawings.
void BM_RepaintPlain(benchmark::State& state) {
  ComposePlanes(state, scene->surface, Timed::kRepaint, false);
}
BENCHMARK(BM_RepaintPlain)->Unit(benchmark::kMicrosecond);

void BM_RepaintPlanes(benchmark::State& state) {
  ComposePlanes(state, scene->surface, Timed::kRepaint);
}
BENCHMARK(BM_RepaintPlanes)->Unit(benchmark::kMicrosecond);

void BM_RepaintPlainDense(benchmark::State& state) {
  ComposePlanes(state, scene->dense, Timed::kRepaint, false);
}
BENCHMARK(BM_RepaintPlainDense)->Unit(benchmark::kMicrosecond);

void BM_RepaintPlanesDense(benchmark::State& state) {
  ComposePlanes(state, scene->dense, Timed::kRepaint);
}
BENCHMARK(BM_RepaintPlanesDense)->Unit(benchmark::kMicrosecond);

// A frame as the player shows it and an export writes it with its
// background: the drawing over the background plane, where it shows its
// see-through colour and by their share on its smoothed edges.
void PlayerFrame(benchmark::State& state, const Image& drawing) {
  const Raster& frame = drawing.canvas.Picture();
  animation::UnderLayer under =
      animation::BareUnder(animation::SeeThroughColour(frame), kSurfaceWidth, kSurfaceHeight);
  animation::LayPlane(under, PlaneFor(1), 100);
  Raster shown;
  for (auto _ : state) {
    shown = frame;
    animation::ComposeOver(shown, under);
    benchmark::DoNotOptimize(shown.Data());
  }
}

void BM_PlayerFrame(benchmark::State& state) { PlayerFrame(state, scene->surface); }
BENCHMARK(BM_PlayerFrame)->Unit(benchmark::kMicrosecond);

void BM_PlayerFrameFreehand(benchmark::State& state) { PlayerFrame(state, scene->freehand); }
BENCHMARK(BM_PlayerFrameFreehand)->Unit(benchmark::kMicrosecond);

void BM_PlayerFrameColour(benchmark::State& state) { PlayerFrame(state, scene->colour); }
BENCHMARK(BM_PlayerFrameColour)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrin

int main(int argc, char** argv) {
  // Headless unless the caller chose a platform.
  setenv("QT_QPA_PLATFORM", "offscreen", /*overwrite=*/0);
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  kestrin::Scene scene;
  kestrin::scene = &scene;

  kestrin::bench::RatioReporter reporter;
  reporter.CompareTime("BM_Composed", "BM_ComposeFloor", 0);
  reporter.CompareTime("BM_RepaintShownView", "BM_ComposeFloor", 0);
  reporter.CompareTime("BM_ComposedLightTable", "BM_ComposedPlain", 0);
  reporter.Bound("BM_ComposedLightTable", 2e-3);
  reporter.CompareTime("BM_ComposedPlanes", "BM_ComposedPlain", 2);
  reporter.Bound("BM_ComposedPlanes", 2e-3);
  reporter.CompareTime("BM_ComposedPlanesDense", "BM_ComposedPlainDense", 2);
  reporter.CompareTime("BM_ComposedPlanesFreehand", "BM_ComposedPlainFreehand", 2);
  reporter.CompareTime("BM_ComposedPlanesColour", "BM_ComposedPlainColour", 2);
  reporter.Bound("BM_ComposedPlanesFreehand", 2e-3);
  reporter.Bound("BM_ComposedPlanesColour", 2e-3);
  reporter.CompareTime("BM_FirstComposePlanes", "BM_FirstComposePlain", 0);
  reporter.Bound("BM_FirstComposePlanes", 2e-3);
  reporter.Bound("BM_FirstComposePlanesFreehand", 2e-3);
  reporter.Bound("BM_FigureStepPlanesFreehand", 2e-3);
  reporter.CompareTime("BM_RepaintPlanes", "BM_RepaintPlain", 0);
  reporter.CompareTime("BM_RepaintPlanesDense", "BM_RepaintPlainDense", 0);
  reporter.Bound("BM_ComposedPlanesDense", 2e-3);
  reporter.Bound("BM_Composed", 1e-3);
  reporter.Bound("BM_RepaintShownView", 1e-3);
  return kestrin::bench::RunWithDefaults(
      argc, argv,
      {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
       "--benchmark_min_time=0.2"},
      reporter);
}

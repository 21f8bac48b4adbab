// SPDX-License-Identifier: GPL-3.0-or-later
// The frame sequences the export benchmarks run on, each a function that
// makes one frame of it; the drawn ones are made with the program's own
// renderers (the form's press handler, the pen stroke, the disc).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include "app/form.h"
#include "click_log.h"
#include "platform/canvas.h"
#include "platform/random.h"
#include "platform/raster.h"
#include "render/surface.h"
#include "render/tools.h"

namespace kestrin::bench {

struct Sequence {
  const char* name;
  int frames;
  int fps;
  // Makes frame `f` into `picture`; `scratch` is a folder it may use.
  void (*make)(int f, const std::string& scratch, Raster& picture);
};

// A form whose surface is drawn by presses, in a scratch folder of its own.
inline void PressedPicture(const std::string& scratch, int presses, unsigned seed,
                           std::uint32_t jitter, const PressBox* figure, int figure_presses,
                           Raster& picture) {
  const std::string folder = (std::filesystem::path(scratch) / "form").string();
  std::filesystem::create_directories(folder);
  TForm1 form(folder, [](const std::string&) {});
  form.FormCreate();
  MakeLog(form, presses, seed);
  if (figure != nullptr) {
    form.Rand.SetSeed(form.Rand.Seed() + jitter);
    MakeLog(form, figure_presses, 4242, *figure);
  }
  picture = form.Image1.canvas.Picture();
}

// "replayed", 100 frames at 12 fps: a still background of pen lines, eraser
// discs and sprays, and in front of it a figure of the same kinds of
// presses that walks across the picture and is drawn anew each frame (a new
// draw of the random source each frame makes its lines boil).
inline void MakeReplayed(int f, const std::string& scratch, Raster& picture) {
  const PressBox figure{40 + f * 4, 120 + (f % 6 < 3 ? f % 3 : 3 - f % 3) * 6, 160, 200};
  PressedPicture(scratch, 150, 777, static_cast<std::uint32_t>(f), &figure, 40, picture);
}

// "figure", 120 frames at 24 fps: a 40 x 40 figure of four flat colours (a
// body, a head, two feet) that crosses the black picture, bobbing.
inline void MakeFigure(int f, const std::string&, Raster& picture) {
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

// "colour", 24 frames at 24 fps: smooth gradients that drift from frame to
// frame, with a little noise over them, as a photograph or a painted frame
// has; every pixel changes.
inline void MakeColour(int f, const std::string&, Raster& picture) {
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

// A stick figure drawn with the pen and the disc on a 640 x 480 canvas,
// standing at (x, y) (its feet), its limbs swung by `swing` (-1 to 1). The
// same seed draws the same jitter, so a figure moved keeps its lines.
inline void DrawStickFigure(Canvas& canvas, int x, int y, double swing) {
  Random random;
  random.SetSeed(99);
  const auto stroke = [&](int x0, int y0, int x1, int y1, int colour) {
    StrokeParams p;
    p.x0 = x0, p.y0 = y0, p.x1 = x1, p.y1 = y1;
    p.edge = colour;
    p.width = 2;
    DrawStroke(canvas, random, p);
  };
  const int hip = y - 22, neck = y - 44;
  const int step = static_cast<int>(std::lround(10 * swing));
  stroke(x, hip, x, neck, 3);      // the body
  stroke(x, hip, x - step, y, 5);  // the legs
  stroke(x, hip, x + step, y, 5);
  stroke(x, neck + 6, x + step, hip + 2, 8);  // the arms
  stroke(x, neck + 6, x - step, hip + 2, 8);
  DrawDisc(canvas, x, neck - 8, 8, 13, 0);  // the head
}

// "walker", 120 frames at 24 fps: a small stick figure drawn with the pen
// and the disc walks over black, its legs and arms swinging.
inline void MakeWalker(int f, const std::string&, Raster& picture) {
  Canvas canvas(640, 480);
  ClearSurface(canvas, 0);
  const double swing = std::sin(f * 3.14159265358979 / 6);
  DrawStickFigure(canvas, 30 + f * 5, 340 - static_cast<int>(std::lround(4 * std::abs(swing))),
                  swing);
  picture = canvas.Picture();
}

// "bounce", 72 frames at 24 fps: a ball drawn as a disc bounces three
// times on a floor drawn with the pen, over the dark green page; it is
// squashed where it meets the floor and its shadow grows as it falls.
inline void MakeBounce(int f, const std::string&, Raster& picture) {
  Canvas canvas(640, 480);
  ClearSurface(canvas, 1);
  Random random;
  random.SetSeed(7);
  StrokeParams floor;
  floor.x0 = 20, floor.y0 = 400, floor.x1 = 620, floor.y1 = 400;
  floor.edge = 9;
  floor.width = 3;
  DrawStroke(canvas, random, floor);
  const double t = (f % 24) / 24.0;             // one bounce a second
  const double height = 280 * 4 * t * (1 - t);  // above the floor
  const int x = 60 + f * 7;
  const int radius = 24;
  const int squash = height < 12 ? static_cast<int>(12 - height) / 2 : 0;
  const int bottom = 396 - static_cast<int>(height);
  const int shadow = 10 + static_cast<int>(30 * (1 - height / 280));
  canvas.SetPen(RgbWord(0, 40, 0));
  canvas.SetBrush(RgbWord(0, 40, 0));
  canvas.Ellipse(x - shadow, 404, x + shadow, 412);
  canvas.SetPen(PaletteColor(0));
  canvas.SetBrush(PaletteColor(12));
  canvas.Ellipse(x - radius - squash, bottom - 2 * radius + 2 * squash, x + radius + squash,
                 bottom);
  picture = canvas.Picture();
}

// "morph", 96 frames at 24 fps: a flower of pen strokes on the dark blue
// page whose petals turn, grow and shrink about a disc, a figure that
// changes its shape every frame.
inline void MakeMorph(int f, const std::string&, Raster& picture) {
  Canvas canvas(640, 480);
  ClearSurface(canvas, 2);
  Random random;
  random.SetSeed(11);
  const double turn = f * 3.14159265358979 / 48;
  for (int petal = 0; petal < 7; ++petal) {
    const double a = turn + petal * 2 * 3.14159265358979 / 7;
    const double length = 60 + 40 * std::sin(f * 3.14159265358979 / 24 + petal);
    StrokeParams p;
    p.x0 = 320, p.y0 = 240;
    p.x1 = 320 + static_cast<int>(std::lround(length * std::cos(a)));
    p.y1 = 240 + static_cast<int>(std::lround(length * std::sin(a)));
    p.edge = 2 + petal % 4;
    p.width = 4;
    DrawStroke(canvas, random, p);
  }
  DrawDisc(canvas, 320, 240, 16 + (f % 12 < 6 ? f % 6 : 6 - f % 6), 11, 0);
  picture = canvas.Picture();
}

// "growing", 100 frames at 12 fps: a drawing made one press at a time,
// each frame one press more than the one before (a small change each).
inline void MakeGrowing(int f, const std::string& scratch, Raster& picture) {
  PressedPicture(scratch, f + 1, 555, 0, nullptr, 0, picture);
}

// "painted", 48 frames at 24 fps: a ball of flat colours rolls over a still
// picture of more colours than a palette holds (a smooth gradient with
// noise): full colour, with a small change each frame.
inline void MakePainted(int f, const std::string& scratch, Raster& picture) {
  MakeColour(0, scratch, picture);
  Canvas canvas(640, 480);
  canvas.ReplacePicture(std::move(picture));
  const int x = 40 + f * 12, y = 240 + static_cast<int>(std::lround(80 * std::sin(f / 6.0)));
  canvas.SetPen(PaletteColor(0));
  canvas.SetBrush(PaletteColor(14));
  canvas.Ellipse(x - 20, y - 20, x + 20, y + 20);
  canvas.SetBrush(PaletteColor(4));
  canvas.Ellipse(x - 8 + (f % 4) * 3, y - 12, x + 4 + (f % 4) * 3, y);
  picture = canvas.Picture();
}

// The benchmark's three, compared in every format.
inline constexpr Sequence kExportSequences[] = {
    {"replayed", 100, 12, MakeReplayed},
    {"figure", 120, 24, MakeFigure},
    {"colour", 24, 24, MakeColour},
};

// Drawn frames beside them for the GIF's size.
inline constexpr Sequence kDrawnSequences[] = {
    {"walker", 120, 24, MakeWalker},  {"bounce", 72, 24, MakeBounce},
    {"morph", 96, 24, MakeMorph},     {"growing", 100, 12, MakeGrowing},
    {"painted", 48, 24, MakePainted},
};

}  // namespace kestrin::bench

// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/freehand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "input/viewport.h"

namespace kestrin {
namespace {

PointerSample Mouse(double x, double y) { return {x, y, 1, false}; }
PointerSample Pen(double x, double y, double pressure) { return {x, y, pressure, true}; }

TEST(Pressure, CurveAndWidth) {
  // Even at softness 0; softer curves give more width for light pressure.
  EXPECT_DOUBLE_EQ(PressureCurve(0, 0.25), 0.25);
  EXPECT_GT(PressureCurve(50, 0.25), 0.25);
  EXPECT_GT(PressureCurve(100, 0.25), PressureCurve(50, 0.25));
  for (const int softness : {0, 40, 100}) {
    EXPECT_DOUBLE_EQ(PressureCurve(softness, 0), 0);
    EXPECT_DOUBLE_EQ(PressureCurve(softness, 1), 1);
    EXPECT_DOUBLE_EQ(PressureCurve(softness, 7), 1);
    EXPECT_DOUBLE_EQ(PressureCurve(softness, NAN), 1);
  }
  const PenChoices choices{20, 4, 0, Stabiliser::kOff};
  // A mouse draws at the full width; a pen from the least width up.
  EXPECT_EQ(RadiusFor(choices, Mouse(0, 0)), 10 * kPenSubpixel);
  EXPECT_EQ(RadiusFor(choices, Pen(0, 0, 0)), 2 * kPenSubpixel);
  EXPECT_EQ(RadiusFor(choices, Pen(0, 0, 0.5)), 6 * kPenSubpixel);
  EXPECT_EQ(RadiusFor(choices, Pen(0, 0, 1)), 10 * kPenSubpixel);
  // Out of range choices are brought in: least above the width, width 0.
  EXPECT_EQ(Clamped(PenChoices{0, 9, 300, static_cast<Stabiliser>(7)}),
            (PenChoices{1, 1, 100, Stabiliser::kOff}));
  EXPECT_EQ(RadiusFor({200, 1, 0, Stabiliser::kOff}, Mouse(0, 0)), 50 * kPenSubpixel);
}

// Without the stabiliser every sample is a point (in sixteenths); samples
// that round to the same point add none.
TEST(StrokeBuilder, WithoutStabiliserFollowsEverySample) {
  StrokeBuilder b;
  b.Begin(Mouse(10, 20), {4, 1, 0, Stabiliser::kOff});
  EXPECT_EQ(b.Move(Mouse(10.5, 20.25)).size(), 1u);
  EXPECT_TRUE(b.Move(Mouse(10.51, 20.25)).empty());
  EXPECT_EQ(b.Finish(Mouse(30, 40)).size(), 1u);
  const std::vector<PenPoint> want = {{160, 320, 32}, {168, 324, 32}, {480, 640, 32}};
  EXPECT_EQ(b.Points(), want);
}

// The stabiliser smooths a shaky line, and when the pen lifts the stroke
// still ends where the pointer is.
TEST(StrokeBuilder, StabiliserSmoothsAndCatchesUp) {
  for (const Stabiliser s : {Stabiliser::kOff, Stabiliser::kLow, Stabiliser::kHigh}) {
    StrokeBuilder b;
    b.Begin(Mouse(0, 100), {4, 1, 0, s});
    double shake = 0;
    for (int i = 1; i <= 200; ++i) {
      const double y = 100 + (i % 2 == 0 ? 3 : -3);
      b.Move(Mouse(i, y));
    }
    b.Finish(Mouse(250, 100));
    for (const PenPoint& p : b.Points()) shake = std::max(shake, std::abs(p.y / 16.0 - 100));
    const PenPoint end = b.Points().back();
    EXPECT_EQ(end.x, 250 * kPenSubpixel);
    EXPECT_EQ(end.y, 100 * kPenSubpixel);
    const double most_shake[] = {3, 1.8, 0.7};
    if (s == Stabiliser::kOff) {
      EXPECT_GE(shake, 3);
    } else {
      EXPECT_LT(shake, most_shake[static_cast<int>(s)]);
    }
    // Caught up with the pointer, the end runs on toward it: no jump.
    const std::vector<PenPoint>& points = b.Points();
    for (std::size_t i = points.size() - 3; i < points.size(); ++i) {
      EXPECT_GE(points[i].x, points[i - 1].x);
    }
  }
}

TEST(Viewport, PlainAtTheStartAndAt100) {
  Viewport v(640, 480);
  v.SetPicture(640, 480);
  EXPECT_TRUE(v.Plain());
  EXPECT_FALSE(v.CanPan());
  for (const int x : {-30, 0, 1, 319, 639, 700}) {
    EXPECT_EQ(v.PixelX(x), x);
    EXPECT_EQ(v.PixelY(x), x);
    EXPECT_DOUBLE_EQ(v.SurfaceX(x), x);
  }
  v.ZoomIn(100, 100);
  EXPECT_FALSE(v.Plain());
  v.ActualSize();
  EXPECT_TRUE(v.Plain());
  v.ZoomOut(3, 400);
  v.Fit();
  EXPECT_TRUE(v.Plain());
}

// Zooming around a point keeps the surface pixel under it (as far as the
// pan allows), steps from 25 % to 800 % and no further.
TEST(Viewport, ZoomAroundThePointer) {
  Viewport v(640, 480);
  v.SetPicture(640, 480);
  const double x = 200, y = 150;
  const double sx = v.SurfaceX(x), sy = v.SurfaceY(y);
  std::vector<double> zooms;
  for (int i = 0; i < 12; ++i) {
    v.ZoomIn(x, y);
    zooms.push_back(v.Zoom());
    EXPECT_NEAR(v.SurfaceX(x), sx, 1e-9);
    EXPECT_NEAR(v.SurfaceY(y), sy, 1e-9);
  }
  EXPECT_EQ(zooms.front(), 1.5);
  EXPECT_EQ(v.Zoom(), kMostZoom);
  for (int i = 0; i < 12; ++i) v.ZoomOut(x, y);
  EXPECT_EQ(v.Zoom(), kLeastZoom);
  // Smaller than the box, the surface stays inside it.
  EXPECT_GE(v.Left(), 0);
  EXPECT_LE(v.Left() + 640 * v.Zoom(), 640);
}

// Larger than the box, the surface covers it wherever it is panned.
TEST(Viewport, PanStaysOverTheBox) {
  Viewport v(640, 480);
  v.SetPicture(640, 480);
  v.PanBy(50, 50);
  EXPECT_TRUE(v.Plain());
  v.ZoomAround(4, 0, 0);
  EXPECT_TRUE(v.CanPan());
  v.PanBy(-100000, 37);
  EXPECT_EQ(v.Left(), 640 - 640 * 4);
  EXPECT_EQ(v.Top(), 0);
  EXPECT_EQ(v.PixelX(639), 639);
  // A bigger picture at 100 % pans; Fit shows it whole.
  v.SetPicture(1280, 960);
  v.ActualSize();
  EXPECT_TRUE(v.CanPan());
  v.Fit();
  EXPECT_EQ(v.Zoom(), 0.5);
  EXPECT_EQ(v.PixelX(639), 1279);
}

// The box pixels OnScreen gives for a surface box are exactly those that
// show a pixel of it, at every zoom.
TEST(Viewport, OnScreenIsWhatShowsTheBox) {
  for (const double zoom : {0.25, 1.0 / 3, 0.5, 2.0 / 3, 1.0, 1.5, 3.0, 8.0}) {
    Viewport v(640, 480);
    v.SetPicture(640, 480);
    v.ZoomAround(zoom, 301, 222);
    const PixelBox surface_box{295, 215, 310, 229};
    const PixelBox shown = v.OnScreen(surface_box);
    for (int bx = 0; bx < 640; ++bx) {
      const int sx = v.ShownColumn(bx);
      const bool inside = sx >= surface_box.left && sx < surface_box.right;
      EXPECT_EQ(inside, bx >= shown.left && bx < shown.right) << "zoom " << zoom << " x " << bx;
    }
    for (int by = 0; by < 480; ++by) {
      const int sy = v.ShownRow(by);
      const bool inside = sy >= surface_box.top && sy < surface_box.bottom;
      EXPECT_EQ(inside, by >= shown.top && by < shown.bottom) << "zoom " << zoom << " y " << by;
    }
  }
}

}  // namespace
}  // namespace kestrin

// SPDX-License-Identifier: GPL-3.0-or-later
// How the surface is shown in its box in the window: zoomed from 25 % to
// 800 % and panned, and how a pointer position in the box maps back to the
// surface. The box never moves; at 100 % with no pan (as the window starts)
// every pixel shows where it always did.
#pragma once

#include <cmath>

#include "platform/canvas.h"

namespace kestrin {

inline constexpr double kLeastZoom = 0.25;
inline constexpr double kMostZoom = 8.0;

class Viewport {
 public:
  Viewport(int box_width, int box_height) : box_width_(box_width), box_height_(box_height) {}

  double Zoom() const { return zoom_; }
  // Where the surface's top-left corner lies in the box, in box pixels.
  double Left() const { return left_; }
  double Top() const { return top_; }
  int BoxWidth() const { return box_width_; }
  int BoxHeight() const { return box_height_; }
  // 100 % with the surface at the box's corner: shown as without zoom.
  bool Plain() const { return zoom_ == 1 && left_ == 0 && top_ == 0; }

  // The size of the picture shown; the pan is kept within it.
  void SetPicture(int width, int height);

  // A pointer position in the box (as the window reports it, a box pixel
  // being 1 wide) as surface coordinates with pixel centres at whole
  // numbers: what a freehand stroke draws through.
  double SurfaceX(double box_x) const { return (box_x + 0.5 - left_) / zoom_ - 0.5; }
  double SurfaceY(double box_y) const { return (box_y + 0.5 - top_) / zoom_ - 0.5; }
  // The surface pixel under a box position.
  int PixelX(double box_x) const { return Floor((box_x + 0.5 - left_) / zoom_); }
  int PixelY(double box_y) const { return Floor((box_y + 0.5 - top_) / zoom_); }
  // The surface pixel a box pixel shows (its centre's).
  int ShownColumn(int box_x) const { return PixelX(box_x); }
  int ShownRow(int box_y) const { return PixelY(box_y); }
  // The box pixels that show any of the surface pixels in `box`, within
  // the box.
  PixelBox OnScreen(const PixelBox& surface_box) const;

  // Zooms to `zoom` (kept within 25 % to 800 %) keeping the surface point
  // under the box position (x, y) where it is, as far as the pan allows.
  void ZoomAround(double zoom, double x, double y);
  // The next zoom step up or down from the present zoom, around (x, y).
  void ZoomIn(double x, double y);
  void ZoomOut(double x, double y);
  // The whole picture as large as fits, centred.
  void Fit();
  // 100 %, around the box's centre.
  void ActualSize();
  // Whether panning can move the picture at all (not when it fills the box
  // exactly, as the surface does at 100 %).
  bool CanPan() const;
  // Moves the surface by (dx, dy) box pixels.
  void PanBy(double dx, double dy);

 private:
  static int Floor(double v) {
    return static_cast<int>(std::floor(std::fmax(-1e9, std::fmin(1e9, v))));
  }
  void Clamp();

  int box_width_;
  int box_height_;
  int picture_width_ = 0;
  int picture_height_ = 0;
  double zoom_ = 1;
  double left_ = 0;
  double top_ = 0;
};

}  // namespace kestrin

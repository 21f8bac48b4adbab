// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/viewport.h"

#include <algorithm>
#include <iterator>

namespace kestrin {

namespace {

// The zoom steps of Ctrl+wheel and Ctrl+plus/minus.
constexpr double kSteps[] = {0.25, 1.0 / 3, 0.5, 2.0 / 3, 1, 1.5, 2, 3, 4, 6, 8};
// Zooms this close are one step (Fit may land between steps).
constexpr double kSameZoom = 1e-6;

}  // namespace

void Viewport::SetPicture(int width, int height) {
  if (width == picture_width_ && height == picture_height_) return;
  picture_width_ = std::max(width, 0);
  picture_height_ = std::max(height, 0);
  Clamp();
}

void Viewport::Clamp() {
  // Larger than the box, the picture covers it; smaller, it stays inside.
  auto clamp_axis = [](double offset, double shown, int box) {
    const double low = std::min(0.0, box - shown);
    const double high = std::max(0.0, box - shown);
    return std::clamp(offset, low, high);
  };
  left_ = clamp_axis(left_, picture_width_ * zoom_, box_width_);
  top_ = clamp_axis(top_, picture_height_ * zoom_, box_height_);
}

PixelBox Viewport::OnScreen(const PixelBox& surface_box) const {
  if (surface_box.Empty()) return {};
  // Box pixel b shows the surface pixel under its centre, b + 0.5; the
  // estimate is set right where rounding tips a pixel over an edge.
  auto first = [this](double offset, int surface_edge, auto shown) {
    int b = static_cast<int>(std::ceil(surface_edge * zoom_ + offset - 0.5));
    while (shown(b) < surface_edge) ++b;
    while (shown(b - 1) >= surface_edge) --b;
    return b;
  };
  auto column = [this](int b) { return ShownColumn(b); };
  auto row = [this](int b) { return ShownRow(b); };
  const PixelBox box{first(left_, surface_box.left, column), first(top_, surface_box.top, row),
                     first(left_, surface_box.right, column), first(top_, surface_box.bottom, row)};
  return box.Clipped(box_width_, box_height_);
}

void Viewport::ZoomAround(double zoom, double x, double y) {
  zoom = std::clamp(zoom, kLeastZoom, kMostZoom);
  const double cx = x + 0.5, cy = y + 0.5;
  left_ = cx - (cx - left_) * zoom / zoom_;
  top_ = cy - (cy - top_) * zoom / zoom_;
  zoom_ = zoom;
  // At 100 % the pixels lie on whole box pixels, as without zoom.
  if (zoom_ == 1) {
    left_ = std::round(left_);
    top_ = std::round(top_);
  }
  Clamp();
}

void Viewport::ZoomIn(double x, double y) {
  for (const double step : kSteps) {
    if (step > zoom_ + kSameZoom) {
      ZoomAround(step, x, y);
      return;
    }
  }
}

void Viewport::ZoomOut(double x, double y) {
  for (auto it = std::rbegin(kSteps); it != std::rend(kSteps); ++it) {
    if (*it < zoom_ - kSameZoom) {
      ZoomAround(*it, x, y);
      return;
    }
  }
}

void Viewport::Fit() {
  if (picture_width_ <= 0 || picture_height_ <= 0) return;
  zoom_ = std::clamp(std::min(static_cast<double>(box_width_) / picture_width_,
                              static_cast<double>(box_height_) / picture_height_),
                     kLeastZoom, kMostZoom);
  left_ = std::round((box_width_ - picture_width_ * zoom_) / 2);
  top_ = std::round((box_height_ - picture_height_ * zoom_) / 2);
  Clamp();
}

void Viewport::ActualSize() {
  ZoomAround(1, box_width_ / 2.0 - 0.5, box_height_ / 2.0 - 0.5);
  // A picture that fits goes back to the corner, where it shows unzoomed.
  if (picture_width_ <= box_width_ && picture_height_ <= box_height_) left_ = top_ = 0;
}

bool Viewport::CanPan() const {
  return picture_width_ * zoom_ != box_width_ || picture_height_ * zoom_ != box_height_;
}

void Viewport::PanBy(double dx, double dy) {
  left_ += dx;
  top_ += dy;
  Clamp();
}

}  // namespace kestrin

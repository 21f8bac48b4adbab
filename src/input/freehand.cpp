// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/freehand.h"

#include <algorithm>
#include <cmath>

namespace kestrin {

namespace {

// How far the smoothed position goes toward each new sample: all the way
// with the stabiliser off.
constexpr double kFollow[] = {1.0, 0.4, 0.15};
// The catch-up ends this near the pointer (pixels) and then steps onto it.
constexpr double kCaughtUp = 0.5;
constexpr int kMostCatchUpSteps = 64;

std::int32_t Sixteenths(double v) {
  return static_cast<std::int32_t>(std::lround(std::clamp(v, -1e8, 1e8) * kPenSubpixel));
}

}  // namespace

PenChoices Clamped(PenChoices c) {
  c.width = std::clamp(c.width, kLeastPenWidth, kMostPenWidth);
  c.least_width = std::clamp(c.least_width, kLeastPenWidth, c.width);
  c.softness = std::clamp(c.softness, 0, kMostSoftness);
  if (c.stabiliser != Stabiliser::kLow && c.stabiliser != Stabiliser::kHigh) {
    c.stabiliser = Stabiliser::kOff;
  }
  return c;
}

double PressureCurve(int softness, double pressure) {
  const double p = std::clamp(std::isfinite(pressure) ? pressure : 1.0, 0.0, 1.0);
  const double s = std::clamp(softness, 0, kMostSoftness) / 100.0;
  return std::pow(p, 1.0 / (1.0 + 3.0 * s));
}

int RadiusFor(const PenChoices& choices, const PointerSample& sample) {
  const PenChoices c = Clamped(choices);
  double width = c.width;
  if (sample.has_pressure) {
    width = c.least_width + (c.width - c.least_width) * PressureCurve(c.softness, sample.pressure);
  }
  return std::max(kPenLeastRadius, static_cast<int>(std::lround(width * kPenSubpixel / 2.0)));
}

double StrokeBuilder::Follow() const { return kFollow[static_cast<int>(choices_.stabiliser)]; }

bool StrokeBuilder::Emit(std::vector<PenPoint>& out) {
  const PenPoint p{Sixteenths(x_), Sixteenths(y_), static_cast<std::int32_t>(std::lround(radius_))};
  if (!points_.empty() && points_.back() == p) return false;
  points_.push_back(p);
  out.push_back(p);
  return true;
}

void StrokeBuilder::Begin(const PointerSample& sample, const PenChoices& choices) {
  choices_ = Clamped(choices);
  points_.clear();
  x_ = sample.x;
  y_ = sample.y;
  radius_ = RadiusFor(choices_, sample);
  std::vector<PenPoint> ignored;
  Emit(ignored);
}

std::vector<PenPoint> StrokeBuilder::Move(const PointerSample& sample) {
  const double k = Follow();
  x_ += k * (sample.x - x_);
  y_ += k * (sample.y - y_);
  radius_ += k * (RadiusFor(choices_, sample) - radius_);
  std::vector<PenPoint> out;
  Emit(out);
  return out;
}

std::vector<PenPoint> StrokeBuilder::Finish(const PointerSample& sample) {
  std::vector<PenPoint> out;
  const double k = Follow();
  // A pen leaving the tablet reports little or no pressure: the end keeps
  // the width it had.
  const double radius = radius_;
  // The smoothed position keeps its way of easing in, so the end bends
  // onto the pointer instead of jumping to it.
  for (int step = 0; step < kMostCatchUpSteps && k < 1; ++step) {
    if (std::hypot(sample.x - x_, sample.y - y_) <= kCaughtUp) break;
    x_ += k * (sample.x - x_);
    y_ += k * (sample.y - y_);
    radius_ += k * (radius - radius_);
    Emit(out);
  }
  x_ = sample.x;
  y_ = sample.y;
  radius_ = radius;
  Emit(out);
  return out;
}

}  // namespace kestrin

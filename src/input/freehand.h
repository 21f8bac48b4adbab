// SPDX-License-Identifier: GPL-3.0-or-later
// From pointer samples to the points of a freehand stroke: the pressure
// curve that sets the width, and the stabiliser that smooths a shaky hand
// and catches up with the pointer when the pen lifts, so the stroke ends
// where the pen did.
#pragma once

#include <vector>

#include "render/even_pen.h"

namespace kestrin {

// One pointer sample in surface pixels (pixel centres at whole numbers).
struct PointerSample {
  double x = 0, y = 0;
  // 0 to 1; a mouse has none and draws at the full width.
  double pressure = 1;
  bool has_pressure = false;
};

inline constexpr int kLeastPenWidth = 1;
inline constexpr int kMostPenWidth = 100;
inline constexpr int kMostSoftness = 100;
enum class Stabiliser : int { kOff = 0, kLow = 1, kHigh = 2 };

struct PenChoices {
  int width = 4;        // pixels, at full pressure
  int least_width = 1;  // pixels, at no pressure
  int softness = 0;     // 0: width follows pressure evenly; up to 100: light pressure widens more
  Stabiliser stabiliser = Stabiliser::kOff;
  bool operator==(const PenChoices&) const = default;
};

// The same choices brought into their ranges.
PenChoices Clamped(PenChoices choices);

// The radius (in 1/16 pixel) a sample draws with.
int RadiusFor(const PenChoices& choices, const PointerSample& sample);

// How far (0 to 1) from the least width to the width a pressure goes:
// pressure^(1 / (1 + 3 * softness / 100)), even at softness 0, and lighter
// pressures reach further the softer it is.
double PressureCurve(int softness, double pressure);

class StrokeBuilder {
 public:
  // Starts at the press; its point is the first of the stroke.
  void Begin(const PointerSample& sample, const PenChoices& choices);
  // A move of the pointer: the points it adds (none when it did not move
  // far enough to change a point).
  std::vector<PenPoint> Move(const PointerSample& sample);
  // The pen lifts at `sample`: the stabiliser catches up with it, and the
  // stroke ends there.
  std::vector<PenPoint> Finish(const PointerSample& sample);
  const std::vector<PenPoint>& Points() const { return points_; }

 private:
  // Adds the smoothed position as a point when it is a new one.
  bool Emit(std::vector<PenPoint>& out);
  double Follow() const;

  PenChoices choices_;
  std::vector<PenPoint> points_;
  double x_ = 0, y_ = 0, radius_ = 0;
};

}  // namespace kestrin

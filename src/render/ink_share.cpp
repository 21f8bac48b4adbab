// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/ink_share.h"

#include <algorithm>
#include <cmath>

namespace kestrin {

namespace {

// How far off the way a mixed pixel may lie: the rounding of each channel
// of a mix and of the neighbour's own mix.
constexpr double kRoundingOff = 2.5;

}  // namespace

InkShare ShareOverKey(ColorWord pixel, ColorWord key, std::span<const ColorWord> neighbours) {
  if (pixel == key) return {0, key};
  const double w[3] = {static_cast<double>(RedOf(pixel) - RedOf(key)),
                       static_cast<double>(GreenOf(pixel) - GreenOf(key)),
                       static_cast<double>(BlueOf(pixel) - BlueOf(key))};
  double best_length = 0;
  double best_share = 1;
  ColorWord best_ink = pixel;
  for (const ColorWord ink : neighbours) {
    if (ink == key || ink == pixel) continue;
    const double v[3] = {static_cast<double>(RedOf(ink) - RedOf(key)),
                         static_cast<double>(GreenOf(ink) - GreenOf(key)),
                         static_cast<double>(BlueOf(ink) - BlueOf(key))};
    const double length = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    const double share = (w[0] * v[0] + w[1] * v[1] + w[2] * v[2]) / length;
    if (share <= 0 || share >= 1) continue;
    bool on_the_way = true;
    for (int k = 0; k < 3; ++k)
      on_the_way = on_the_way && std::abs(w[k] - share * v[k]) <= kRoundingOff;
    // Of several inks, the strongest: the others are edges themselves.
    if (on_the_way && length > best_length) {
      best_length = length;
      best_share = share;
      best_ink = ink;
    }
  }
  return {static_cast<int>(std::lround(best_share * 255)), best_ink};
}

ColorWord Over(ColorWord under, ColorWord ink, int alpha) {
  auto mix = [alpha](int u, int i) { return (u * (255 - alpha) + i * alpha + 127) / 255; };
  return RgbWord(mix(RedOf(under), RedOf(ink)), mix(GreenOf(under), GreenOf(ink)),
                 mix(BlueOf(under), BlueOf(ink)));
}

}  // namespace kestrin

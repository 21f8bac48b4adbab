// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ink_share.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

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

bool TouchesKey(const Raster& picture, int x, int y, ColorWord key) {
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if ((dx != 0 || dy != 0) && picture.Contains(x + dx, y + dy) &&
          picture.Pixel(x + dx, y + dy) == key) {
        return true;
      }
    }
  }
  return false;
}

InkShare ShareAt(const Raster& picture, int x, int y, ColorWord key) {
  ColorWord around[8];
  std::size_t n = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if ((dx != 0 || dy != 0) && picture.Contains(x + dx, y + dy)) {
        around[n++] = picture.Pixel(x + dx, y + dy);
      }
    }
  }
  return ShareOverKey(picture.Pixel(x, y), key, {around, n});
}

void SnapEdgesToKey(Raster& picture, ColorWord key) {
  std::vector<std::pair<std::pair<int, int>, ColorWord>> changes;
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      if (picture.Pixel(x, y) == key || !TouchesKey(picture, x, y, key)) continue;
      const InkShare share = ShareAt(picture, x, y, key);
      if (share.alpha == 255) continue;
      changes.push_back({{x, y}, share.alpha >= 128 ? share.ink : key});
    }
  }
  for (const auto& [at, colour] : changes) picture.SetPixel(at.first, at.second, colour);
}

}  // namespace kestrin

// SPDX-License-Identifier: GPL-3.0-or-later
// The bucket: fills the region around a pixel, bounded by lines. A tolerance
// lets colours near the first one into the region, and gap closing keeps
// the paint in an outline whose gaps are up to a given width: the region is
// found away from the lines by more than half the gap, then grown back to
// them downhill (toward the nearest line), which stops at each gap.
// The smoothed edges of the lines get the fill under them instead of the
// background (see ink_share.h).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/canvas.h"

namespace kestrin {

inline constexpr int kMostFillTolerance = 255;
inline constexpr int kMostFillGap = 32;

struct FillRequest {
  int x = 0, y = 0;
  ColorWord colour = 0;
  // How far each channel may differ from the first pixel's, 0 to 255.
  int tolerance = 0;
  // The widest gap in pixels that still holds the paint, 0 to kMostFillGap.
  int gap = 0;
};

// Fills with buffers kept from one fill to the next.
class Filler {
 public:
  // Fills the region of `request` on `picture`; returns the box it changed
  // (empty when the point lies outside or nothing changes).
  PixelBox Fill(Raster& picture, const FillRequest& request);

  struct Span {
    int y, left, right;  // right exclusive
  };

 private:
  struct Pending {
    int y, left, right, direction, parent_left, parent_right;
  };
  template <typename Region>
  void SpanFill(Region& region, int x, int y, int width, int height);
  template <typename Region>
  bool SweepRows(Region& region, int y, int width, int height);
  template <typename Region>
  void ScanRow(Region& region, int y, int left, int right, int direction, int parent_left,
               int parent_right);
  // Returns the distance that stands for "far from every line".
  int MeasureDistances(const Raster& picture, ColorWord key, int tolerance, int reach);
  void GrowDownhill(const Raster& picture, ColorWord key, int tolerance, int cap);
  void PaintRegion(Raster& picture);
  PixelBox ChangedBox(int width, int height) const;
  void Unfringe(Raster& picture, ColorWord key, int tolerance, ColorWord colour, bool masked);

  std::vector<Pending> pending_;
  std::vector<Span> spans_;
  // Per pixel: 1 in the region (when the fill needs a mask), and for gap
  // closing the distance to the nearest line in thirds of a pixel.
  std::vector<std::uint8_t> region_;
  std::vector<std::uint8_t> distance_;
  std::vector<std::uint32_t> frontier_;
  std::vector<std::uint8_t> fill_row_;
  ColorWord fill_row_colour_ = 0xFF000000u;  // none yet
  std::vector<std::uint8_t> key_row_;
  ColorWord key_row_colour_ = 0xFF000000u;
  // The spans sorted by row and column, where each row's begin, and which
  // rows the region covers whole.
  std::vector<Span> by_row_;
  std::vector<std::size_t> row_start_;
  std::vector<std::uint8_t> row_full_;
  // Which pixels the smoothed-edge pass has looked at in this fill.
  std::vector<std::uint32_t> looked_;
  std::uint32_t look_stamp_ = 0;
};

}  // namespace kestrin

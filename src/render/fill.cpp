// SPDX-License-Identifier: GPL-3.0-or-later
// The region is found by spans: a run of open pixels on a row is taken
// whole, then the rows above and below are searched for runs touching it;
// toward the row it came from, only beyond the span it came from, which is
// taken already. A fill of the surface's own colour without tolerance or
// gap closing paints as it goes and needs no mask, so filling a plain
// surface reads each row about once and copies a row of the colour over it.
#include "render/fill.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/ink_share.h"
#include "render/key_run.h"

namespace kestrin {

namespace {

bool Near(const std::uint8_t* p, const std::uint8_t* key, int tolerance) {
  return std::abs(p[0] - key[0]) <= tolerance && std::abs(p[1] - key[1]) <= tolerance &&
         std::abs(p[2] - key[2]) <= tolerance;
}

void Bgr(ColorWord c, std::uint8_t* out) {
  out[0] = static_cast<std::uint8_t>(BlueOf(c));
  out[1] = static_cast<std::uint8_t>(GreenOf(c));
  out[2] = static_cast<std::uint8_t>(RedOf(c));
}

// Pixels of the key colour exactly, painted as they are taken.
struct PlainRegion {
  Raster& picture;
  const std::uint8_t* fill_row;
  std::vector<Filler::Span>& spans;
  // A row of the key, to compare rows with word by word.
  const std::uint8_t* key_row;

  bool Open(int x, int y) const { return std::memcmp(picture.Row(y) + 3 * x, key_row, 3) == 0; }
  // Takes the run of open pixels from x on, up to limit, painting it as it
  // reads it; returns its end.
  int TakeRight(int x, int y, int limit) {
    const int end =
        x + static_cast<int>(PaintKeyRun(picture.Row(y) + 3 * static_cast<std::size_t>(x),
                                         static_cast<std::size_t>(limit - x), key_row, fill_row));
    if (end > x) spans.push_back({y, x, end});
    return end;
  }
  int OpenLeft(int x, int y) const {
    while (x > 0 && Open(x - 1, y)) --x;
    return x;
  }
  void Take(int y, int left, int right) {
    std::memcpy(picture.Row(y) + 3 * left, fill_row + 3 * left,
                static_cast<std::size_t>(right - left) * 3);
    spans.push_back({y, left, right});
  }
  // A run is painted as soon as it is found, while its bytes are at hand.
  static constexpr bool kTakesWhenFound = true;
};

// Pixels near the key colour not yet taken, and with gap closing only those
// further from every line than half the gap; marked in the mask as they are
// taken.
struct MaskedRegion {
  const Raster& picture;
  std::uint8_t* region;
  const std::uint8_t* distance;  // null without gap closing
  int least;
  int tolerance;
  std::vector<Filler::Span>& spans;
  std::uint8_t key[3];

  bool Open(int x, int y) const {
    const std::size_t i = static_cast<std::size_t>(y) * picture.Width() + x;
    return region[i] == 0 && (distance == nullptr || distance[i] > least) &&
           Near(picture.Row(y) + 3 * x, key, tolerance);
  }
  int OpenRight(int x, int y, int limit) const {
    while (x < limit && Open(x, y)) ++x;
    return x;
  }
  int OpenLeft(int x, int y) const {
    while (x > 0 && Open(x - 1, y)) --x;
    return x;
  }
  void Take(int y, int left, int right) {
    std::memset(region + static_cast<std::size_t>(y) * picture.Width() + left, 1,
                static_cast<std::size_t>(right - left));
    spans.push_back({y, left, right});
  }
  static constexpr bool kTakesWhenFound = false;
};

}  // namespace

template <typename Region>
void Filler::ScanRow(Region& region, int y, int left, int right, int direction, int parent_left,
                     int parent_right) {
  int x = left;
  while (x < right) {
    if (!region.Open(x, y)) {
      ++x;
      continue;
    }
    int end;
    if constexpr (Region::kTakesWhenFound) {
      end = region.TakeRight(x, y, right);
    } else {
      end = region.OpenRight(x, y, right);
    }
    pending_.push_back({y, x, end, direction, parent_left, parent_right});
    x = end;
  }
}

// A plain fill whose first row is open from end to end takes the rows
// below and above it each as one run through the picture's bytes (the rows
// follow each other without padding) as far as it is open: each row passed
// whole touches the one before it, and the row where the run stops is open
// from its start (going down) or its end (going up) to that point, under or
// over a whole row. The search by spans goes on from those two rows.
// Returns false, having taken nothing, when the first row is not open whole.
template <typename Region>
bool Filler::SweepRows(Region& region, int y, int width, int height) {
  Raster& picture = region.picture;
  const auto w = static_cast<std::size_t>(width);
  if (picture.Stride() != static_cast<int>(3 * w) ||
      std::memcmp(picture.Row(y), region.key_row, 3 * w) != 0) {
    return false;
  }
  region.TakeRight(0, y, width);
  if (y + 1 < height) {
    const std::size_t taken =
        PaintKeyRun(picture.Row(y + 1), static_cast<std::size_t>(height - 1 - y) * w,
                    region.key_row, region.fill_row);
    const int stop = y + 1 + static_cast<int>(taken / w);
    const int rest = static_cast<int>(taken % w);
    for (int row = y + 1; row < stop; ++row) spans_.push_back({row, 0, width});
    if (stop < height) {
      if (rest > 0) {
        spans_.push_back({stop, 0, rest});
        pending_.push_back({stop, 0, rest, 1, 0, width});
      }
      pending_.push_back({stop - 1, 0, width, 1, 0, width});
    }
  }
  if (y > 0) {
    const std::size_t taken = PaintKeyRunBack(picture.Row(y), static_cast<std::size_t>(y) * w,
                                              region.key_row, region.fill_row);
    const int stop = y - 1 - static_cast<int>(taken / w);
    const int rest = static_cast<int>(taken % w);
    for (int row = y - 1; row > stop; --row) spans_.push_back({row, 0, width});
    if (stop >= 0) {
      if (rest > 0) {
        spans_.push_back({stop, width - rest, width});
        pending_.push_back({stop, width - rest, width, -1, 0, width});
      }
      pending_.push_back({stop + 1, 0, width, -1, 0, width});
    }
  }
  return true;
}

template <typename Region>
void Filler::SpanFill(Region& region, int x, int y, int width, int height) {
  pending_.clear();
  spans_.clear();
  if (!region.Open(x, y)) return;
  if constexpr (Region::kTakesWhenFound) {
    if (!SweepRows(region, y, width, height)) {
      pending_.push_back({y, x, x + 1, 1, x, x});
      region.Take(y, x, x + 1);
    }
  } else {
    pending_.push_back({y, x, x + 1, 1, x, x});
  }
  while (!pending_.empty()) {
    const Pending p = pending_.back();
    pending_.pop_back();
    int left, right;
    if constexpr (Region::kTakesWhenFound) {
      // Taken when found: what runs on beyond it on either side joins it.
      left = p.left > 0 && region.Open(p.left - 1, p.y) ? region.OpenLeft(p.left - 1, p.y) : p.left;
      right = region.TakeRight(p.right, p.y, width);
      if (left < p.left) region.Take(p.y, left, p.left);
    } else {
      // A run is taken whole or not at all, so its first pixel tells.
      if (!region.Open(p.left, p.y)) continue;
      left = region.OpenLeft(p.left, p.y);
      right = region.OpenRight(p.right, p.y, width);
      region.Take(p.y, left, right);
    }
    const int ahead = p.y + p.direction;
    const int back = p.y - p.direction;
    if (ahead >= 0 && ahead < height) ScanRow(region, ahead, left, right, p.direction, left, right);
    if (back >= 0 && back < height) {
      ScanRow(region, back, left, std::min(p.parent_left, right), -p.direction, left, right);
      ScanRow(region, back, std::max(p.parent_right, left), right, -p.direction, left, right);
    }
  }
}

namespace {

// Chamfer distances (3 across, 4 diagonally: thirds of a pixel, near
// enough to round) to the nearest pixel holding 0, in two sweeps; `cap`
// stands for anything further.
void Chamfer(std::uint8_t* d, int w, int h, int cap) {
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = d + static_cast<std::size_t>(y) * w;
    const std::uint8_t* up = y > 0 ? row - w : nullptr;
    for (int x = 0; x < w; ++x) {
      int best = row[x];
      if (best == 0) continue;
      if (x > 0) best = std::min(best, row[x - 1] + 3);
      if (up != nullptr) {
        best = std::min(best, up[x] + 3);
        if (x > 0) best = std::min(best, up[x - 1] + 4);
        if (x + 1 < w) best = std::min(best, up[x + 1] + 4);
      }
      row[x] = static_cast<std::uint8_t>(std::min(best, cap));
    }
  }
  for (int y = h - 1; y >= 0; --y) {
    std::uint8_t* row = d + static_cast<std::size_t>(y) * w;
    const std::uint8_t* down = y + 1 < h ? row + w : nullptr;
    for (int x = w - 1; x >= 0; --x) {
      int best = row[x];
      if (best == 0) continue;
      if (x + 1 < w) best = std::min(best, row[x + 1] + 3);
      if (down != nullptr) {
        best = std::min(best, down[x] + 3);
        if (x + 1 < w) best = std::min(best, down[x + 1] + 4);
        if (x > 0) best = std::min(best, down[x - 1] + 4);
      }
      row[x] = static_cast<std::uint8_t>(best);
    }
  }
}

}  // namespace

// The distance from each pixel to the nearest line (a pixel outside the
// tolerance), saturating past what gap closing looks at.
int Filler::MeasureDistances(const Raster& picture, ColorWord key, int tolerance, int reach) {
  const int w = picture.Width(), h = picture.Height();
  // Saturated, a pixel is further than the reach by more than one step.
  const int cap = std::min(255, 3 * reach + 5);
  std::uint8_t k[3];
  Bgr(key, k);
  distance_.resize(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = picture.Row(y);
    std::uint8_t* d = distance_.data() + static_cast<std::size_t>(y) * w;
    for (int x = 0; x < w; ++x) d[x] = Near(row + 3 * x, k, tolerance) ? cap : 0;
  }
  Chamfer(distance_.data(), w, h, cap);
  return cap;
}

// The region found away from the lines grows back to them downhill only:
// into a pixel nearer to a line than the one it comes from. Across a gap
// the distance to the line ends is least on the gap itself and grows again
// beyond it, so the paint comes up to the gap and stops there.
void Filler::GrowDownhill(const Raster& picture, ColorWord key, int tolerance, int cap) {
  const int w = picture.Width(), h = picture.Height();
  std::uint8_t k[3];
  Bgr(key, k);
  frontier_.clear();
  const std::size_t found = spans_.size();
  for (std::size_t s = 0; s < found; ++s) {
    const Span span = spans_[s];
    const std::uint8_t* d = distance_.data() + static_cast<std::size_t>(span.y) * w;
    for (int x = span.left; x < span.right; ++x) {
      // A pixel saturated far from every line has no neighbour near one.
      if (d[x] == cap) continue;
      frontier_.push_back(static_cast<std::uint32_t>(span.y) * static_cast<std::uint32_t>(w) +
                          static_cast<std::uint32_t>(x));
    }
  }
  for (std::size_t at = 0; at < frontier_.size(); ++at) {
    const std::uint32_t i = frontier_[at];
    const int x = static_cast<int>(i % static_cast<std::uint32_t>(w));
    const int y = static_cast<int>(i / static_cast<std::uint32_t>(w));
    const std::uint8_t here = distance_[i];
    for (int dy = -1; dy <= 1; ++dy) {
      const int ny = y + dy;
      if (ny < 0 || ny >= h) continue;
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = x + dx;
        if (nx < 0 || nx >= w) continue;
        const std::size_t n = static_cast<std::size_t>(ny) * w + nx;
        if (region_[n] != 0 || distance_[n] >= here ||
            !Near(picture.Row(ny) + 3 * nx, k, tolerance)) {
          continue;
        }
        region_[n] = 1;
        spans_.push_back({ny, nx, nx + 1});
        frontier_.push_back(static_cast<std::uint32_t>(n));
      }
    }
  }
}

void Filler::PaintRegion(Raster& picture) {
  for (const Span& s : spans_) {
    std::memcpy(picture.Row(s.y) + 3 * s.left, fill_row_.data() + 3 * s.left,
                static_cast<std::size_t>(s.right - s.left) * 3);
  }
}

// The box the region's spans and the pixels beside them (which the
// smoothed-edge pass may change) lie in.
PixelBox Filler::ChangedBox(int width, int height) const {
  if (spans_.empty()) return {};
  PixelBox box{width, height, 0, 0};
  for (const Span& s : spans_) {
    box.left = std::min(box.left, s.left);
    box.right = std::max(box.right, s.right);
    box.top = std::min(box.top, s.y);
    box.bottom = std::max(box.bottom, s.y + 1);
  }
  return PixelBox{box.left - 1, box.top - 1, box.right + 1, box.bottom + 1}.Clipped(width, height);
}

// Pixels just outside the region that are partly the key (the smoothed
// edge of a line) get the fill under their ink instead of the key. All are
// worked out before any is changed, so none reads another's new colour.
// The spans, sorted by row, show which pixels of the rows above and below
// a span lie outside the region without looking at every pixel; a row the
// region covers whole has none.
void Filler::Unfringe(Raster& picture, ColorWord key, int tolerance, ColorWord colour,
                      bool masked) {
  const int w = picture.Width(), h = picture.Height();
  std::uint8_t k[3];
  Bgr(key, k);
  // By row through a count of each row's spans, then each row by column.
  // The spans never overlap, so a row whose widths add up to the picture's
  // is covered whole.
  row_start_.assign(static_cast<std::size_t>(h) + 1, 0);
  row_full_.assign(static_cast<std::size_t>(h), 0);
  std::vector<int> covered(static_cast<std::size_t>(h), 0);
  for (const Span& s : spans_) {
    ++row_start_[static_cast<std::size_t>(s.y) + 1];
    covered[static_cast<std::size_t>(s.y)] += s.right - s.left;
  }
  int full_rows = 0;
  for (int y = 0; y < h; ++y) {
    row_start_[static_cast<std::size_t>(y) + 1] += row_start_[static_cast<std::size_t>(y)];
    row_full_[static_cast<std::size_t>(y)] = covered[static_cast<std::size_t>(y)] == w;
    full_rows += row_full_[static_cast<std::size_t>(y)];
  }
  // The region is the whole picture: nothing lies beside it.
  if (full_rows == h) return;
  by_row_.resize(spans_.size());
  {
    std::vector<std::size_t> at(row_start_.begin(), row_start_.end() - 1);
    for (const Span& s : spans_) by_row_[at[static_cast<std::size_t>(s.y)]++] = s;
  }
  for (int y = 0; y < h; ++y) {
    const auto first = by_row_.begin() + static_cast<std::ptrdiff_t>(row_start_[y]);
    const auto last = by_row_.begin() + static_cast<std::ptrdiff_t>(row_start_[y + 1]);
    if (last - first > 1) {
      std::sort(first, last, [](const Span& a, const Span& b) { return a.left < b.left; });
    }
  }
  auto in_region = [&](int x, int y) {
    return masked ? region_[static_cast<std::size_t>(y) * w + x] != 0
                  : picture.Pixel(x, y) == colour;
  };
  // A pixel beside several spans is looked at once: the pixels looked at
  // in this fill carry its stamp.
  const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  if (looked_.size() != pixels || ++look_stamp_ == 0) {
    looked_.assign(pixels, 0);
    look_stamp_ = 1;
  }
  std::vector<std::pair<std::uint32_t, ColorWord>> changes;
  auto consider = [&](int x, int y) {
    if (x < 0 || x >= w) return;
    std::uint32_t& looked = looked_[static_cast<std::size_t>(y) * w + x];
    if (looked == look_stamp_) return;
    looked = look_stamp_;
    if (in_region(x, y)) return;
    const ColorWord pixel = picture.Pixel(x, y);
    if (pixel == colour || Near(picture.Row(y) + 3 * x, k, tolerance)) return;
    ColorWord around[8];
    std::size_t n = 0;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = x + dx, ny = y + dy;
        if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
        if (in_region(nx, ny)) continue;
        around[n++] = picture.Pixel(nx, ny);
      }
    }
    const InkShare share = ShareOverKey(pixel, key, {around, n});
    if (share.alpha == 0 || share.alpha == 255) return;
    changes.push_back({static_cast<std::uint32_t>(y) * static_cast<std::uint32_t>(w) +
                           static_cast<std::uint32_t>(x),
                       Over(colour, share.ink, share.alpha)});
  };
  // The pixels of row y from left to right (exclusive) that no span covers.
  auto outside_spans = [&](int y, int left, int right) {
    if (y < 0 || y >= h || row_full_[static_cast<std::size_t>(y)] != 0) return;
    int x = left;
    const auto row_end = by_row_.begin() + static_cast<std::ptrdiff_t>(row_start_[y + 1]);
    // The first span of the row that reaches past `left`.
    auto it = std::lower_bound(by_row_.begin() + static_cast<std::ptrdiff_t>(row_start_[y]),
                               row_end, left, [](const Span& s, int at) { return s.right <= at; });
    for (; it != row_end && x < right; ++it) {
      const Span& s = *it;
      if (s.right <= x) continue;
      for (; x < std::min(s.left, right); ++x) consider(x, y);
      x = std::max(x, s.right);
    }
    for (; x < right; ++x) consider(x, y);
  };
  for (const Span& s : by_row_) {
    if (row_full_[static_cast<std::size_t>(s.y)] == 0) {
      consider(s.left - 1, s.y);
      consider(s.right, s.y);
    }
    outside_spans(s.y - 1, s.left - 1, s.right + 1);
    outside_spans(s.y + 1, s.left - 1, s.right + 1);
  }
  for (const auto& [i, c] : changes) {
    picture.SetPixel(static_cast<int>(i % static_cast<std::uint32_t>(w)),
                     static_cast<int>(i / static_cast<std::uint32_t>(w)), c);
  }
}

PixelBox Filler::Fill(Raster& picture, const FillRequest& request) {
  const int w = picture.Width(), h = picture.Height();
  if (!picture.Contains(request.x, request.y)) return {};
  const int tolerance = std::clamp(request.tolerance, 0, kMostFillTolerance);
  const int gap = std::clamp(request.gap, 0, kMostFillGap);
  const ColorWord key = picture.Pixel(request.x, request.y);
  if (request.colour == key && tolerance == 0 && gap == 0) return {};
  std::uint8_t k[3], c[3];
  Bgr(key, k);
  Bgr(request.colour, c);
  if (fill_row_colour_ != request.colour ||
      fill_row_.size() < static_cast<std::size_t>(w + kKeyRunPattern) * 3) {
    // Whole rows, and at least the block the painting compares at once.
    fill_row_.resize(static_cast<std::size_t>(w + kKeyRunPattern) * 3);
    for (int x = 0; x < w + kKeyRunPattern; ++x) std::memcpy(fill_row_.data() + 3 * x, c, 3);
    fill_row_colour_ = request.colour;
  }
  const bool masked = tolerance > 0 || gap > 0 || request.colour == key;
  if (!masked) {
    if (key_row_colour_ != key ||
        key_row_.size() < static_cast<std::size_t>(w + kKeyRunPattern) * 3) {
      key_row_.resize(static_cast<std::size_t>(w + kKeyRunPattern) * 3);
      for (int x = 0; x < w + kKeyRunPattern; ++x) std::memcpy(key_row_.data() + 3 * x, k, 3);
      key_row_colour_ = key;
    }
    PlainRegion region{picture, fill_row_.data(), spans_, key_row_.data()};
    SpanFill(region, request.x, request.y, w, h);
    Unfringe(picture, key, tolerance, request.colour, false);
    return ChangedBox(w, h);
  }
  region_.assign(static_cast<std::size_t>(w) * h, 0);
  // Gaps up to `gap` pixels close when the lines grow by half of it.
  const int reach = (gap + 1) / 2;
  const std::uint8_t* distance = nullptr;
  int cap = 0;
  if (gap > 0) {
    cap = MeasureDistances(picture, key, tolerance, reach);
    // A press too near a line (in a gap, or a corner too narrow for gap
    // closing) fills as without it.
    if (distance_[static_cast<std::size_t>(request.y) * w + request.x] > 3 * reach) {
      distance = distance_.data();
    }
  }
  MaskedRegion region{picture, region_.data(), distance, 3 * reach, tolerance, spans_, {}};
  std::memcpy(region.key, k, 3);
  SpanFill(region, request.x, request.y, w, h);
  if (distance != nullptr) GrowDownhill(picture, key, tolerance, cap);
  PaintRegion(picture);
  Unfringe(picture, key, tolerance, request.colour, true);
  return ChangedBox(w, h);
}

}  // namespace kestrin

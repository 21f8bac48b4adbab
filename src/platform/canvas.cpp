// SPDX-License-Identifier: GPL-3.0-or-later
// Rasterisation of the canvas figures. Lines and ellipses are exact integer
// geometry on 64-bit coordinates: figures lying far outside the raster are
// clipped in closed form, so their cost is bounded by the raster, not by how
// far away their ends lie.
#include "platform/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/wide_int.h"

namespace kestrin {

namespace {

struct Bgr {
  std::uint8_t b;
  std::uint8_t g;
  std::uint8_t r;
};

Bgr ToBgr(ColorWord c) {
  return {static_cast<std::uint8_t>(BlueOf(c)), static_cast<std::uint8_t>(GreenOf(c)),
          static_cast<std::uint8_t>(RedOf(c))};
}

// Writes `count` pixels of a digital line. The error term `rest` counts, in
// units of 1 / limit, how far the minor coordinate is past its last step;
// each major step adds `increment` (at most `limit`, so one minor step at
// most).
template <typename Int>
void RunLine(std::uint8_t* p, std::ptrdiff_t major_step, std::ptrdiff_t minor_step,
             std::int64_t count, Int rest, Int increment, Int limit, Bgr c) {
  for (std::int64_t n = 0; n < count; ++n) {
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
    p += major_step;
    rest += increment;
    if (rest >= limit) {
      rest -= limit;
      p += minor_step;
    }
  }
}

// Every pixel of the line from `from` to `to`, both ends included, except
// `to` itself. For each major coordinate the minor one is the nearest to the
// ideal line, ties towards the smaller value; the pixels are the same in
// either direction, so a line drawn there and back covers the whole line.
// This is the common case, both ends on the raster: no clipping, and every
// quantity fits in 64 bits.
inline void DrawInsideSegment(Raster& raster, Point64 from, Point64 to, ColorWord colour) {
  const std::int64_t dx = to.x - from.x;
  const std::int64_t dy = to.y - from.y;
  const std::int64_t adx = dx < 0 ? -dx : dx;
  const std::int64_t ady = dy < 0 ? -dy : dy;
  const bool x_major = adx >= ady;
  const std::int64_t major = x_major ? adx : ady;
  const std::int64_t minor = x_major ? ady : adx;
  // Walk from the end with the smaller major coordinate.
  const bool forward = x_major ? dx > 0 : dy > 0;
  const Point64 start = forward ? from : to;
  const std::int64_t minor_delta = x_major ? (forward ? dy : -dy) : (forward ? dx : -dx);
  const std::ptrdiff_t stride = raster.Stride();
  const std::ptrdiff_t major_step = x_major ? 3 : stride;
  const std::ptrdiff_t minor_unit = x_major ? stride : 3;
  const std::ptrdiff_t minor_step = minor_delta >= 0 ? minor_unit : -minor_unit;
  // Ties go to the smaller minor coordinate: with a positive slope that is
  // the rounding down of the step count, with a negative one rounding up.
  std::int64_t rest = minor_delta >= 0 ? major - 1 : major;
  std::uint8_t* p = raster.Row(static_cast<int>(start.y)) + 3 * start.x;
  if (!forward) {
    // `to` is the start pixel: skip it, paint through `from`.
    p += major_step;
    rest += 2 * minor;
    if (rest >= 2 * major) {
      rest -= 2 * major;
      p += minor_step;
    }
  }
  RunLine<std::int64_t>(p, major_step, minor_step, major, rest, 2 * minor, 2 * major,
                        ToBgr(colour));
}

// A line walked from the end with the smaller major coordinate, in 128-bit
// quantities: after t steps the minor offset is
// floor((t * two_minor + bias) / two_major).
struct WideLine {
  bool x_major;
  bool forward;
  Int128 major;
  Int128 start_major;
  Int128 start_minor;
  int minor_sign;
  Int128 bias;
  Int128 two_major;
  Int128 two_minor;
};

WideLine MakeWideLine(Point64 from, Point64 to) {
  const Int128 dx = Int128(to.x) - from.x;
  const Int128 dy = Int128(to.y) - from.y;
  const Int128 adx = dx < 0 ? -dx : dx;
  const Int128 ady = dy < 0 ? -dy : dy;
  WideLine l;
  l.x_major = adx >= ady;
  l.major = l.x_major ? adx : ady;
  const Int128 minor = l.x_major ? ady : adx;
  l.forward = l.x_major ? dx > 0 : dy > 0;
  const Point64 start = l.forward ? from : to;
  l.start_major = l.x_major ? start.x : start.y;
  l.start_minor = l.x_major ? start.y : start.x;
  const Int128 minor_delta = l.x_major ? (l.forward ? dy : -dy) : (l.forward ? dx : -dx);
  l.minor_sign = minor_delta >= 0 ? 1 : -1;
  l.bias = l.minor_sign > 0 ? l.major - 1 : l.major;
  l.two_major = 2 * l.major;
  l.two_minor = 2 * minor;
  return l;
}

// The part of a line on a raster: `count` pixels from (major_start,
// minor_start), the error term then `rest`.
struct ClippedRun {
  Int128 major_start;
  Int128 minor_start;
  Int128 rest;
  std::int64_t count;
};

// Clips a line to a raster of major_size x minor_size in closed form; false
// when no pixel is on it. The `to` end itself is left out.
bool ClipLine(const WideLine& l, Int128 major_size, Int128 minor_size, ClippedRun& run) {
  // Steps t from the start: 0 .. major, less the `to` end.
  Int128 t_lo = l.forward ? 0 : 1;
  Int128 t_hi = l.forward ? l.major - 1 : l.major;
  t_lo = std::max(t_lo, -l.start_major);
  t_hi = std::min(t_hi, major_size - 1 - l.start_major);
  if (t_lo > t_hi) return false;

  const QuotientRemainder at_lo =
      MulAddDiv(static_cast<Uint128>(t_lo), static_cast<Uint128>(l.two_minor),
                static_cast<Uint128>(l.bias), static_cast<Uint128>(l.two_major));
  const Int128 minor0 = l.start_minor + l.minor_sign * static_cast<Int128>(at_lo.quotient);
  const Int128 rest0 = static_cast<Int128>(at_lo.remainder);
  const Int128 span = t_hi - t_lo;  // below 2^31: the major range is clipped

  // The minor offset after u more steps is floor((rest0 + u * 2 minor) /
  // 2 major) = k(u); find the u where the minor coordinate is inside.
  // First u with k(u) >= need.
  auto first_at_least = [&](Int128 need) -> Int128 {
    if (need <= 0) return 0;
    if (need > span + 1 || l.two_minor == 0) return span + 1;
    return CeilDiv(need * l.two_major - rest0, l.two_minor);
  };
  // Last u with k(u) <= limit.
  auto last_at_most = [&](Int128 limit) -> Int128 {
    if (limit < 0) return -1;
    if (limit > span || l.two_minor == 0) return span;
    return CeilDiv((limit + 1) * l.two_major - rest0, l.two_minor) - 1;
  };
  Int128 u_lo;
  Int128 u_hi;
  if (l.minor_sign > 0) {
    u_lo = first_at_least(-minor0);
    u_hi = last_at_most(minor_size - 1 - minor0);
  } else {
    u_lo = first_at_least(minor0 - (minor_size - 1));
    u_hi = last_at_most(minor0);
  }
  u_hi = std::min(u_hi, span);
  if (u_lo > u_hi) return false;

  const Int128 advanced = rest0 + u_lo * l.two_minor;
  run.minor_start = minor0 + l.minor_sign * (advanced / l.two_major);
  run.rest = advanced % l.two_major;
  run.major_start = l.start_major + t_lo + u_lo;
  run.count = static_cast<std::int64_t>(u_hi - u_lo + 1);
  return true;
}

// The same line with either end anywhere in the 64-bit plane, clipped in
// closed form; 128-bit arithmetic throughout.
[[gnu::noinline]] void DrawClippedSegment(Raster& raster, Point64 from, Point64 to,
                                          ColorWord colour) {
  const int width = raster.Width();
  const int height = raster.Height();
  if (width == 0 || height == 0) return;
  const WideLine l = MakeWideLine(from, to);
  ClippedRun run;
  if (!ClipLine(l, l.x_major ? width : height, l.x_major ? height : width, run)) return;
  const int px = static_cast<int>(l.x_major ? run.major_start : run.minor_start);
  const int py = static_cast<int>(l.x_major ? run.minor_start : run.major_start);
  std::uint8_t* p = raster.Row(py) + 3 * static_cast<std::ptrdiff_t>(px);
  const std::ptrdiff_t stride = raster.Stride();
  const std::ptrdiff_t major_step = l.x_major ? 3 : stride;
  const std::ptrdiff_t minor_unit = l.x_major ? stride : 3;
  const std::ptrdiff_t minor_step = l.minor_sign > 0 ? minor_unit : -minor_unit;
  const Bgr c = ToBgr(colour);
  constexpr Int128 kFits64 = Int128(1) << 61;
  if (l.two_major < kFits64) {
    RunLine<std::int64_t>(p, major_step, minor_step, run.count, static_cast<std::int64_t>(run.rest),
                          static_cast<std::int64_t>(l.two_minor),
                          static_cast<std::int64_t>(l.two_major), c);
  } else {
    RunLine<Int128>(p, major_step, minor_step, run.count, run.rest, l.two_minor, l.two_major, c);
  }
}

// Writes n pixels from p; four at a time as one 12-byte pattern.
void FillPixels(std::uint8_t* p, std::int64_t n, Bgr c) {
  if (n >= 4) {
    const std::uint8_t pattern[12] = {c.b, c.g, c.r, c.b, c.g, c.r, c.b, c.g, c.r, c.b, c.g, c.r};
    for (; n >= 4; n -= 4, p += 12) std::memcpy(p, pattern, sizeof pattern);
  }
  for (; n > 0; --n, p += 3) {
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
  }
}

// Paints columns [x1, x2] of row y, clipped to the raster.
void FillClipped(Raster& raster, std::int64_t y, Int128 x1, Int128 x2, Bgr colour) {
  if (y < 0 || y >= raster.Height()) return;
  x1 = std::max<Int128>(x1, 0);
  x2 = std::min<Int128>(x2, raster.Width() - 1);
  if (x1 > x2) return;
  FillPixels(raster.Row(static_cast<int>(y)) + 3 * static_cast<std::ptrdiff_t>(x1),
             static_cast<std::int64_t>(x2 - x1 + 1), colour);
}

// 256-bit products of 128-bit factors, for the exact ellipse test.
struct Uint256 {
  Uint128 high;
  Uint128 low;
  bool operator<=(const Uint256& o) const {
    return high < o.high || (high == o.high && low <= o.low);
  }
};
Uint256 Multiply(Uint128 a, Uint128 b) {
  const Uint128 mask = 0xFFFFFFFFFFFFFFFFu;
  const Uint128 a0 = a & mask, a1 = a >> 64, b0 = b & mask, b1 = b >> 64;
  const Uint128 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const Uint128 middle = (p00 >> 64) + (p01 & mask) + (p10 & mask);
  return {p11 + (p01 >> 64) + (p10 >> 64) + (middle >> 64), (middle << 64) | (p00 & mask)};
}

// The ellipse inscribed in a box of w x h pixels, in doubled coordinates
// about its centre: pixel offsets a (across) and b (down) have the parity of
// w - 1 and h - 1, and a pixel is inside when (a / w)^2 + (b / h)^2 <= 1.
class EllipseRows {
 public:
  EllipseRows(Uint128 w, Uint128 h)
      : w_(w),
        h_(h),
        parity_(static_cast<int>((w - 1) & 1)),
        small_(w < (1u << 30) && h < (1u << 30)) {
    if (small_) {
      w2_small_ = static_cast<std::uint64_t>(w * w);
      h2_small_ = static_cast<std::uint64_t>(h * h);
    }
  }

  // The largest inside |a| on the row with offset b (|b| < h); parity_ - 2
  // when the row holds no pixel.
  Int128 HalfSpan(Uint128 b) const {
    const long double ratio =
        std::sqrt(static_cast<long double>(h_ - b) * static_cast<long double>(h_ + b)) /
        static_cast<long double>(h_);
    long double estimate = static_cast<long double>(w_) * ratio;
    Int128 a = estimate < 1 ? 0 : static_cast<Int128>(estimate);
    if (a > static_cast<Int128>(w_)) a = static_cast<Int128>(w_);
    if (((a & 1) != parity_)) --a;
    while (a >= 0 && !Inside(static_cast<Uint128>(a), b)) a -= 2;
    while (Inside(static_cast<Uint128>(a + 2), b)) a += 2;
    return a >= 0 ? a : parity_ - 2;
  }

  int Parity() const { return parity_; }

 private:
  // a^2 h^2 <= w^2 (h^2 - b^2)
  bool Inside(Uint128 a, Uint128 b) const {
    if (a >= w_) return false;
    if (small_) {
      const Uint128 lhs = a * a * h2_small_;
      const Uint128 rhs =
          static_cast<Uint128>(w2_small_) * (h2_small_ - static_cast<std::uint64_t>(b * b));
      return lhs <= rhs;
    }
    const Uint128 ah = a * h_;
    return Multiply(ah, ah) <= Multiply(w_ * w_, h_ * h_ - b * b);
  }

  Uint128 w_;
  Uint128 h_;
  int parity_;
  bool small_;
  std::uint64_t w2_small_ = 0;
  std::uint64_t h2_small_ = 0;
};

// Boxes up to this size keep their row spans in a shape.
constexpr Int128 kShapeCacheLimit = 1 << 14;

// The half-spans of every row of one small box, and of each row's interior.
struct EllipseShape {
  std::int64_t w = -1;
  std::int64_t h = -1;
  std::vector<std::int64_t> here;
  std::vector<std::int64_t> inner;

  void Ensure(std::int64_t width, std::int64_t height) {
    if (width == w && height == h) return;
    const EllipseRows rows(static_cast<Uint128>(width), static_cast<Uint128>(height));
    const std::int64_t empty = rows.Parity() - 2;
    const auto n = static_cast<std::size_t>(height);
    here.assign(n, empty);
    inner.assign(n, empty);
    for (std::size_t k = 0; k < n; ++k) {
      const std::int64_t b = 2 * static_cast<std::int64_t>(k) - (height - 1);
      here[k] = static_cast<std::int64_t>(rows.HalfSpan(static_cast<Uint128>(b < 0 ? -b : b)));
    }
    for (std::size_t k = 0; k < n; ++k) {
      const std::int64_t above = k > 0 ? here[k - 1] : empty;
      const std::int64_t below = k + 1 < n ? here[k + 1] : empty;
      inner[k] = std::min({here[k] - 2, above, below});
    }
    w = width;
    h = height;
  }
};

// Paints row y of an ellipse whose box starts at column x1 and spans
// last + 1 columns, from the row's half-span and its interior's (doubled
// offsets about the centre; negative when there is none): the column of
// offset a is x1 + (last + a) / 2. A row inside the raster is written
// straight; one that crosses an edge is clipped. Int is 64-bit where the
// box's columns fit (the shape cache's small boxes), else 128-bit.
template <typename Int>
inline void PaintEllipseRow(Raster& raster, std::int64_t y, Int x1, Int last, Int here, Int inner,
                            Bgr pen, Bgr brush) {
  if (here < 0) return;
  const Int left = x1 + (last - here) / 2;
  const Int right = x1 + (last + here) / 2;
  if (left >= 0 && right < raster.Width()) {
    std::uint8_t* row = raster.Row(static_cast<int>(y));
    const auto l = static_cast<std::int64_t>(left);
    const auto r = static_cast<std::int64_t>(right);
    if (inner < 0) {
      FillPixels(row + 3 * l, r - l + 1, pen);
      return;
    }
    const auto il = static_cast<std::int64_t>(x1 + (last - inner) / 2);
    const auto ir = static_cast<std::int64_t>(x1 + (last + inner) / 2);
    FillPixels(row + 3 * l, il - l, pen);
    FillPixels(row + 3 * il, ir - il + 1, brush);
    FillPixels(row + 3 * (ir + 1), r - ir, pen);
    return;
  }
  if (inner < 0) {
    FillClipped(raster, y, left, right, pen);
    return;
  }
  const Int il = x1 + (last - inner) / 2;
  const Int ir = x1 + (last + inner) / 2;
  FillClipped(raster, y, left, il - 1, pen);
  FillClipped(raster, y, il, ir, brush);
  FillClipped(raster, y, ir + 1, right, pen);
}

}  // namespace

Raster& Canvas::Picture() {
  EnsureRaster();
  return raster_;
}

const Raster& Canvas::Picture() const {
  EnsureRaster();
  return raster_;
}

void Canvas::EnsureRaster() const {
  if (created_) return;
  raster_ = Raster(control_width_, control_height_);
  created_ = true;
}

void Canvas::ReplacePicture(Raster raster) {
  raster_ = std::move(raster);
  created_ = true;
  pen_ = 0x000000;
  brush_ = 0xFFFFFF;
  position_ = {};
  ++generation_;
}

PixelBox PixelBox::United(const PixelBox& o) const {
  if (o.Empty()) return *this;
  if (Empty()) return o;
  return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
          std::max(bottom, o.bottom)};
}

PixelBox PixelBox::Clipped(int width, int height) const {
  PixelBox b{std::max(left, 0), std::max(top, 0), std::min(right, width), std::min(bottom, height)};
  return b.Empty() ? PixelBox{} : b;
}

void Canvas::Touch(const PixelBox& box) {
  EnsureRaster();
  // Only a box following on boxes alone stays a box.
  const bool following = changed_generation_ == generation_;
  ++generation_;
  if (following) {
    changed_ = changed_.United(box);
    changed_generation_ = generation_;
  }
}

std::optional<PixelBox> Canvas::TakeChangedBox() {
  const bool boxes_only = changed_generation_ == generation_;
  const PixelBox box = changed_;
  changed_ = {};
  changed_generation_ = generation_;
  if (!boxes_only) return std::nullopt;
  return box;
}

void Canvas::SetPen(ColorWord c) {
  EnsureRaster();
  pen_ = c;
}

void Canvas::SetBrush(ColorWord c) {
  EnsureRaster();
  brush_ = c;
}

void Canvas::MoveTo(std::int64_t x, std::int64_t y) {
  EnsureRaster();
  position_ = {x, y};
}

void Canvas::LineTo(std::int64_t x, std::int64_t y) {
  EnsureRaster();
  ++generation_;
  const Point64 from = position_;
  position_ = {x, y};
  if (from.x == x && from.y == y) return;
  // Unsigned comparisons take negative coordinates as far beyond the edge.
  const auto w = static_cast<std::uint64_t>(raster_.Width());
  const auto h = static_cast<std::uint64_t>(raster_.Height());
  if (static_cast<std::uint64_t>(from.x) < w && static_cast<std::uint64_t>(x) < w &&
      static_cast<std::uint64_t>(from.y) < h && static_cast<std::uint64_t>(y) < h) {
    DrawInsideSegment(raster_, from, position_, pen_);
  } else {
    DrawClippedSegment(raster_, from, position_, pen_);
  }
}

void Canvas::LineThereAndBack(std::int64_t px, std::int64_t py, std::int64_t qx, std::int64_t qy) {
  position_ = {qx, qy};
  LineTo(px, py);  // from Q: every pixel but P's
  // P itself, which the way there paints as its start pixel.
  if ((px != qx || py != qy) && raster_.Contains(px, py)) {
    raster_.SetPixel(static_cast<int>(px), static_cast<int>(py), pen_);
  }
}

// A box given right to left or bottom up is the same box the right way round,
// for the rectangle and the ellipse alike.
bool Canvas::StartBox(std::int64_t& x1, std::int64_t& y1, std::int64_t& x2, std::int64_t& y2) {
  EnsureRaster();
  ++generation_;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  return x1 != x2 && y1 != y2;
}

void Canvas::Rectangle(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
  if (!StartBox(x1, y1, x2, y2)) return;
  const std::int64_t last_x = x2 - 1;
  const std::int64_t last_y = y2 - 1;
  const std::int64_t top = std::max<std::int64_t>(y1, 0);
  const std::int64_t bottom = std::min<std::int64_t>(last_y, raster_.Height() - 1);
  const Bgr pen = ToBgr(pen_);
  const Bgr brush = ToBgr(brush_);
  for (std::int64_t y = top; y <= bottom; ++y) {
    if (y == y1 || y == last_y) {
      FillClipped(raster_, y, x1, last_x, pen);
    } else {
      FillClipped(raster_, y, x1, x1, pen);
      FillClipped(raster_, y, Int128(x1) + 1, Int128(last_x) - 1, brush);
      FillClipped(raster_, y, last_x, last_x, pen);
    }
  }
}

void Canvas::Ellipse(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
  if (!StartBox(x1, y1, x2, y2)) return;
  const Int128 w = Int128(x2) - x1;
  const Int128 h = Int128(y2) - y1;
  const std::int64_t top = std::max<std::int64_t>(y1, 0);
  const std::int64_t bottom = std::min<std::int64_t>(y2 - 1, raster_.Height() - 1);
  if (top > bottom || x1 >= raster_.Width() || x2 <= 0) return;

  const Bgr pen = ToBgr(pen_);
  const Bgr brush = ToBgr(brush_);
  // A pixel is on the outline when a 4-neighbour is outside: the spans are
  // centred, so the interior of a row is the narrowest of the row shrunk by
  // one pixel and the rows above and below.
  if (w <= kShapeCacheLimit && h <= kShapeCacheLimit) {
    // Discs of the same size come in runs (spray dots, the eraser), so the
    // shape of the last size is kept.
    thread_local EllipseShape shape;
    shape.Ensure(static_cast<std::int64_t>(w), static_cast<std::int64_t>(h));
    // x1 + w fits in 64 bits, so every column does.
    const std::int64_t last = static_cast<std::int64_t>(w) - 1;
    for (std::int64_t y = top; y <= bottom; ++y) {
      const std::size_t k = static_cast<std::size_t>(y - y1);
      PaintEllipseRow<std::int64_t>(raster_, y, x1, last, shape.here[k], shape.inner[k], pen,
                                    brush);
    }
    return;
  }
  const EllipseRows rows(static_cast<Uint128>(w), static_cast<Uint128>(h));
  const Int128 empty = rows.Parity() - 2;
  auto half_span = [&](Int128 y) -> Int128 {
    if (y < y1 || y >= y2) return empty;
    const Int128 b = 2 * (y - y1) - (h - 1);
    return rows.HalfSpan(static_cast<Uint128>(b < 0 ? -b : b));
  };
  Int128 above = half_span(Int128(top) - 1);
  Int128 here = half_span(top);
  for (std::int64_t y = top; y <= bottom; ++y) {
    const Int128 below = half_span(Int128(y) + 1);
    PaintEllipseRow<Int128>(raster_, y, x1, w - 1, here, std::min({here - 2, above, below}), pen,
                            brush);
    above = here;
    here = below;
  }
}

}  // namespace kestrin

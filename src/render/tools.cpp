// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/tools.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/errors.h"
#include "platform/text.h"
#include "platform/wide_int.h"
#include "render/surface.h"

namespace kestrin {

namespace {

constexpr ColorWord kWhite = 0xFFFFFF;
constexpr std::uint32_t kRandomMultiplier = Random::kMultiplier;

// A pass with more cross-sections than this skips, by advancing the random
// source, the cross-sections that cannot reach the surface. Shorter passes
// are walked in full.
constexpr std::int64_t kLongPass = 1 << 16;

// The colour of a colour item (palette index minus 1); black off the palette.
// Items are widened so the largest typed value has no successor overflow.
ColorWord ItemColor(std::int64_t item) {
  const std::int64_t index = item + 1;
  return index >= 0 && index < 16 ? PaletteColor(static_cast<int>(index)) : 0x000000;
}

// RoundHalfEven, inline for the stroke's hot loop: below 2^51 adding and
// taking away 1.5 * 2^52 rounds to an integer in the default rounding mode,
// ties to even, exactly as RoundHalfEven does. (Strict floating point, the
// build's default, keeps the two operations apart.)
inline std::int64_t RoundOffset(double v) {
  constexpr double kMagic = 6755399441055744.0;  // 1.5 * 2^52
  constexpr double kFast = 2251799813685248.0;   // 2^51
  if (v > -kFast && v < kFast) {
    return static_cast<std::int64_t>((v + kMagic) - kMagic);
  }
  return RoundHalfEven(v);
}

// The renderers paint through a painter, so the same code runs on a canvas
// and in the instrumented run that counts their work.
class CanvasPainter {
 public:
  explicit CanvasPainter(Canvas& canvas) : canvas_(canvas) {}
  void SetPen(ColorWord c) { canvas_.SetPen(c); }
  void SetBrush(ColorWord c) { canvas_.SetBrush(c); }
  ColorWord Pen() const { return canvas_.Pen(); }
  void MoveTo(std::int64_t x, std::int64_t y) { canvas_.MoveTo(x, y); }
  void LineTo(std::int64_t x, std::int64_t y) { canvas_.LineTo(x, y); }
  void LineThereAndBack(std::int64_t px, std::int64_t py, std::int64_t qx, std::int64_t qy) {
    canvas_.LineThereAndBack(px, py, qx, qy);
  }
  void Ellipse(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
    canvas_.Ellipse(x1, y1, x2, y2);
  }
  const Raster& Picture() { return canvas_.Picture(); }
  void CountSines(int) {}

 private:
  Canvas& canvas_;
};

// Counts pixel writes on a scratch canvas: each figure is painted in a
// colour of its own on a black picture, and the pixels of that colour within
// its box are the pixels it wrote.
class CountingPainter {
 public:
  explicit CountingPainter(const Canvas& surface) : scratch_(surface) { Clear(); }
  void SetPen(ColorWord c) { pen_ = c; }
  void SetBrush(ColorWord) {}
  ColorWord Pen() const { return pen_; }
  void MoveTo(std::int64_t x, std::int64_t y) { scratch_.MoveTo(x, y); }
  void LineTo(std::int64_t x, std::int64_t y) {
    const Point64 from = scratch_.Position();
    Paint([&] { scratch_.LineTo(x, y); }, from.x, from.y, x, y);
  }
  void LineThereAndBack(std::int64_t px, std::int64_t py, std::int64_t qx, std::int64_t qy) {
    Paint([&] { scratch_.LineThereAndBack(px, py, qx, qy); }, px, py, qx, qy);
  }
  void Ellipse(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
    Paint([&] { scratch_.Ellipse(x1, y1, x2, y2); }, x1, y1, x2, y2);
  }
  const Raster& Picture() { return scratch_.Picture(); }
  void CountSines(int n) { work_.sines += static_cast<std::uint64_t>(n); }
  const RenderWork& Work() const { return work_; }

 private:
  void Clear() {
    Raster& r = scratch_.Picture();
    std::fill(r.Data(), r.Data() + r.ByteSize(), std::uint8_t{0});
    next_id_ = 1;
  }

  template <typename Op>
  void Paint(Op op, std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
    if (next_id_ > 0xFFFFFF) Clear();
    const ColorWord id = next_id_++;
    scratch_.SetPen(id);
    scratch_.SetBrush(id);
    op();
    const Raster& r = scratch_.Picture();
    const std::int64_t x1 = std::max<std::int64_t>(std::min(ax, bx), 0);
    const std::int64_t x2 = std::min<std::int64_t>(std::max(ax, bx), r.Width() - 1);
    const std::int64_t y1 = std::max<std::int64_t>(std::min(ay, by), 0);
    const std::int64_t y2 = std::min<std::int64_t>(std::max(ay, by), r.Height() - 1);
    for (std::int64_t y = y1; y <= y2; ++y) {
      for (std::int64_t x = x1; x <= x2; ++x) {
        if (r.Pixel(static_cast<int>(x), static_cast<int>(y)) == id) ++work_.pixel_writes;
      }
    }
  }

  Canvas scratch_;
  ColorWord pen_ = 0;
  ColorWord next_id_ = 1;
  RenderWork work_;
};

// Screening a long pass kScreenBlock cross-sections at a time. The seed
// before cross-section i + k is m^k s + c_k for the two-draw step
// s -> m s + c; its Random(dim) draw is made from that seed one step on.
constexpr int kScreenBlock = 1024;
struct ScreenTables {
  std::uint32_t draw_multiplier[kScreenBlock];
  std::uint32_t draw_increment[kScreenBlock];
  std::uint32_t block_multiplier;
  std::uint32_t block_increment;
};
constexpr ScreenTables MakeScreenTables() {
  ScreenTables t{};
  std::uint32_t m = 1;
  std::uint32_t c = 0;
  for (int k = 0; k < kScreenBlock; ++k) {
    t.draw_multiplier[k] = kRandomMultiplier * m;
    t.draw_increment[k] = kRandomMultiplier * c + 1;
    m = kRandomMultiplier * kRandomMultiplier * m;
    c = kRandomMultiplier * (kRandomMultiplier * c + 1) + 1;
  }
  t.block_multiplier = m;
  t.block_increment = c;
  return t;
}
constexpr ScreenTables kScreen = MakeScreenTables();

std::int64_t FloorHalf(std::int64_t v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

// Whether a cross-section i .. i + kScreenBlock - 1 starting from `seed` may
// have 2s = 2 Random(dim) + i in [twice_lo, twice_hi]. Over the block this
// needs Random(dim) in [r_lo, r_hi], that is the draw's seed in a range
// [t_lo, t_hi]; the seeds are then checked in independent lanes with 32-bit
// arithmetic, which the compiler vectorises.
bool BlockMayReach(std::uint32_t seed, std::int64_t i, std::uint32_t dim, std::int64_t twice_lo,
                   std::int64_t twice_hi) {
  const std::int64_t r_lo = std::max<std::int64_t>(-FloorHalf(i + kScreenBlock - 1 - twice_lo), 0);
  const std::int64_t r_hi = std::min<std::int64_t>(FloorHalf(twice_hi - i), 0xFFFFFFFFLL);
  if (r_lo > r_hi) return false;
  // Random(dim) = floor(t * dim / 2^32) >= r  <=>  t >= ceil(r 2^32 / dim).
  const Uint128 range = dim == 0 ? 1 : dim;
  const Uint128 t_lo = ((static_cast<Uint128>(r_lo) << 32) + range - 1) / range;
  const Uint128 t_end = ((static_cast<Uint128>(r_hi + 1) << 32) + range - 1) / range;
  if (t_lo >= t_end || t_lo > 0xFFFFFFFFu) return false;
  const auto lo = static_cast<std::uint32_t>(t_lo);
  const auto width = static_cast<std::uint32_t>(std::min<Uint128>(t_end - 1, 0xFFFFFFFFu) - t_lo);
  std::uint32_t hits = 0;
  for (int k = 0; k < kScreenBlock; ++k) {
    const std::uint32_t draw_seed = kScreen.draw_multiplier[k] * seed + kScreen.draw_increment[k];
    hits |= static_cast<std::uint32_t>(draw_seed - lo <= width);
  }
  return hits != 0;
}

// One pass of a stroke: its constants and the painting of one
// cross-section at s along the stroke, with the half-width `a` across and
// the bow's offset `b`.
template <typename Painter>
struct Pass {
  Painter& surface;
  std::uint32_t dim;
  std::int64_t count;  // 2L + 1 cross-sections
  double len;
  double len_plus_one;
  double bow;
  double wave_scale;
  int wave_count;
  double wave;
  bool mirrored;
  std::int64_t x0;
  std::int64_t y0;
  double ux;
  double uy;
  double half_width;

  // The offset across the stroke's middle line at s: the bow and the wave.
  double BowAt(double s) const {
    constexpr double kPi = std::numbers::pi;
    const double bow_sine = std::sin(kPi * s / len);
    double wave_sine;
    if (wave_count == 1) {
      wave_sine = bow_sine;  // the same angle, bit for bit
    } else if (wave_count == 0) {
      wave_sine = 0.0;
    } else {
      wave_sine = std::sin(kPi * s * wave / len);
      surface.CountSines(1);
    }
    surface.CountSines(1);
    const double b = bow_sine * bow + wave_sine * wave_scale;
    return mirrored ? -b : b;
  }
  double HalfAcross(double s, std::uint32_t z) const {
    return static_cast<double>(z) + s * half_width / len_plus_one;
  }
  void Paint(double s, double a, double b) const {
    const std::int64_t px = x0 + RoundOffset(s * ux - (a + b) * uy);
    const std::int64_t py = y0 + RoundOffset(s * uy + (a + b) * ux);
    const std::int64_t qx = x0 + RoundOffset(s * ux - (b - a) * uy);
    const std::int64_t qy = y0 + RoundOffset(s * uy + (b - a) * ux);
    surface.LineThereAndBack(px, py, qx, qy);
  }
  void CrossSection(double s, std::uint32_t z) const { Paint(s, HalfAcross(s, z), BowAt(s)); }
};

// A pass short enough to walk in full, in batches: the draws first, then
// the sines (independent of each other, so they overlap), then the painting
// in order.
template <typename Painter>
void ShortPass(const Pass<Painter>& pass, Random& random) {
  constexpr int kBatch = 16;
  double s_batch[kBatch];
  double a_batch[kBatch];
  double b_batch[kBatch];
  for (std::int64_t first = 0; first < pass.count; first += kBatch) {
    const int n = static_cast<int>(std::min<std::int64_t>(kBatch, pass.count - first));
    for (int k = 0; k < n; ++k) {
      const std::uint32_t r = random(pass.dim);
      const std::uint32_t z = random(1);
      const double s = static_cast<double>(r) + static_cast<double>(first + k) / 2.0;
      s_batch[k] = s;
      a_batch[k] = pass.HalfAcross(s, z);
    }
    for (int k = 0; k < n; ++k) b_batch[k] = pass.BowAt(s_batch[k]);
    for (int k = 0; k < n; ++k) pass.Paint(s_batch[k], a_batch[k], b_batch[k]);
  }
}

// Where a long pass can reach the surface: s in [s_lo, s_hi], which the
// cross-sections i_lo .. i_hi may have, and 2s in [twice_lo, twice_hi] for
// screening blocks.
struct PassWindow {
  double s_lo;
  double s_hi;
  std::int64_t i_lo;
  std::int64_t i_hi;
  std::int64_t twice_lo;
  std::int64_t twice_hi;
};

// Every point of a cross-section lies at s * |u|^2 along u from the start,
// and rounding moves a painted pixel's projection by less than |ux| + |uy|,
// so only s in [s_lo, s_hi] can reach the surface (the slack is doubled and
// padded for floating-point error). As s lies in [i / 2, i / 2 + dim - 1],
// the i outside [i_lo, i_hi] cannot.
template <typename Painter>
PassWindow ReachableWindow(const Pass<Painter>& pass) {
  const Raster& raster = pass.surface.Picture();
  const double ux = pass.ux;
  const double uy = pass.uy;
  const double uu = ux * ux + uy * uy;
  PassWindow w{-HUGE_VAL, HUGE_VAL, 0, 0, 0, 0};
  if (raster.Empty()) {
    w.s_lo = HUGE_VAL;
    w.s_hi = -HUGE_VAL;
  } else if (uu > 0) {
    const double cx[2] = {static_cast<double>(-pass.x0),
                          static_cast<double>(raster.Width() - 1 - pass.x0)};
    const double cy[2] = {static_cast<double>(-pass.y0),
                          static_cast<double>(raster.Height() - 1 - pass.y0)};
    double p_min = HUGE_VAL;
    double p_max = -HUGE_VAL;
    for (double x : cx) {
      for (double y : cy) {
        const double projection = x * ux + y * uy;
        p_min = std::min(p_min, projection);
        p_max = std::max(p_max, projection);
      }
    }
    const double slack = 2.0 * (std::fabs(ux) + std::fabs(uy)) + 2.0;
    w.s_lo = (p_min - slack) / uu;
    w.s_hi = (p_max + slack) / uu;
  }
  const double dim_top = static_cast<double>(std::max<std::uint32_t>(pass.dim, 1) - 1);
  const double last = static_cast<double>(pass.count - 1);
  w.i_lo = static_cast<std::int64_t>(
      std::clamp(std::floor(2.0 * (w.s_lo - dim_top)) - 2.0, 0.0, last + 1.0));
  w.i_hi = static_cast<std::int64_t>(std::clamp(std::ceil(2.0 * w.s_hi) + 2.0, -1.0, last));
  constexpr double kLimit = 4e18;
  w.twice_lo = static_cast<std::int64_t>(std::clamp(std::floor(2.0 * w.s_lo), -kLimit, kLimit)) - 1;
  w.twice_hi = static_cast<std::int64_t>(std::clamp(std::ceil(2.0 * w.s_hi), -kLimit, kLimit)) + 1;
  return w;
}

// A long pass: the cross-sections outside the reachable window are skipped
// by advancing the random source. With a large dim the window spans most of
// the pass; blocks of cross-sections are then screened on
// 2s = 2 Random(dim) + i alone, in independent lanes, and only a block with
// a candidate is walked. The last cross-section is always drawn, as it
// leaves the current position. Skipped cross-sections paint nothing and so
// do not bump the canvas generation.
template <typename Painter>
void LongPass(const Pass<Painter>& pass, Random& random) {
  const PassWindow w = ReachableWindow(pass);
  const std::int64_t count = pass.count;
  std::int64_t i = 0;
  if (w.i_lo <= w.i_hi) {
    random.Advance(2 * static_cast<std::uint64_t>(w.i_lo));
    for (i = w.i_lo; i <= w.i_hi;) {
      if (w.i_hi - i >= kScreenBlock &&
          !BlockMayReach(random.Seed(), i, pass.dim, w.twice_lo, w.twice_hi)) {
        random.SetSeed(kScreen.block_multiplier * random.Seed() + kScreen.block_increment);
        i += kScreenBlock;
        continue;
      }
      const std::uint32_t r = random(pass.dim);
      const std::uint32_t z = random(1);
      const double s = static_cast<double>(r) + static_cast<double>(i) / 2.0;
      if ((s >= w.s_lo && s <= w.s_hi) || i == count - 1) pass.CrossSection(s, z);
      ++i;
    }
  }
  if (i < count) {
    random.Advance(2 * static_cast<std::uint64_t>(count - 1 - i));
    const std::uint32_t r = random(pass.dim);
    const std::uint32_t z = random(1);
    pass.CrossSection(static_cast<double>(r) + static_cast<double>(count - 1) / 2.0, z);
  }
}

template <typename Painter>
void Sweep(Painter& surface, Random& random, const StrokeParams& p, std::int64_t length, double ux,
           double uy, double half_width) {
  if (length <= 0) return;
  const auto dim = static_cast<std::uint32_t>(p.dim);
  const std::int64_t divisor = 32 - static_cast<std::int64_t>(p.bend);
  if (divisor == 0) {
    // The bow's divisor is met at the first cross-section, after its draws.
    random(dim);
    random(1);
    throw Error(kFloatDivideByZero);
  }
  const double len = static_cast<double>(length);
  const Pass<Painter> pass{surface,
                           dim,
                           2 * length + 1,
                           len,
                           static_cast<double>(length + 1),
                           len / static_cast<double>(divisor),
                           len / 30.0,
                           p.wave,
                           static_cast<double>(p.wave),
                           p.turn == 1,
                           p.x0,
                           p.y0,
                           ux,
                           uy,
                           half_width};
  if (pass.count <= kLongPass) {
    ShortPass(pass, random);
  } else {
    LongPass(pass, random);
  }
}

template <typename Painter>
void Stroke(Painter& surface, Random& random, const StrokeParams& p) {
  const std::int64_t length = StrokeLength(random, p);
  const double d = length == 0 ? 0.01 : static_cast<double>(length);
  const double ux = static_cast<double>(static_cast<std::int64_t>(p.x1) - p.x0) / d;
  const double uy = static_cast<double>(static_cast<std::int64_t>(p.y1) - p.y0) / d;
  const double half_width = StrokeHalfWidth(random, p);
  surface.SetPen(ItemColor(p.edge));
  Sweep(surface, random, p, length, ux, uy, half_width);
  surface.SetPen(kWhite);
  Sweep(surface, random, p, length, ux, uy, CoreHalfWidth(half_width));
}

template <typename Painter>
void Disc(Painter& surface, std::int64_t x, std::int64_t y, std::int64_t radius, std::int64_t fill,
          std::int64_t outline) {
  surface.SetPen(ItemColor(fill));
  surface.SetBrush(surface.Pen());
  surface.SetPen(ItemColor(outline));
  surface.Ellipse(x - radius, y - radius, x + radius, y + radius);
}

template <typename Painter>
void Spray(Painter& surface, Random& random, int x, int y, int edge, int count, int area,
           int size) {
  if (count <= 0) return;
  const std::int64_t f = area / 2;
  // Below an area of 2 no offset lies strictly inside the circle.
  if (f <= 0) return;
  const auto range = static_cast<std::uint32_t>(area);
  for (int done = 0; done < count;) {
    const std::int64_t dx = static_cast<std::int64_t>(random(range)) - f;
    const std::int64_t dy = static_cast<std::int64_t>(random(range)) - f;
    if (dx * dx + dy * dy >= f * f) continue;
    const std::int64_t radius =
        static_cast<std::int64_t>(random(static_cast<std::uint32_t>(size))) + 2;
    Disc(surface, x + dx, y + dy, radius, 6, edge);
    ++done;
  }
}

}  // namespace

std::int64_t StrokeLength(Random& random, const StrokeParams& p) {
  const Int128 dx = static_cast<Int128>(p.x0) - p.x1;
  const Int128 dy = static_cast<Int128>(p.y0) - p.y1;
  const auto q = static_cast<Uint128>(dx * dx + dy * dy);
  const std::uint32_t jitter = random(4);
  return static_cast<std::int64_t>(ISqrt(q)) + 1 - static_cast<std::int64_t>(jitter);
}

double StrokeHalfWidth(Random& random, const StrokeParams& p) {
  const std::uint32_t a = random(static_cast<std::uint32_t>(p.width));
  const std::int64_t length = StrokeLength(random, p);
  double w = static_cast<double>(a) + (9.0 - static_cast<double>(length) / 17.0);
  if (w < 0) w = 2.0;
  return w;
}

double CoreHalfWidth(double edge_half_width) {
  const double core = edge_half_width - 2.0;
  return core < 1.0 ? 1.0 : core;
}

void SweepCrossSections(Canvas& surface, Random& random, const StrokeParams& p, std::int64_t length,
                        double ux, double uy, double half_width) {
  CanvasPainter painter(surface);
  Sweep(painter, random, p, length, ux, uy, half_width);
}

void DrawStroke(Canvas& surface, Random& random, const StrokeParams& p) {
  CanvasPainter painter(surface);
  Stroke(painter, random, p);
}

void DrawDisc(Canvas& surface, int x, int y, int radius, int fill, int outline) {
  CanvasPainter painter(surface);
  Disc(painter, x, y, radius, fill, outline);
}

void SprayDots(Canvas& surface, Random& random, int x, int y, int edge, int count, int area,
               int size) {
  CanvasPainter painter(surface);
  Spray(painter, random, x, y, edge, count, area, size);
}

void DrawEraserPreview(Canvas& preview, int radius, ColorWord page_colour) {
  const std::int64_t cx = preview.ControlWidth() / 2;
  const std::int64_t cy = preview.ControlHeight() / 2;
  preview.SetPen(page_colour);
  preview.SetBrush(page_colour);
  preview.Rectangle(0, 0, preview.ControlWidth(), preview.ControlHeight());
  preview.SetPen(0x000000);
  preview.SetBrush(0x000000);
  preview.Ellipse(cx - radius, cy - radius, cx + radius, cy + radius);
}

RenderWork MeasureStroke(const Canvas& surface, Random random, const StrokeParams& p) {
  CountingPainter painter(surface);
  Stroke(painter, random, p);
  return painter.Work();
}

RenderWork MeasureDisc(const Canvas& surface, int x, int y, int radius, int fill, int outline) {
  CountingPainter painter(surface);
  Disc(painter, x, y, radius, fill, outline);
  return painter.Work();
}

RenderWork MeasureSpray(const Canvas& surface, Random random, int x, int y, int edge, int count,
                        int area, int size) {
  CountingPainter painter(surface);
  Spray(painter, random, x, y, edge, count, area, size);
  return painter.Work();
}

}  // namespace kestrin

// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/widgets.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QTabletEvent>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "animation/planes.h"
#include "platform/cpu.h"
#include "platform/eight_words.h"
#include "platform/ink_share.h"
#include "platform/parallel.h"

namespace kestrin::gui {

QImage RasterImage(const Raster& raster) {
  return QImage(raster.Data(), raster.Width(), raster.Height(), raster.Stride(),
                QImage::Format_BGR888);
}

// ---- SurfaceView ----

SurfaceView::SurfaceView(Image& surface, Image& overlay, QWidget* parent)
    : QWidget(parent), surface_(surface), overlay_(overlay) {
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

namespace {

std::uint32_t Bgr(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16;
}

QRgb ShownColour(ColorWord c) { return qRgb(RedOf(c), GreenOf(c), BlueOf(c)); }

// `ink` over `under` by alpha/255.
QRgb Mix(QRgb under, QRgb ink, int alpha) {
  auto channel = [alpha](int u, int i) { return (u * (255 - alpha) + i * alpha + 127) / 255; };
  return qRgb(channel(qRed(under), qRed(ink)), channel(qGreen(under), qGreen(ink)),
              channel(qBlue(under), qBlue(ink)));
}

// The first and the last byte at which two runs of n bytes that differ
// do, eight bytes a step.
std::pair<std::size_t, std::size_t> DifferingSpan(const std::uint8_t* a, const std::uint8_t* b,
                                                  std::size_t n) {
  const auto differ = [a, b](std::size_t at) {
    std::uint64_t x, y;
    std::memcpy(&x, a + at, 8);
    std::memcpy(&y, b + at, 8);
    return x ^ y;  // little-endian: the first byte at the bottom
  };
  std::size_t first = 0;
  for (;; first += 8) {
    if (first + 8 > n) {
      while (a[first] == b[first]) ++first;
      break;
    }
    if (const std::uint64_t d = differ(first); d != 0) {
      first += static_cast<std::size_t>(std::countr_zero(d)) / 8;
      break;
    }
  }
  std::size_t last = n;
  for (;; last -= 8) {
    if (last < 8) {
      do --last;
      while (a[last] == b[last]);
      break;
    }
    if (const std::uint64_t d = differ(last - 8); d != 0) {
      last = last - 8 + static_cast<std::size_t>(63 - std::countl_zero(d)) / 8;
      break;
    }
  }
  return {first, last};
}

// One bit for each even mark of the eight from `marks`, at the bottom of
// its byte (the marks read as a little-endian word): the marks that want a
// look in the second pass over the layer (see SurfaceView::LightEdges).
std::uint64_t EvenOf(const std::uint8_t* marks) {
  std::uint64_t word;
  std::memcpy(&word, marks, 8);
  return ~word & 0x0101010101010101ull;
}

// A row of the drawing (BGR bytes) shown from pixel x up to `end`, over
// `tint` where the drawing shows `background` (no tint: the drawing
// alone), with no branch on what a pixel holds; returns `end`. Each pixel
// is read as a four-byte word, so `end` stops short of the last byte of
// the picture.
template <bool kTinted>
int ShowRowPixels(QRgb* out, const std::uint8_t* under, const std::uint32_t* tint,
                  std::uint32_t background, int x, int end) {
  for (; x < end; ++x) {
    std::uint32_t u;
    std::memcpy(&u, under + 3 * x, 4);
    u &= 0xFFFFFFu;
    if constexpr (kTinted) {
      const std::uint32_t back = 0u - static_cast<std::uint32_t>(u == background);
      u ^= (u ^ tint[x]) & back;
    }
    out[x] = 0xFF000000u | u;
  }
  return x;
}

#ifdef KESTRIN_HAS_AVX2_PATHS
// Eight pixels from `at` with 32-byte words (EightWords), so it reads 28
// bytes from the first pixel's. With `edges` (the row as the layer shows through the
// drawing: 0 where the drawing covers it), a colour there is shown instead
// and the tint is not read.
template <bool kTinted, bool kEdges>
__attribute__((target("avx2"), always_inline)) inline void ShowEight(QRgb* out,
                                                                     const std::uint8_t* under,
                                                                     const std::uint32_t* tint,
                                                                     std::uint32_t background,
                                                                     int at, const QRgb* edges) {
  __m256i u = EightWords(under + 3 * static_cast<std::size_t>(at));
  if constexpr (kEdges) {
    // The row as the layer shows through it, 0 where the drawing covers it.
    const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(edges + at));
    u = _mm256_or_si256(u, _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
    u = _mm256_blendv_epi8(e, u, _mm256_cmpeq_epi32(e, _mm256_setzero_si256()));
  } else {
    if constexpr (kTinted) {
      const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tint + at));
      u = _mm256_blendv_epi8(
          u, t, _mm256_cmpeq_epi32(u, _mm256_set1_epi32(static_cast<int>(background))));
    }
    u = _mm256_or_si256(u, _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at), u);
}

// The row eight pixels a step; it stops two pixels short of `end` (the
// rest go one by one) to read nothing past it, unless `room_after`.
template <bool kTinted, bool kEdges>
__attribute__((target("avx2"), always_inline)) inline int ShowEights(
    QRgb* out, const std::uint8_t* under, const std::uint32_t* tint, std::uint32_t background,
    int x, int end, bool room_after, const QRgb* edges) {
  const int start = x;
  for (; x + 10 <= end; x += 8) ShowEight<kTinted, kEdges>(out, under, tint, background, x, edges);
  // The last few pixels as the row's last eight again, when the bytes
  // after the row may be read (showing a pixel twice shows it alike).
  if (x < end && room_after && end - 8 >= start) {
    ShowEight<kTinted, kEdges>(out, under, tint, background, end - 8, edges);
    x = end;
  }
  return x;
}

template <bool kTinted>
__attribute__((target("avx2"))) int ShowRowAvx2(QRgb* out, const std::uint8_t* under,
                                                const std::uint32_t* tint, std::uint32_t background,
                                                int x, int end, bool room_after,
                                                const QRgb* edges) {
  if (edges != nullptr) {
    return ShowEights<kTinted, true>(out, under, tint, background, x, end, room_after, edges);
  }
  return ShowEights<kTinted, false>(out, under, tint, background, x, end, room_after, nullptr);
}
#endif

#ifdef KESTRIN_HAS_AVX2_PATHS
// KeyBits eight pixels a step, up to two pixels short of `width`.
__attribute__((target("avx2"))) int KeyBitsAvx2(const std::uint8_t* row, int width,
                                                std::uint32_t key, std::uint64_t* bits) {
  const __m256i wanted = _mm256_set1_epi32(static_cast<int>(key));
  int x = 0;
  for (; x + 10 <= width; x += 8) {
    const __m256i same =
        _mm256_cmpeq_epi32(EightWords(row + 3 * static_cast<std::size_t>(x)), wanted);
    const auto eight =
        static_cast<std::uint64_t>(_mm256_movemask_ps(_mm256_castsi256_ps(same)) & 0xFF);
    bits[x / 64] |= eight << (x % 64);
  }
  return x;
}
#endif

// For eight bits of pixels, their eight marks as a little-endian word:
// kShareBack (3) or kShareSolid (1) where a bit is set, 0 elsewhere.
struct EightMarks {
  std::uint64_t back[256];
  std::uint64_t solid[256];
  constexpr EightMarks() : back{}, solid{} {
    for (unsigned bits = 0; bits < 256; ++bits) {
      for (unsigned i = 0; i < 8; ++i) {
        if ((bits >> i) & 1) {
          back[bits] |= std::uint64_t{3} << (8 * i);
          solid[bits] |= std::uint64_t{1} << (8 * i);
        }
      }
    }
  }
};
constexpr EightMarks kEightMarks;

// One bit a pixel of a row of the drawing (BGR bytes), from the first at
// the bottom of bits[0]: whether it is the see-through colour `key`.
// `bits` holds width / 64 + 1 words, cleared.
void KeyBits(const std::uint8_t* row, int width, std::uint32_t key, std::uint64_t* bits) {
  int x = 0;
#ifdef KESTRIN_HAS_AVX2_PATHS
  if (HasAvx2()) x = KeyBitsAvx2(row, width, key, bits);
#endif
  for (; x < width; ++x) {
    bits[x / 64] |= static_cast<std::uint64_t>(Bgr(row + 3 * x) == key) << (x % 64);
  }
}

// Shows the row from x up to `end` and returns `end`. `room_after`: four
// bytes after the pixel at `end` may be read. With `edges` (the row as the
// layer shows through the drawing, 0 where the drawing covers it), the
// eight-pixel steps show that instead of the tint, up to *edges_shown.
template <bool kTinted>
int ShowRow(QRgb* out, const std::uint8_t* under, const std::uint32_t* tint,
            std::uint32_t background, int x, int end, bool room_after, const QRgb* edges = nullptr,
            int* edges_shown = nullptr) {
#ifdef KESTRIN_HAS_AVX2_PATHS
  if (HasAvx2()) x = ShowRowAvx2<kTinted>(out, under, tint, background, x, end, room_after, edges);
#else
  (void)room_after;
  (void)edges;
#endif
  if (edges_shown != nullptr) *edges_shown = x;
  return ShowRowPixels<kTinted>(out, under, tint, background, x, end);
}

}  // namespace

SurfaceView::Sources SurfaceView::Now() const {
  Sources now;
  now.surface_generation = surface_.canvas.Generation();
  now.overlay_generation = overlay_.canvas.Generation();
  now.surface_data = surface_.canvas.HasRaster() ? surface_.canvas.Picture().Data() : nullptr;
  now.overlay_data = overlay_.canvas.HasRaster() ? overlay_.canvas.Picture().Data() : nullptr;
  now.overlay_shown = overlay_.visible;
  now.size = size();
  if (viewport_ != nullptr) {
    now.zoom = viewport_->Zoom();
    now.left = viewport_->Left();
    now.top = viewport_->Top();
  }
  return now;
}

void SurfaceView::Compose() {
  // Composed straight in the backing store's own format, so painting it is a
  // plain copy and not a conversion of every pixel.
  if (composed_.size() != size()) composed_ = QImage(width(), height(), QImage::Format_RGB32);
  ComposeBox(rect());
}

void SurfaceView::ComposeBox(const QRect& box) {
  const QRect within = box & rect();
  if (within.isEmpty() || composed_.size() != size()) return;
  if (Plain()) {
    ComposePlain(within);
  } else {
    ComposeZoomed(within);
  }
}

void SurfaceView::ComposePlain(const QRect& box) {
  const int w = width();
  const int h = height();
  const QRgb back = palette().color(QPalette::Window).rgb();
  const Raster* surface = surface_.canvas.HasRaster() ? &surface_.canvas.Picture() : nullptr;
  const Raster* overlay =
      overlay_.visible && overlay_.canvas.HasRaster() ? &overlay_.canvas.Picture() : nullptr;
  if (overlay && overlay->Empty()) overlay = nullptr;
  const int surface_w = surface ? std::min(w, surface->Width()) : 0;
  const int surface_h = surface ? std::min(h, surface->Height()) : 0;
  const int overlay_w = overlay ? std::min(w, overlay->Width()) : 0;
  const int overlay_h = overlay ? std::min(h, overlay->Height()) : 0;
  // BGR bytes read as one little-endian word hold 0x00RRGGBB in the low 24 bits.
  const std::uint32_t key = overlay ? Bgr(overlay->Row(overlay->Height() - 1)) : 0;
  const int right = box.right() + 1;
  // The light table lies under a drawing on the page colour it was made for.
  const animation::LightLayer* light = nullptr;
  ColorWord light_key = 0;
  if (light_ != nullptr && overlay == nullptr && surface != nullptr && !surface->Empty() &&
      Bgr(surface->Row(surface->Height() - 1)) == light_->background) {
    light = light_;
    light_key = surface->Pixel(0, surface->Height() - 1);
    KnowShares(*surface, light_key);
  }
  const std::uint32_t background = light != nullptr ? light->background : 0;
  // Each row on its own: after a frame step, when every pixel's share is
  // looked at again, the rows are shared between the cores (see below).
  std::uint8_t* const lines = composed_.bits();
  const qsizetype line_bytes = composed_.bytesPerLine();
  const auto compose_row = [&](int y, std::vector<std::uint64_t>& near_key) {
    auto* out = reinterpret_cast<QRgb*>(lines + y * line_bytes);
    const std::uint8_t* under = y < surface_h ? surface->Row(y) : nullptr;
    const std::uint8_t* over = y < overlay_h ? overlay->Row(y) : nullptr;
    const int under_w = under ? surface_w : 0;
    const int over_w = over ? overlay_w : 0;
    // Four-byte loads need one byte past the pixel: the last pixel of a
    // picture's last row is read byte by byte.
    const int under_fast = under_w - (under && y == surface->Height() - 1 ? 1 : 0);
    const int over_fast = over_w - (over && y == overlay->Height() - 1 ? 1 : 0);
    // Whether four bytes after the drawing's pixel `end` of this row may be
    // read: a row after it, or two pixels of its own.
    const auto room_after = [&](int end) {
      return y + 1 < surface->Height() || end + 2 <= surface->Width();
    };
    // The light table's layer of this row, where it lies under the surface.
    const std::uint8_t* ink = nullptr;
    const std::uint32_t* tint = nullptr;
    int light_right = box.left();
    if (light && under && y < light->height) {
      const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(light->width);
      ink = light->ink.data() + at;
      tint = light->colour.data() + at;
      light_right = std::min({right, surface_w, light->width});
    }
    // Where both pictures lie under the whole span, one tight loop.
    int x = box.left();
    if (ink != nullptr) {
      // The drawing over the light table's layer: its see-through colour
      // shows the layer, a smoothed edge its share of it. Two passes over
      // the row: the first picks the layer where the drawing shows its
      // background and the drawing elsewhere, with no branch on what a
      // pixel holds (a drawing's lines would make each a guess); where the
      // layer has nothing its colour is the background, so nothing else
      // needs a test. The second goes only to the pixels of the drawing
      // not known to be all ink.
      const int both = std::min(under_fast, light_right);
      // A row with many edges has what the layer shows through it in a
      // row of its own, which the first pass lays on instead of the tint;
      // the second pass starts where it stopped.
      RowEdges& edges = row_edges_[static_cast<std::size_t>(y)];
      if (edges.known) {
        ShowOver(edges, under, tint, ink, light->width, surface->Width(), background);
      }
      const QRgb* dense = edges.known && !edges.dense.empty() ? edges.dense.data() : nullptr;
      int left = x;
      x = ShowRow<true>(out, under, tint, background, x, both, room_after(both), dense,
                        dense != nullptr ? &left : nullptr);
      LightEdges(out, under, tint, ink, left, both, y, *surface, background, light_key, near_key);
    }
    const int fused_end = x;
    if (under && over) {
      const int both = std::min({under_fast, over_fast, right});
      for (; x < both; ++x) {
        std::uint32_t u, v;
        std::memcpy(&u, under + 3 * x, 4);
        std::memcpy(&v, over + 3 * x, 4);
        u &= 0xFFFFFFu;
        v &= 0xFFFFFFu;
        out[x] = 0xFF000000u | (v != key ? v : u);
      }
    } else if (under && !over) {
      const int end = std::min(under_fast, right);
      x = ShowRow<false>(out, under, nullptr, 0, x, end, room_after(end));
    }
    for (; x < right; ++x) {
      std::uint32_t pixel = back;
      if (x < under_w) pixel = 0xFF000000u | Bgr(under + 3 * x);
      if (x < over_w) {
        const std::uint32_t v = Bgr(over + 3 * x);
        if (v != key) pixel = 0xFF000000u | v;
      }
      out[x] = pixel;
    }
    // The pixels the one pass left (the last of the last row).
    for (x = fused_end; x < light_right; ++x) {
      if (ink[x] != 0)
        LightOver(out[x], out[x] & 0xFFFFFFu, tint[x], background, *surface, x, y, light_key);
    }
  };
  // Rows of the picture under the layer not yet looked at: only a row the
  // box and the layer cross whole can come to be known (a smaller picture
  // leaves rows of the view bare).
  int unseen = 0;
  if (light != nullptr && std::min({right, surface_w, light->width}) == surface->Width()) {
    const int last = std::min({box.bottom(), surface_h - 1, light->height - 1});
    for (int y = box.top(); y <= last; ++y) {
      unseen += row_edges_[static_cast<std::size_t>(y)].known ? 0 : 1;
    }
  }
  const int parts = unseen >= 2 * kRowsForAWorker ? std::min(Cores(), unseen / kRowsForAWorker) : 1;
  near_key_.resize(static_cast<std::size_t>(parts));
  if (parts > 1) {
    // A row's see-through bits are kept once found, and the rows beside it
    // ask for them too: all are found first, so no two runs write one.
    for (int y = std::max(box.top() - 1, 0); y <= std::min(box.bottom() + 1, surface->Height() - 1);
         ++y) {
      RowKeyBits(*surface, y, background);
    }
    InRuns(box.top(), box.bottom() + 1, kRowsInARun, parts, [&](int worker, int begin, int end) {
      for (int y = begin; y < end; ++y) compose_row(y, near_key_[static_cast<std::size_t>(worker)]);
    });
  } else {
    for (int y = box.top(); y <= box.bottom(); ++y) compose_row(y, near_key_[0]);
  }
  if (overlay != nullptr) ComposeOverlayEdges(box, *overlay);
}

const std::vector<SurfaceView::Edge>& SurfaceView::OverlayEdges(const Raster& overlay) {
  if (edges_generation_ == overlay_.canvas.Generation() && edges_data_ == overlay.Data()) {
    return overlay_edges_;
  }
  edges_generation_ = overlay_.canvas.Generation();
  edges_data_ = overlay.Data();
  overlay_edges_.clear();
  const ColorWord key = overlay.Pixel(0, overlay.Height() - 1);
  ForEachEdge(overlay, key, [this](int x, int y, const InkShare& share) {
    if (share.alpha > 0) overlay_edges_.push_back({x, y, share.alpha, ShownColour(share.ink)});
  });
  return overlay_edges_;
}

void SurfaceView::ComposeOverlayEdges(const QRect& box, const Raster& overlay) {
  const std::vector<Edge>& edges = OverlayEdges(overlay);
  if (edges.empty()) return;
  const QRgb back = palette().color(QPalette::Window).rgb();
  const Raster* surface = surface_.canvas.HasRaster() ? &surface_.canvas.Picture() : nullptr;
  for (const Edge& e : edges) {
    PixelBox shown{e.x, e.y, e.x + 1, e.y + 1};
    if (!Plain()) shown = viewport_->OnScreen(shown);
    const QRect view =
        QRect(shown.left, shown.top, shown.right - shown.left, shown.bottom - shown.top) & box;
    if (view.isEmpty()) continue;
    const QRgb under = surface != nullptr && surface->Contains(e.x, e.y)
                           ? ShownColour(surface->Pixel(e.x, e.y))
                           : back;
    const QRgb mixed = Mix(under, e.ink, e.alpha);
    for (int y = view.top(); y <= view.bottom(); ++y) {
      auto* out = reinterpret_cast<QRgb*>(composed_.scanLine(y));
      for (int x = view.left(); x <= view.right(); ++x) out[x] = mixed;
    }
  }
}

// The zoomed view: each view pixel shows the surface pixel under its
// centre, with the overlay and the light table composed as unzoomed.
void SurfaceView::ComposeZoomed(const QRect& box) {
  const QRgb back = palette().color(QPalette::Window).rgb();
  const Raster* surface = surface_.canvas.HasRaster() ? &surface_.canvas.Picture() : nullptr;
  const Raster* overlay =
      overlay_.visible && overlay_.canvas.HasRaster() ? &overlay_.canvas.Picture() : nullptr;
  if (overlay && overlay->Empty()) overlay = nullptr;
  if (surface && surface->Empty()) surface = nullptr;
  const std::uint32_t key = overlay ? Bgr(overlay->Row(overlay->Height() - 1)) : 0;
  const animation::LightLayer* light =
      light_ != nullptr && overlay == nullptr && surface != nullptr ? light_ : nullptr;
  const std::uint32_t light_key = light ? Bgr(surface->Row(surface->Height() - 1)) : 0;
  if (light && light_key != light->background) light = nullptr;
  const ColorWord surface_key = light ? surface->Pixel(0, surface->Height() - 1) : 0;
  if (light) KnowShares(*surface, surface_key);
  std::vector<int> columns(static_cast<std::size_t>(box.width()));
  for (int i = 0; i < box.width(); ++i) columns[i] = viewport_->ShownColumn(box.left() + i);
  for (int y = box.top(); y <= box.bottom(); ++y) {
    auto* out = reinterpret_cast<QRgb*>(composed_.scanLine(y)) + box.left();
    const int sy = viewport_->ShownRow(y);
    const std::uint8_t* under =
        surface && sy >= 0 && sy < surface->Height() ? surface->Row(sy) : nullptr;
    const std::uint8_t* over =
        overlay && sy >= 0 && sy < overlay->Height() ? overlay->Row(sy) : nullptr;
    const bool lit = light && sy >= 0 && sy < light->height;
    for (int i = 0; i < box.width(); ++i) {
      const int sx = columns[i];
      std::uint32_t pixel = back;
      if (under && sx >= 0 && sx < surface->Width()) {
        const std::uint32_t u = Bgr(under + 3 * sx);
        pixel = 0xFF000000u | u;
        if (lit && sx < light->width) {
          const std::size_t at = static_cast<std::size_t>(sy) * light->width + sx;
          if (light->ink[at] != 0) {
            LightOver(pixel, u, light->colour[at], light_key, *surface, sx, sy, surface_key);
          }
        }
      }
      if (over && sx >= 0 && sx < overlay->Width()) {
        const std::uint32_t v = Bgr(over + 3 * sx);
        if (v != key) pixel = 0xFF000000u | v;
      }
      out[i] = pixel;
    }
  }
  if (overlay != nullptr) ComposeOverlayEdges(box, *overlay);
}

void SurfaceView::SetLight(const animation::LightLayer* layer) {
  if (layer != nullptr && layer->Empty()) layer = nullptr;
  light_ = layer;
  light_changed_ = true;
  ++layer_stamp_;
  update();
}

void SurfaceView::SetViewport(const Viewport* viewport) {
  viewport_ = viewport;
  update();
}

void SurfaceView::LightEdges(QRgb* out, const std::uint8_t* under, const std::uint32_t* tint,
                             const std::uint8_t* ink, int left, int right, int y,
                             const Raster& surface, std::uint32_t background, ColorWord key,
                             std::vector<std::uint64_t>& near_key) {
  const std::size_t row = static_cast<std::size_t>(y) * surface.Width();
  RowEdges& edges = row_edges_[static_cast<std::size_t>(y)];
  if (edges.known) {
    // Every pixel of the row looked at: its smoothed edges are in a list
    // of their own, read in order, so no mark is read at all (what they
    // show was worked out before the first pass).
    const int* place = edges.places.data();
    const QRgb* colour = edges.shown.data();
    const int count = static_cast<int>(edges.places.size());
    // The whole row, most often: no search.
    const int first = left == 0 ? 0 : edges.First(left);
    const int last = count == 0 || place[count - 1] < right ? count : edges.First(right);
    for (int i = first; i < last; ++i) out[place[i]] = colour[i];
    return;
  }
  std::uint8_t* known = share_known_.data() + row;
  // The marks that want a look (not looked at, or an edge) are the even ones.
  static_assert((kShareUnknown & 1) == 0 && (kShareEdge & 1) == 0 && (kShareSolid & 1) == 1 &&
                (kShareBack & 1) == 1);
  static_assert(kShareBack == 3 && kShareSolid == 1);  // as kEightMarks writes them
  // Which pixels have the see-through colour among their neighbours (only
  // they can be smoothed edges), found for the whole row at once when
  // first wanted: each pixel asking its eight neighbours costs far more
  // after a frame step, when every pixel is looked at.
  bool near_known = false;
  const std::uint64_t* own_key = nullptr;
  const auto near = [&](int x) {
    if (!near_known) {
      // Per pixel: the see-through colour in its column of this row and
      // the rows above and below it, then spread one pixel left and right.
      const int width = surface.Width();
      const std::size_t words = static_cast<std::size_t>(width) / 64 + 1;
      own_key = RowKeyBits(surface, y, background);
      near_key.assign(own_key, own_key + words);
      for (const int row_y : {y - 1, y + 1}) {
        if (row_y < 0 || row_y >= surface.Height()) continue;
        const std::uint64_t* bits = RowKeyBits(surface, row_y, background);
        for (std::size_t i = 0; i < words; ++i) near_key[i] |= bits[i];
      }
      std::uint64_t carry = 0;  // the last bit of the word before
      for (std::size_t i = 0; i < words; ++i) {
        const std::uint64_t word = near_key[i];
        const std::uint64_t next = i + 1 < words ? near_key[i + 1] & 1 : 0;
        near_key[i] = word | word << 1 | carry | word >> 1 | next << 63;
        carry = word >> 63;
      }
      near_known = true;
    }
    return (near_key[static_cast<std::size_t>(x) / 64] >> (x % 64) & 1) != 0;
  };
  const auto look = [&](int x) {
    const std::uint8_t mark = known[x];
    if (mark == kShareEdge) {
      if (ink[x] != 0) out[x] = 0xFF000000u | animation::ShareOver(Share(row + x), tint[x]);
      return;
    }
    const std::uint32_t u = Bgr(under + 3 * x);
    if (u == background) {
      known[x] = kShareBack;
    } else if (!near(x)) {
      known[x] = kShareSolid;  // all ink: nothing of the layer shows through
    } else if (ink[x] != 0) {
      EdgeOver(out[x], tint[x], surface, x, y, key, true);
    } else {
      SurfaceShare(surface, x, y, key, true);  // looked at once, so the next pass skips it
    }
  };
  const auto evens = [&](int x, std::uint64_t even, const auto& each) {
    for (; even != 0; even &= even - 1) each(x + std::countr_zero(even) / 8);
  };
  // Once no pixel of the row is left unknown, its edges make its list,
  // in order: made on the way when the row is looked at from its first
  // pixel (all of it after a frame step), else after.
  bool whole = true;
  const auto note = [&](int at) {
    if (known[at] == kShareUnknown) {
      whole = false;
    } else {
      edges.places.push_back(at);
      edges.shares.push_back(shares_[row + at]);
    }
  };
  const bool listing = left == 0;
  edges.places.clear();
  edges.shares.clear();
  edges.layer = 0;
  int x = left;
  for (; x + 8 <= right; x += 8) {
    std::uint64_t marks;
    std::memcpy(&marks, known + x, 8);
    if (marks == 0 && x % 8 == 0) {
      // Eight pixels not looked at (all of a row after a frame step): the
      // background and the pixels with no background beside them (all
      // ink) are told by bits of the whole row at once, and the others
      // with their shares eight at a time.
      near(x);
      const auto eight = [x](const std::uint64_t* bits) {
        return static_cast<unsigned>(bits[static_cast<std::size_t>(x) / 64] >> (x % 64)) & 0xFFu;
      };
      const unsigned back = eight(own_key);
      unsigned solid = ~back & ~eight(near_key.data()) & 0xFFu;
      unsigned rest = ~(back | solid) & 0xFFu;
      InkShare shares[8];
      if (rest != 0) {
        // Of those by the background, the ones on the way to none of
        // their neighbours are all ink as well; the others come with
        // their shares.
        const unsigned edges = EdgesOfEight(surface, x, y, key, shares);
        solid |= rest & ~edges;
        rest &= edges;
      }
      marks = kEightMarks.back[back] | kEightMarks.solid[solid];
      std::memcpy(known + x, &marks, 8);
      for (; rest != 0; rest &= rest - 1) {
        const int i = std::countr_zero(rest);
        const std::size_t at = row + static_cast<std::size_t>(x + i);
        if (!Know(at, shares[i])) continue;
        if (listing) note(x + i);
        if (ink[x + i] != 0)
          out[x + i] = 0xFF000000u | animation::ShareOver(shares[i], tint[x + i]);
      }
      continue;
    }
    evens(x, EvenOf(known + x), look);
    if (listing) evens(x, EvenOf(known + x), note);
  }
  // The pixels not listed on the way: those after the eights looked at,
  // or the whole row.
  const int listed = listing ? x : 0;
  for (; x < right; ++x) {
    if ((known[x] & 1) == 0) look(x);
  }
  const int width = surface.Width();
  for (x = listed; x + 8 <= width && whole; x += 8) evens(x, EvenOf(known + x), note);
  for (; x < width && whole; ++x) {
    if ((known[x] & 1) == 0) note(x);
  }
  edges.known = whole;
}

const std::uint64_t* SurfaceView::RowKeyBits(const Raster& surface, int y,
                                             std::uint32_t background) {
  const std::size_t words = KeyWords(surface);
  std::uint64_t* bits = key_bits_.data() + static_cast<std::size_t>(y) * words;
  if (key_bits_known_[static_cast<std::size_t>(y)] == 0) {
    std::fill_n(bits, words, 0);
    KeyBits(surface.Row(y), surface.Width(), background, bits);
    key_bits_known_[static_cast<std::size_t>(y)] = 1;
  }
  return bits;
}

void SurfaceView::ShowOver(RowEdges& edges, const std::uint8_t* under, const std::uint32_t* tint,
                           const std::uint8_t* ink, int layer_width, int width,
                           std::uint32_t background) const {
  if (edges.layer == layer_stamp_) return;
  edges.shown.clear();
  for (std::size_t i = 0; i < edges.places.size(); ++i) {
    const int x = edges.places[i];
    edges.shown.push_back(0xFF000000u |
                          (x < layer_width && ink[x] != 0
                               ? animation::ShareOver(Unpacked(edges.shares[i]), tint[x])
                               : Bgr(under + 3 * x)));
  }
  // Many edges (a sketch of smoothed lines) are laid on faster with the
  // row as the layer shows through the drawing, worked out here: the tint
  // where the drawing shows its background, each edge's colour, and 0
  // where the drawing covers the layer.
  edges.dense.clear();
  if (edges.places.size() * kDenseEdges >= static_cast<std::size_t>(width)) {
    edges.dense.assign(static_cast<std::size_t>(width), 0);
    QRgb* dense = edges.dense.data();
    for (int x = 0; x < std::min(width, layer_width); ++x) {
      const QRgb back = 0u - static_cast<QRgb>(Bgr(under + 3 * x) == background);
      dense[x] = (0xFF000000u | tint[x]) & back;
    }
    for (std::size_t i = 0; i < edges.places.size(); ++i) {
      edges.dense[static_cast<std::size_t>(edges.places[i])] = edges.shown[i];
    }
  }
  edges.layer = layer_stamp_;
}

// A smoothed edge of the drawing shows what lies under it by its share of
// background.
void SurfaceView::EdgeOver(QRgb& out, std::uint32_t tint, const Raster& surface, int x, int y,
                           ColorWord key, bool by_key) {
  const std::optional<InkShare> share = SurfaceShare(surface, x, y, key, by_key);
  if (share) out = 0xFF000000u | animation::ShareOver(*share, tint);
}

void SurfaceView::KnowShares(const Raster& surface, ColorWord key) {
  const auto pixels = static_cast<std::size_t>(surface.Width()) * surface.Height();
  if (shares_data_ != surface.Data() || shares_key_ != key || shares_.size() != pixels ||
      shares_generation_ != surface_.canvas.Generation()) {
    shares_.assign(pixels, 0);
    share_known_.assign(pixels, 0);
    row_edges_.assign(static_cast<std::size_t>(surface.Height()), {});
    key_bits_.assign(KeyWords(surface) * static_cast<std::size_t>(surface.Height()), 0);
    key_bits_known_.assign(static_cast<std::size_t>(surface.Height()), 0);
    shares_seen_.assign(surface.Data(), surface.Data() + surface.ByteSize());
    shares_data_ = surface.Data();
    shares_key_ = key;
    shares_generation_ = surface_.canvas.Generation();
  }
}

std::optional<InkShare> SurfaceView::SurfaceShare(const Raster& surface, int x, int y,
                                                  ColorWord key, bool by_key) {
  const std::size_t at = static_cast<std::size_t>(y) * surface.Width() + x;
  std::uint8_t& known = share_known_[at];
  if (known == kShareUnknown) {
    Know(at, by_key ? ShareAt(surface, x, y, key) : animation::EdgeShare(surface, x, y, key));
  }
  // A solid pixel (most of a line) is told by its one byte alone.
  if (known != kShareEdge) return std::nullopt;
  return Share(at);
}

void SurfaceView::ForgetShares(const std::optional<PixelBox>& changed) {
  if (share_known_.empty() || !surface_.canvas.HasRaster()) return;
  const Raster& surface = surface_.canvas.Picture();
  // Nothing drawn since the shares were last brought up to date.
  if (shares_generation_ == surface_.canvas.Generation() && shares_data_ == surface.Data()) return;
  if (shares_seen_.size() != surface.ByteSize()) {
    share_known_.clear();
    return;
  }
  if (changed && shares_data_ == surface.Data()) {
    Unsee(surface, *changed);
  } else {
    // Not told where (a click pen's stroke, a picture read in its place):
    // the rows that differ from the picture as last seen, from their first
    // changed pixel to their last. Far cheaper than looking at every
    // pixel's share again.
    const auto bytes = static_cast<std::size_t>(surface.Width()) * 3;
    for (int y = 0; y < surface.Height(); ++y) {
      const std::uint8_t* now = surface.Row(y);
      const std::uint8_t* seen =
          shares_seen_.data() +
          static_cast<std::size_t>(y) * static_cast<std::size_t>(surface.Stride());
      if (std::memcmp(now, seen, bytes) == 0) continue;
      const auto [first, last] = DifferingSpan(now, seen, bytes);
      Unsee(surface, {static_cast<int>(first / 3), y, static_cast<int>(last / 3) + 1, y + 1});
    }
    shares_data_ = surface.Data();
  }
  shares_generation_ = surface_.canvas.Generation();
}

void SurfaceView::Unsee(const Raster& surface, const PixelBox& box) {
  const PixelBox own = box.Clipped(surface.Width(), surface.Height());
  if (own.Empty()) return;
  // A pixel's share looks at its neighbours: one pixel round the box too.
  const PixelBox near = PixelBox{own.left - 1, own.top - 1, own.right + 1, own.bottom + 1}.Clipped(
      surface.Width(), surface.Height());
  for (int y = near.top; y < near.bottom; ++y) {
    row_edges_[static_cast<std::size_t>(y)].known = false;
    std::fill_n(share_known_.begin() + static_cast<std::ptrdiff_t>(y) * surface.Width() + near.left,
                near.right - near.left, 0);
  }
  // Only the box's own pixels are seen anew: a row beside it may hold
  // changes of its own that the search by rows has still to find.
  for (int y = own.top; y < own.bottom; ++y) {
    key_bits_known_[static_cast<std::size_t>(y)] = 0;
    std::memcpy(shares_seen_.data() + static_cast<std::size_t>(y) * surface.Stride() + 3 * own.left,
                surface.Row(y) + 3 * own.left, static_cast<std::size_t>(own.right - own.left) * 3);
  }
}

QImage SurfaceView::Composed() {
  // As a repaint does, what changed on the surface is forgotten first; found
  // from the pixels, as the surface's box of changes is the repaint's to
  // take (and another view may have taken it).
  ForgetShares(std::nullopt);
  Compose();
  return composed_;
}

void SurfaceView::Sync() {
  if (!Stale()) return;
  // What changed since the last compose: boxes of the surface's pixels
  // alone, or anything else (then the whole view is composed when painted).
  const std::optional<PixelBox> changed = surface_.canvas.TakeChangedBox();
  ForgetShares(changed);
  if (changed) {
    pending_ = pending_.United(*changed);
  } else {
    whole_pending_ = true;
  }
  Sources before = composed_from_;
  const Sources now = Now();
  before.surface_generation = now.surface_generation;
  if (whole_pending_ || now != before || light_changed_ || composed_.size() != size()) {
    whole_pending_ = true;
    update();
    return;
  }
  // Only the surface's pixels changed, within a box: that box alone is
  // composed and painted again (a freehand stroke's pointer event).
  const PixelBox shown = Plain() ? pending_ : viewport_->OnScreen(pending_);
  const QRect box =
      QRect(shown.left, shown.top, shown.right - shown.left, shown.bottom - shown.top) & rect();
  pending_ = {};
  composed_from_ = now;
  if (!box.isEmpty()) {
    ComposeBox(box);
    update(box);
  }
}

void SurfaceView::paintEvent(QPaintEvent* event) {
  // Compose again only when something shown has changed.
  if (Stale() || whole_pending_ || composed_.size() != size()) {
    ForgetShares(surface_.canvas.TakeChangedBox());
    pending_ = {};
    whole_pending_ = false;
    composed_from_ = Now();
    light_changed_ = false;
    Compose();
  }
  QPainter painter(this);
  painter.drawImage(event->rect(), composed_, event->rect());
}

void SurfaceView::mouseMoveEvent(QMouseEvent* event) {
  if (on_pointer) on_pointer({Pointer::kMove, event->position(), Qt::NoButton, event->modifiers()});
}

void SurfaceView::mousePressEvent(QMouseEvent* event) {
  if (on_pointer) {
    on_pointer({Pointer::kPress, event->position(), event->button(), event->modifiers()});
  }
}

void SurfaceView::mouseReleaseEvent(QMouseEvent* event) {
  if (on_pointer) {
    on_pointer({Pointer::kRelease, event->position(), event->button(), event->modifiers()});
  }
}

void SurfaceView::tabletEvent(QTabletEvent* event) {
  Pointer pointer{Pointer::kMove,
                  event->position(),
                  event->button(),
                  event->modifiers(),
                  event->pressure(),
                  true,
                  event->pointerType() == QPointingDevice::PointerType::Eraser};
  switch (event->type()) {
    case QEvent::TabletPress:
      pointer.kind = Pointer::kPress;
      break;
    case QEvent::TabletRelease:
      pointer.kind = Pointer::kRelease;
      break;
    case QEvent::TabletMove:
      pointer.button = Qt::NoButton;
      break;
    default:
      event->ignore();
      return;
  }
  // Taken here, the pen's events come with their pressure and no mouse
  // events are made of them.
  event->accept();
  if (on_pointer) on_pointer(pointer);
}

void SurfaceView::wheelEvent(QWheelEvent* event) {
  if (on_wheel && on_wheel(event->position(), event->angleDelta().y(), event->modifiers())) {
    event->accept();
  } else {
    event->ignore();
  }
}

void SurfaceView::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (on_leave) on_leave();
}

// ---- PictureView ----

PictureView::PictureView(Image& image, QWidget* parent) : QWidget(parent), image_(image) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PictureView::Sync() {
  if (image_.canvas.Generation() != generation_) update();
}

void PictureView::SetScale(double scale) {
  if (scale == scale_) return;
  scale_ = scale;
  update();
}

void PictureView::paintEvent(QPaintEvent*) {
  generation_ = image_.canvas.Generation();
  if (!image_.canvas.HasRaster()) return;  // transparent until first drawn
  QPainter painter(this);
  const Raster& picture = image_.canvas.Picture();
  if (scale_ == 1 || picture.Empty()) {
    painter.drawImage(0, 0, RasterImage(picture));
    return;
  }
  const ColorWord corner = picture.Pixel(0, 0);
  painter.fillRect(QRect(0, 0, picture.Width(), picture.Height()),
                   QColor(RedOf(corner), GreenOf(corner), BlueOf(corner)));
  painter.setClipRect(QRect(0, 0, picture.Width(), picture.Height()));
  const QPointF centre(picture.Width() / 2.0, picture.Height() / 2.0);
  painter.translate(centre);
  painter.scale(scale_, scale_);
  painter.translate(-centre);
  painter.drawImage(0, 0, RasterImage(picture));
}

// ---- HoldButton ----

void HoldButton::mousePressEvent(QMouseEvent* event) {
  setDown(true);
  if (on_down) on_down();
  event->accept();
}

void HoldButton::mouseReleaseEvent(QMouseEvent* event) {
  setDown(false);
  if (on_up) on_up();
  event->accept();
}

// ---- Spinner ----

void SpinLineEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
    if (on_step) on_step(event->key() == Qt::Key_Up ? 1 : -1);
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    QApplication::beep();
    return;
  }
  const QString text = event->text();
  if (!text.isEmpty() && text.at(0).isPrint()) {
    const char32_t key = text.at(0).unicode();
    const QChar decimal = locale().decimalPoint().at(0);
    if (!SpinEdit::AcceptsKey(key) && text.at(0) != decimal) {
      QApplication::beep();
      return;
    }
  }
  QLineEdit::keyPressEvent(event);
}

void SpinLineEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Opening a menu is not leaving the spinner: a typed value stays as typed
  // (and a menu entry such as "e&Xit" sees it so), as it does for the close
  // box.
  if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::MenuBarFocusReason) {
    return;
  }
  if (on_focus_lost) on_focus_lost();
}

SpinView::SpinView(SpinEdit& model, QWidget* parent,
                   const std::function<void(std::function<void()>)>& act)
    : QWidget(parent), model_(model) {
  const Geometry& g = model.geometry;
  setGeometry(g.left, g.top, g.width, g.height);
  const int button_w = 15;
  field_ = new SpinLineEdit(this);
  field_->setGeometry(0, 0, g.width - button_w, g.height);
  if (model.MaxLength() > 0) field_->setMaxLength(model.MaxLength());
  up_ = new QToolButton(this);
  down_ = new QToolButton(this);
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  up_->setGeometry(g.width - button_w, 0, button_w, g.height / 2);
  down_->setGeometry(g.width - button_w, g.height / 2, button_w, g.height - g.height / 2);
  for (QToolButton* b : {up_, down_}) {
    b->setAutoRepeat(true);
    b->setAutoRepeatDelay(400);
    b->setAutoRepeatInterval(100);
    b->setFocusPolicy(Qt::NoFocus);
  }
  QObject::connect(up_, &QToolButton::clicked, this,
                   [this, act] { act([this] { model_.StepUp(); }); });
  QObject::connect(down_, &QToolButton::clicked, this,
                   [this, act] { act([this] { model_.StepDown(); }); });
  QObject::connect(field_, &QLineEdit::textEdited, this, [this, act](const QString& text) {
    act([this, text] { model_.SetText(text.toStdString()); });
  });
  field_->on_step = [this, act](int direction) {
    act([this, direction] { direction > 0 ? model_.StepUp() : model_.StepDown(); });
  };
  field_->on_focus_lost = [this, act] { act([this] { model_.FocusLost(); }); };
  Refresh();
}

void SpinView::Refresh() {
  const QString text = QString::fromStdString(model_.Text());
  if (field_->text() != text) {
    const int cursor = field_->cursorPosition();
    field_->setText(text);
    field_->setCursorPosition(std::min(cursor, static_cast<int>(text.size())));
  }
}

// ---- Option group ----

RadioGroupView::RadioGroupView(RadioGroup& model, QWidget* parent,
                               const std::function<void(std::function<void()>)>& act)
    : QGroupBox(parent), model_(model) {
  const Geometry& g = model.geometry;
  setGeometry(g.left, g.top, g.width, g.height);
  group_.setExclusive(false);
  const int count = static_cast<int>(model.items.size());
  const int columns = std::max(1, model.columns);
  const int rows = (count + columns - 1) / columns;
  const int top = 14;
  const int column_w = (g.width - 8) / columns;
  const int row_h = rows > 0 ? std::max(14, (g.height - top - 4) / rows) : 14;
  for (int i = 0; i < count; ++i) {
    // Filled top to bottom, column by column.
    const int column = i / rows;
    const int row = i % rows;
    auto* button = new QRadioButton(this);
    button->setAutoExclusive(false);
    button->setGeometry(6 + column * column_w, top + row * row_h, column_w - 2, row_h);
    group_.addButton(button, i);
    buttons_.push_back(button);
    QObject::connect(button, &QRadioButton::clicked, this,
                     [this, i, act] { act([this, i] { model_.SetItemIndex(i); }); });
  }
  Refresh();
}

void RadioGroupView::Refresh() {
  const QString title = QString::fromStdString(model_.caption);
  if (this->title() != title) setTitle(title);
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    QAbstractButton* button = buttons_[i];
    const QString text =
        i < model_.items.size() ? QString::fromStdString(model_.items[i]) : QString();
    if (button->text() != text) button->setText(text);
    const bool checked = static_cast<int>(i) == model_.ItemIndex();
    if (button->isChecked() != checked) button->setChecked(checked);
  }
}

}  // namespace kestrin::gui

// SPDX-License-Identifier: GPL-3.0-or-later
// Qt widgets that show one control model each and forward the user's input
// to it. They hold no behaviour of their own: after every input the main
// window refreshes all widgets from the models.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "input/viewport.h"
#include "platform/controls.h"
#include "platform/ink_share.h"
#include "playback/light_table.h"

class QToolButton;

namespace kestrin::gui {

// Wraps a raster's bytes as a QImage without copying.
QImage RasterImage(const Raster& raster);

// The drawing surface with the overlay composed over it: an overlay pixel
// of the see-through colour (its bottom-left pixel) shows the surface, any
// other pixel covers it. Shown zoomed and panned as a viewport says (every
// pixel as it is without one, or at 100 % at the corner). Pointer input
// goes to the callbacks.
class SurfaceView : public QWidget {
  Q_OBJECT
 public:
  SurfaceView(Image& surface, Image& overlay, QWidget* parent);

  // A press, move or release of the mouse or a tablet's pen, at a position
  // in the view.
  struct Pointer {
    enum Kind { kPress, kMove, kRelease } kind = kMove;
    QPointF position;
    Qt::MouseButton button = Qt::NoButton;
    Qt::KeyboardModifiers modifiers;
    double pressure = 1;
    bool tablet = false;
    bool eraser_end = false;  // the tablet pen turned round
  };
  std::function<void(const Pointer& pointer)> on_pointer;
  // The wheel, in eighths of a degree; returns whether it was taken.
  std::function<bool(QPointF position, int units, Qt::KeyboardModifiers modifiers)> on_wheel;
  std::function<void()> on_leave;

  // The picture as the window shows it now (surface and visible overlay).
  QImage Composed();
  // Shows the light table's layer where the surface shows its background
  // (its bottom-left pixel), under a visible overlay never; none: nothing.
  // The layer must stay as it is until it is set again.
  void SetLight(const animation::LightLayer* layer);
  const animation::LightLayer* Light() const { return light_; }
  // How the surface is shown; it must outlive the view. None: unzoomed.
  void SetViewport(const Viewport* viewport);
  // Schedules a repaint when what the view shows has changed: of the box
  // that changed alone when only the surface's pixels changed within one.
  void Sync();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void tabletEvent(QTabletEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  // What a composed picture was made from.
  struct Sources {
    std::uint64_t surface_generation = ~0ull;
    std::uint64_t overlay_generation = ~0ull;
    const void* surface_data = nullptr;
    const void* overlay_data = nullptr;
    bool overlay_shown = false;
    QSize size;
    double zoom = 1, left = 0, top = 0;
    bool operator==(const Sources&) const = default;
  };
  Sources Now() const;
  bool Plain() const { return viewport_ == nullptr || viewport_->Plain(); }
  void Compose();
  // Composes the view's pixels within `box` (view coordinates).
  void ComposeBox(const QRect& box);
  void ComposePlain(const QRect& box);
  void ComposeZoomed(const QRect& box);
  // A pixel of the drawing (`shown`, 0xRRGGBB) over the light table's
  // tint at its place, where the layer has ink: the tint where the drawing
  // shows its background, nothing to do where it is all ink (one byte says
  // so once the pixel was looked at: the tint is not even read), and a
  // smoothed edge by its share. Inline, as it runs for every such pixel.
  void LightOver(QRgb& out, std::uint32_t shown, const std::uint32_t& tint,
                 std::uint32_t background, const Raster& surface, int x, int y, ColorWord key) {
    if (shown == background) {
      out = 0xFF000000u | tint;
      return;
    }
    const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(surface.Width()) +
                           static_cast<std::size_t>(x);
    if (share_known_[at] == kShareSolid) return;
    EdgeOver(out, tint, surface, x, y, key);
  }
  // The second pass over a row of ComposePlain's over the layer, in
  // [left, right): the pixels the drawing may let the layer show through
  // (see share_known_): its smoothed edges from the row's list when every
  // pixel of it has been looked at, else those whose marks say so.
  void LightEdges(QRgb* out, const std::uint8_t* under, const std::uint32_t* tint,
                  const std::uint8_t* ink, int left, int right, int y, const Raster& surface,
                  std::uint32_t background, ColorWord key, std::vector<std::uint64_t>& near_key);
  // A pixel of the drawing not yet known to be all ink over the tint;
  // `by_key`: the see-through colour is known to be among its neighbours.
  void EdgeOver(QRgb& out, std::uint32_t tint, const Raster& surface, int x, int y, ColorWord key,
                bool by_key = false);
  // The overlay's smoothed edges over its see-through colour, found again
  // when the overlay changes, and laid over what the view shows under them
  // by their share, so no ring of the overlay's background shows.
  struct Edge {
    int x, y;
    int alpha;
    QRgb ink;
  };
  const std::vector<Edge>& OverlayEdges(const Raster& overlay);
  void ComposeOverlayEdges(const QRect& box, const Raster& overlay);
  bool Stale() const { return Now() != composed_from_ || light_changed_; }
  // The surface's edge shares (animation::EdgeShare) under the layer, each
  // found when first wanted and kept until its pixels change: a repaint
  // over the layer then only picks. KnowShares fits the cache to the
  // surface as it is, once a compose; SurfaceShare reads a pixel's share.
  void KnowShares(const Raster& surface, ColorWord key);
  // None where the pixel is all ink (nothing shows through it).
  std::optional<InkShare> SurfaceShare(const Raster& surface, int x, int y, ColorWord key,
                                       bool by_key = false);
  // What the surface's changes since the last look leave of them.
  void ForgetShares(const std::optional<PixelBox>& changed);
  // Forgets the shares in and around `box` and sees its pixels as they are.
  void Unsee(const Raster& surface, const PixelBox& box);
  // The surface's bytes as they were when the shares were looked at, to
  // find what a change that came without its box changed.
  std::vector<std::uint8_t> shares_seen_;
  // Four bytes a pixel: the share's alpha in the top byte over its ink.
  std::vector<std::uint32_t> shares_;
  static InkShare Unpacked(std::uint32_t share) {
    return {static_cast<int>(share >> 24), share & 0xFFFFFFu};
  }
  InkShare Share(std::size_t at) const { return Unpacked(shares_[at]); }
  // Keeps the share of the pixel `at` and marks it; whether it is an edge.
  bool Know(std::size_t at, const InkShare& share) {
    shares_[at] = static_cast<std::uint32_t>(share.alpha) << 24 | (share.ink & 0xFFFFFFu);
    share_known_[at] = share.alpha == 255 ? kShareSolid : kShareEdge;
    return share.alpha != 255;
  }
  // Per row: whether every pixel of it has been looked at since it last
  // changed, and then its smoothed edges in order, each with its share and
  // the colour it shows over the layer of the stamp `layer` (0: none;
  // layer_stamp_ counts the layers set).
  struct RowEdges {
    bool known = false;
    std::vector<int> places;
    std::vector<std::uint32_t> shares;
    std::vector<QRgb> shown;
    // With many edges, the row as the layer shows through the drawing: the
    // tint, an edge's colour, or 0 where the drawing covers the layer.
    std::vector<QRgb> dense;
    std::uint64_t layer = 0;
    // The first edge at or after x.
    int First(int x) const {
      return static_cast<int>(std::lower_bound(places.begin(), places.end(), x) - places.begin());
    }
  };
  std::vector<RowEdges> row_edges_;
  // One bit a pixel of the row being looked at: whether the see-through
  // colour is among its neighbours; one row for each run of rows composed
  // side by side.
  std::vector<std::vector<std::uint64_t>> near_key_;
  // Rows not yet looked at (all, after a frame step) are composed side by
  // side, by a worker for each kRowsForAWorker of them, in runs of
  // kRowsInARun each worker takes in turn (a sketch is denser in places).
  static constexpr int kRowsForAWorker = 64;
  static constexpr int kRowsInARun = 16;
  // One bit a pixel of every row, whether it is the see-through colour
  // (KeyWords words a row), found when first wanted, as three rows ask for
  // it, and forgotten when the row's pixels change.
  std::vector<std::uint64_t> key_bits_;
  std::vector<std::uint8_t> key_bits_known_;
  static std::size_t KeyWords(const Raster& surface) {
    return static_cast<std::size_t>(surface.Width()) / 64 + 1;
  }
  const std::uint64_t* RowKeyBits(const Raster& surface, int y, std::uint32_t background);
  std::uint64_t layer_stamp_ = 1;
  // Works out what a known row's edges show over the layer, unless done for
  // this layer already: a repaint over the same layer (after a stroke) only
  // writes them.
  void ShowOver(RowEdges& edges, const std::uint8_t* under, const std::uint32_t* tint,
                const std::uint8_t* ink, int layer_width, int width,
                std::uint32_t background) const;
  // A row with one edge in this many pixels or more keeps them as a row.
  static constexpr std::size_t kDenseEdges = 16;
  // Per pixel: not yet looked at, all ink, a smoothed edge whose share is
  // in shares_, or the drawing's background (the layer shows whole).
  enum : std::uint8_t { kShareUnknown = 0, kShareSolid = 1, kShareEdge = 2, kShareBack = 3 };
  std::vector<std::uint8_t> share_known_;
  const void* shares_data_ = nullptr;
  ColorWord shares_key_ = 0;
  std::uint64_t shares_generation_ = ~0ull;

  Image& surface_;
  Image& overlay_;
  const Viewport* viewport_ = nullptr;
  QImage composed_;
  Sources composed_from_;
  std::vector<Edge> overlay_edges_;  // by row
  std::uint64_t edges_generation_ = ~0ull;
  const void* edges_data_ = nullptr;
  // Changes not composed yet: boxes of the surface, or the whole view.
  PixelBox pending_;
  bool whole_pending_ = false;
  const animation::LightLayer* light_ = nullptr;
  bool light_changed_ = false;
};

// Shows an image control's raster unscaled, or scaled about its centre;
// nothing while it has none.
class PictureView : public QWidget {
  Q_OBJECT
 public:
  PictureView(Image& image, QWidget* parent);
  void Sync();
  // Scales the picture about its centre (the eraser preview follows the
  // surface's zoom); the corner pixel's colour fills what it leaves bare.
  void SetScale(double scale);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Image& image_;
  std::uint64_t generation_ = ~0ull;
  double scale_ = 1;
};

// A push button that reports presses and releases of any mouse button.
class HoldButton : public QPushButton {
  Q_OBJECT
 public:
  using QPushButton::QPushButton;
  std::function<void()> on_down;
  std::function<void()> on_up;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// The text field of a spinner: takes digits, "+", "-" and the decimal
// separator, steps on the Up and Down keys, and re-clamps on focus loss.
class SpinLineEdit : public QLineEdit {
  Q_OBJECT
 public:
  using QLineEdit::QLineEdit;
  std::function<void(int direction)> on_step;
  std::function<void()> on_focus_lost;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

class SpinView : public QWidget {
  Q_OBJECT
 public:
  SpinView(SpinEdit& model, QWidget* parent, const std::function<void(std::function<void()>)>& act);
  void Refresh();
  SpinLineEdit* Field() const { return field_; }
  QToolButton* UpButton() const { return up_; }
  QToolButton* DownButton() const { return down_; }

 private:
  SpinEdit& model_;
  SpinLineEdit* field_;
  QToolButton* up_;
  QToolButton* down_;
};

class RadioGroupView : public QGroupBox {
  Q_OBJECT
 public:
  RadioGroupView(RadioGroup& model, QWidget* parent,
                 const std::function<void(std::function<void()>)>& act);
  void Refresh();
  QAbstractButton* Option(int index) const { return buttons_.at(static_cast<std::size_t>(index)); }

 private:
  RadioGroup& model_;
  QButtonGroup group_;
  std::vector<QAbstractButton*> buttons_;
};

}  // namespace kestrin::gui

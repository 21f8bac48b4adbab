// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/widgets.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QToolButton>
#include <algorithm>
#include <cstring>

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

void SurfaceView::Compose() {
  const int w = width();
  const int h = height();
  // Composed straight in the backing store's own format, so painting it is a
  // plain copy and not a conversion of every pixel.
  if (composed_.size() != QSize(w, h)) composed_ = QImage(w, h, QImage::Format_RGB32);
  const QRgb back = palette().color(QPalette::Window).rgb();
  const Raster* surface = surface_.canvas.HasRaster() ? &surface_.canvas.Picture() : nullptr;
  const Raster* overlay =
      overlay_.visible && overlay_.canvas.HasRaster() ? &overlay_.canvas.Picture() : nullptr;
  if (overlay && overlay->Empty()) overlay = nullptr;
  const int surface_w = surface ? std::min(w, surface->Width()) : 0;
  const int surface_h = surface ? std::min(h, surface->Height()) : 0;
  const int overlay_w = overlay ? std::min(w, overlay->Width()) : 0;
  const int overlay_h = overlay ? std::min(h, overlay->Height()) : 0;
  auto bgr = [](const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16;
  };
  // BGR bytes read as one little-endian word hold 0x00RRGGBB in the low 24 bits.
  const std::uint32_t key = overlay ? bgr(overlay->Row(overlay->Height() - 1)) : 0;
  for (int y = 0; y < h; ++y) {
    auto* out = reinterpret_cast<QRgb*>(composed_.scanLine(y));
    const std::uint8_t* under = y < surface_h ? surface->Row(y) : nullptr;
    const std::uint8_t* over = y < overlay_h ? overlay->Row(y) : nullptr;
    const int under_w = under ? surface_w : 0;
    const int over_w = over ? overlay_w : 0;
    // Four-byte loads need one byte past the pixel: the last pixel of a
    // picture's last row is read byte by byte.
    const int under_fast = under_w - (under && y == surface->Height() - 1 ? 1 : 0);
    const int over_fast = over_w - (over && y == overlay->Height() - 1 ? 1 : 0);
    // Where both pictures lie under the whole span, one tight loop.
    int x = 0;
    if (under && over) {
      const int both = std::min(under_fast, over_fast);
      for (; x < both; ++x) {
        std::uint32_t u, v;
        std::memcpy(&u, under + 3 * x, 4);
        std::memcpy(&v, over + 3 * x, 4);
        u &= 0xFFFFFFu;
        v &= 0xFFFFFFu;
        out[x] = 0xFF000000u | (v != key ? v : u);
      }
    }
    for (; x < w; ++x) {
      std::uint32_t pixel = back;
      if (x < under_w) pixel = 0xFF000000u | bgr(under + 3 * x);
      if (x < over_w) {
        const std::uint32_t v = bgr(over + 3 * x);
        if (v != key) pixel = 0xFF000000u | v;
      }
      out[x] = pixel;
    }
  }
  if (light_ != nullptr && overlay == nullptr && surface != nullptr && !surface->Empty()) {
    ComposeLight();
  }
}

void SurfaceView::SetLight(const animation::LightLayer* layer) {
  if (layer != nullptr && layer->Empty()) layer = nullptr;
  light_ = layer;
  light_changed_ = true;
  update();
}

// The light table under the drawing: where the surface shows its
// background, the layer's pixel.
void SurfaceView::ComposeLight() {
  const Raster& surface = surface_.canvas.Picture();
  const int rows = std::min({height(), surface.Height(), light_->height});
  const int columns = std::min({width(), surface.Width(), light_->width});
  const std::uint8_t* corner = surface.Row(surface.Height() - 1);
  const std::uint32_t key = static_cast<std::uint32_t>(corner[0]) |
                            static_cast<std::uint32_t>(corner[1]) << 8 |
                            static_cast<std::uint32_t>(corner[2]) << 16;
  if (key != light_->background) return;
  for (int y = 0; y < rows; ++y) {
    auto* out = reinterpret_cast<QRgb*>(composed_.scanLine(y));
    const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(light_->width);
    const std::uint8_t* ink = light_->ink.data() + at;
    const std::uint32_t* colour = light_->colour.data() + at;
    for (int x = 0; x < columns; ++x) {
      if (ink[x] != 0 && (out[x] & 0xFFFFFFu) == key) out[x] = 0xFF000000u | colour[x];
    }
  }
}

QImage SurfaceView::Composed() {
  Compose();
  return composed_;
}

bool SurfaceView::Stale() const {
  const void* surface_data =
      surface_.canvas.HasRaster() ? surface_.canvas.Picture().Data() : nullptr;
  const void* overlay_data =
      overlay_.canvas.HasRaster() ? overlay_.canvas.Picture().Data() : nullptr;
  return surface_.canvas.Generation() != surface_generation_ ||
         overlay_.canvas.Generation() != overlay_generation_ || surface_data != surface_data_ ||
         overlay_data != overlay_data_ || overlay_.visible != overlay_shown_ ||
         composed_.size() != size();
}

void SurfaceView::Sync() {
  if (Stale()) update();
}

void SurfaceView::paintEvent(QPaintEvent*) {
  // Compose again only when something shown has changed.
  if (Stale()) {
    Compose();
    surface_generation_ = surface_.canvas.Generation();
    overlay_generation_ = overlay_.canvas.Generation();
    surface_data_ = surface_.canvas.HasRaster() ? surface_.canvas.Picture().Data() : nullptr;
    overlay_data_ = overlay_.canvas.HasRaster() ? overlay_.canvas.Picture().Data() : nullptr;
    overlay_shown_ = overlay_.visible;
    light_changed_ = false;
  }
  QPainter painter(this);
  painter.drawImage(0, 0, composed_);
}

void SurfaceView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (on_move) on_move(p.x(), p.y());
}

void SurfaceView::mousePressEvent(QMouseEvent* event) {
  if (on_press) on_press(event->button());
}

// ---- PictureView ----

PictureView::PictureView(Image& image, QWidget* parent) : QWidget(parent), image_(image) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PictureView::Sync() {
  if (image_.canvas.Generation() != generation_) update();
}

void PictureView::paintEvent(QPaintEvent*) {
  generation_ = image_.canvas.Generation();
  if (!image_.canvas.HasRaster()) return;  // transparent until first drawn
  QPainter painter(this);
  painter.drawImage(0, 0, RasterImage(image_.canvas.Picture()));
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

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
#include <functional>
#include <vector>

#include "platform/controls.h"
#include "playback/light_table.h"

class QToolButton;

namespace kestrin::gui {

// Wraps a raster's bytes as a QImage without copying.
QImage RasterImage(const Raster& raster);

// The drawing surface with the overlay composed over it: an overlay pixel
// of the see-through colour (its bottom-left pixel) shows the surface, any
// other pixel covers it. Pointer input goes to the callbacks.
class SurfaceView : public QWidget {
  Q_OBJECT
 public:
  SurfaceView(Image& surface, Image& overlay, QWidget* parent);

  std::function<void(int x, int y)> on_move;
  std::function<void(Qt::MouseButton button)> on_press;

  // The picture as the window shows it now (surface and visible overlay).
  QImage Composed();
  // Shows the light table's layer where the surface shows its background
  // (its bottom-left pixel), under a visible overlay never; none: nothing.
  // The layer must stay as it is until it is set again.
  void SetLight(const animation::LightLayer* layer);
  // Schedules a repaint when what the view shows has changed.
  void Sync();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void Compose();
  void ComposeLight();
  bool Stale() const;

  Image& surface_;
  Image& overlay_;
  QImage composed_;
  std::uint64_t surface_generation_ = ~0ull;
  std::uint64_t overlay_generation_ = ~0ull;
  const void* surface_data_ = nullptr;
  const void* overlay_data_ = nullptr;
  bool overlay_shown_ = false;
  const animation::LightLayer* light_ = nullptr;
  bool light_changed_ = false;
};

// Shows an image control's raster unscaled; nothing while it has none.
class PictureView : public QWidget {
  Q_OBJECT
 public:
  PictureView(Image& image, QWidget* parent);
  void Sync();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Image& image_;
  std::uint64_t generation_ = ~0ull;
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

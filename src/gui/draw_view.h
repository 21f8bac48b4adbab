// SPDX-License-Identifier: GPL-3.0-or-later
// The Draw menu in the window: its entries and keys, the drawing settings
// window, the platform's colour dialog and the recent colours, the zoom
// keys, Space held for panning; the pointer, the tablet and the wheel over
// the surface go through it to the model (app/draw_tools.h). Its texts go
// through tr() and follow the drawing window's language; the choices are
// kept in the user's own settings, never in Kestrin.ini.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "app/draw_tools.h"
#include "gui/widgets.h"

class QAction;
class QActionGroup;
class QColorDialog;
class QDialog;
class QLabel;
class QMenu;
class QMenuBar;
class QSpinBox;
class QToolButton;

namespace kestrin::gui {

class DrawView : public QObject {
  Q_OBJECT
 public:
  // How a pointer event is run: through the form's dispatch, then the
  // window refreshed (all of it, or only the surface while a stroke or a
  // pan follows the pointer).
  using Runner = std::function<void(const std::function<void()>& handler, bool whole)>;

  // Adds the Draw menu to `bar` before `before` (null: at the end). The
  // form, the views and the window must outlive it.
  DrawView(TForm1& form, SurfaceView* surface, PictureView* preview, QMenuBar* bar, QAction* before,
           QWidget* window, Runner run);
  ~DrawView() override;

  DrawTools& Tools() { return *tools_; }
  QMenu* Menu() const { return menu_; }
  // The settings window and the colour dialog, made when first opened.
  QDialog* SettingsWindow() const { return settings_; }
  QColorDialog* ColourDialog() const { return colour_dialog_; }
  void OpenSettings();
  void OpenColourDialog();

  // The surface's input, from its callbacks.
  void Pointer(const SurfaceView::Pointer& pointer);
  bool Wheel(QPointF position, int units, Qt::KeyboardModifiers modifiers);
  void Leave();
  // Space held over the surface: a drag pans. Returns whether it was taken.
  bool SpaceDown();
  bool SpaceUp();
  // Ends a stroke under way before other input acts.
  void Settle();
  // Brings the menu, the view's zoom and the cursor in line (after every
  // input), and the texts with the window's language.
  void Refresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenu(QMenuBar* bar, QAction* before);
  void Retranslate();
  void FillRecentColours();
  void Load();
  void Save() const;
  void ChoicesFromSettings();

  TForm1& form_;
  SurfaceView* surface_;
  PictureView* preview_;
  QWidget* window_;
  Runner run_;
  std::unique_ptr<DrawTools> tools_;
  QMenu* menu_ = nullptr;
  QAction* freehand_ = nullptr;
  QAction* bucket_ = nullptr;
  QAction* eyedropper_ = nullptr;
  QAction* colour_ = nullptr;
  QMenu* recent_ = nullptr;
  QAction* smooth_ = nullptr;
  QMenu* stabiliser_menu_ = nullptr;
  QActionGroup* stabiliser_ = nullptr;
  QAction* stabiliser_levels_[3] = {};
  QAction* settings_action_ = nullptr;
  QAction* zoom_in_ = nullptr;
  QAction* zoom_out_ = nullptr;
  QAction* fit_ = nullptr;
  QAction* actual_size_ = nullptr;
  QDialog* settings_ = nullptr;
  QLabel* settings_labels_[6] = {};
  QSpinBox* width_ = nullptr;
  QSpinBox* least_width_ = nullptr;
  QSpinBox* softness_ = nullptr;
  QSpinBox* tolerance_ = nullptr;
  QSpinBox* gap_ = nullptr;
  QToolButton* colour_button_ = nullptr;
  QColorDialog* colour_dialog_ = nullptr;
  int language_ = -1;
  bool space_taken_ = false;
};

}  // namespace kestrin::gui

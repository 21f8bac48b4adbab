// SPDX-License-Identifier: GPL-3.0-or-later
// The light table in the window: its two entries of the Animation menu
// (on and off with Ctrl+L; a settings window for how many drawings before
// and after, and their opacity), the layer shown on the surface, and its
// settings kept for the user (not in Kestrin.ini, nor in the frames). It
// shows the drawings around "File No." and hides while "Pre" or "Next" is
// held and on the Inbetweening page, where the overlay is the user's.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

#include "app/form.h"
#include "playback/light_table.h"

class QAction;
class QDialog;
class QFileSystemWatcher;
class QMenu;
class QSpinBox;
class QLabel;

namespace kestrin::gui {

class SurfaceView;

class LightTableView : public QObject {
  Q_OBJECT
 public:
  // Adds the entries to `menu`; the form and the surface view must outlive it.
  LightTableView(TForm1& form, SurfaceView* surface, QMenu* menu, QWidget* window);

  // Brings the layer shown in line with the form (after every input).
  void Refresh();
  // Switches the table on or off (the menu entry does the same).
  void SetOn(bool on);
  const animation::LightTableSettings& Settings() const { return settings_; }
  void SetSettings(const animation::LightTableSettings& settings);
  QAction* Toggle() const { return toggle_; }
  // The settings window, made when first opened (null before).
  QDialog* SettingsWindow() const { return dialog_; }

 private:
  void OpenSettings();
  void Load();
  void Save() const;

  TForm1& form_;
  SurfaceView* surface_;
  QWidget* window_;
  animation::LightTable table_;
  animation::LightTableSettings settings_;
  QAction* toggle_ = nullptr;
  QAction* open_settings_ = nullptr;
  QFileSystemWatcher* watcher_ = nullptr;
  QDialog* dialog_ = nullptr;
  QLabel* labels_[3] = {};
  QSpinBox* before_ = nullptr;
  QSpinBox* after_ = nullptr;
  QSpinBox* opacity_ = nullptr;
  // Whether a layer shows, and which laying of the table's.
  bool shown_ = false;
  std::uint64_t shown_generation_ = 0;
};

}  // namespace kestrin::gui

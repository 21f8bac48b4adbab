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

class PlanesView;
class SurfaceView;

class LightTableView : public QObject {
  Q_OBJECT
 public:
  // Adds the entries to `menu`; the form and the surface view must outlive it.
  LightTableView(TForm1& form, SurfaceView* surface, QMenu* menu, QWidget* window);

  // Brings the layer shown in line with the form (after every input): the
  // planes under the drawing, the table's tints over them.
  void Refresh();
  // The planes the table lies over; they must outlive it.
  void SetPlanes(PlanesView* planes) { planes_ = planes; }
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
  void Watch();

  PlanesView* planes_ = nullptr;
  // What shows under the drawing: the layer and which laying of the
  // planes' and the table's.
  struct Shown {
    const animation::UnderLayer* layer = nullptr;
    std::uint64_t planes = 0;
    std::uint64_t table = 0;
    bool operator==(const Shown&) const = default;
  } shown_;
};

}  // namespace kestrin::gui

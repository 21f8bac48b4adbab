// SPDX-License-Identifier: GPL-3.0-or-later
// The animation's sound track, chosen in a small window: the file, the
// frame number it starts at, or none. Kept in the folder's
// Kestrin-animation.ini as a path relative to the frames folder, where the
// player, the exposure sheet and the export find it.
#pragma once

#include <QDialog>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "animation/messages.h"

class QDialogButtonBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace kestrin::gui {

class MainWindow;

class SoundDialog : public QDialog {
  Q_OBJECT
 public:
  explicit SoundDialog(MainWindow& window);
  ~SoundDialog() override;

  // Reads the folder's settings into the window.
  void Prepare();
  // Takes a sound file once it has been read through, which happens on a
  // thread of the window's while the status says so and OK waits; a file
  // that is no sound leaves the choice as it was and says why. "" removes
  // the sound at once.
  void Choose(const QString& file);
  // A file is being read through.
  bool Checking() const { return checking_; }
  // Writes the choice to the settings file; false (and the line shown)
  // when it cannot be written.
  bool Keep();
  QString Status() const;
  QString Chosen() const { return QString::fromStdString(chosen_); }

 private:
  void Retranslate();
  // Reads the sound file at `path` through on the pool, then calls `done`
  // with why it is no sound (none when it is one); a later check or the
  // window's end stops it.
  void Check(const std::string& path, const std::string& name,
             std::function<void(const std::optional<animation::Message>& problem)> done);

  MainWindow& window_;
  std::string directory_;
  std::string chosen_;  // relative to the folder, as kept
  QLabel* file_label_ = nullptr;
  QLabel* file_ = nullptr;
  QLabel* offset_label_ = nullptr;
  QSpinBox* offset_ = nullptr;
  QPushButton* choose_ = nullptr;
  QPushButton* remove_ = nullptr;
  QLabel* status_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
  QThreadPool pool_;
  std::shared_ptr<std::atomic<bool>> stop_;
  int generation_ = 0;
  bool checking_ = false;
};

}  // namespace kestrin::gui

// SPDX-License-Identifier: GPL-3.0-or-later
// The animation's sound track, chosen in a small window: the file, the
// frame number it starts at, or none. Kept in the folder's
// Kestrin-animation.ini as a path relative to the frames folder, where the
// player, the exposure sheet and the export find it.
#pragma once

#include <QDialog>
#include <QString>
#include <string>

class QLabel;
class QPushButton;
class QSpinBox;

namespace kestrin::gui {

class MainWindow;

class SoundDialog : public QDialog {
  Q_OBJECT
 public:
  explicit SoundDialog(MainWindow& window);

  // Reads the folder's settings into the window.
  void Prepare();
  // Takes a sound file (checked by decoding it; a file that is no sound
  // leaves the choice as it was and says why); "" removes the sound.
  bool Choose(const QString& file);
  // Writes the choice to the settings file; false (and the line shown)
  // when it cannot be written.
  bool Keep();
  QString Status() const;
  QString Chosen() const { return QString::fromStdString(chosen_); }

 private:
  void Retranslate();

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
};

}  // namespace kestrin::gui

// SPDX-License-Identifier: GPL-3.0-or-later
// The export window: writes a range of the frame folder's frames as an
// animated GIF, an animated WebP, an MP4 video or a PNG sequence, at a
// chosen rate, timing and scale, transparent where the format can be, on a
// worker thread with a progress bar and Cancel. An existing file is
// replaced only when the user says so. It opens with the folder's
// Kestrin-animation.ini and keeps the rate, timing, range, loop,
// transparency and scale the user sets there.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

#include "animation/animation_settings.h"
#include "export/export_request.h"
#include "export/formats.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace kestrin::gui {

class BackgroundJob;

class ExportDialog : public QDialog {
  Q_OBJECT
 public:
  ExportDialog(QString directory, QWidget* parent);
  ~ExportDialog() override;

  // Takes the folder's animation settings (the range: the frames the
  // folder holds now, unless the settings narrow it).
  void Prepare();
  // Starts the export with what the fields say.
  void Start();
  bool Running() const;
  // Waits for a running export and handles its end (tests).
  void WaitForEnd();

  QLineEdit* Output() const { return output_; }
  QComboBox* Format() const { return format_; }
  QSpinBox* Fps() const { return fps_; }
  QComboBox* Timing() const { return timing_; }
  QLabel* Status() const { return status_; }
  QSpinBox* From() const { return from_; }
  QSpinBox* To() const { return to_; }
  QCheckBox* Loop() const { return loop_; }
  QCheckBox* Transparent() const { return transparent_; }
  QSpinBox* Scale() const { return scale_; }
  // The file chooser's filters, one per format, and the chosen format's.
  QString Filters(QString* chosen) const;

  // Asks whether an existing file (for a sequence: the pattern, some of
  // whose files exist) may be replaced; a message box unless a test sets it.
  std::function<bool(const QString& path)> confirm_replace;
  // Shows a failure; a message box unless a test sets it.
  std::function<void(const QString& message)> show_error;

 protected:
  void reject() override;

 private:
  // Every field's signals to what follows them.
  void Connect();
  const animation::ExportFormatInfo& Chosen() const;
  void ChoiceChanged();
  // The settings with what the fields say (the range as chosen).
  animation::AnimationSettings FieldSettings() const;
  // Writes the rate, timing, range and loop to the folder's settings.
  void KeepSettings();
  void FormatChosen();
  void OutputEdited();
  void Browse();
  // The format's own controls: the loop and transparency where it has them.
  void EnableForFormat();
  void Launch(const animation::FolderExport& request);
  bool AskReplace(const QString& path, bool sequence);
  void Finished(const animation::ExportResult& result);

  const QString directory_;
  QComboBox* format_ = nullptr;
  QLineEdit* output_ = nullptr;
  QSpinBox* fps_ = nullptr;
  QComboBox* timing_ = nullptr;
  QSpinBox* from_ = nullptr;
  QSpinBox* to_ = nullptr;
  QCheckBox* loop_ = nullptr;
  QCheckBox* transparent_ = nullptr;
  QSpinBox* scale_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* export_button_ = nullptr;
  QPushButton* close_button_ = nullptr;

  animation::AnimationSettings settings_;  // as loaded, with what the user set
  std::vector<FrameEntry> frames_;         // the folder's frames when it was prepared
  bool loading_ = false;                   // the fields are being set from the settings

  animation::FolderExport request_;  // the running (or last) export's
  BackgroundJob* job_ = nullptr;
};

}  // namespace kestrin::gui

// SPDX-License-Identifier: GPL-3.0-or-later
// The import window: brings pictures and videos into the drawing window's
// folder as new frames (animation/import.h), on a worker thread with a
// progress bar and Cancel. Its texts follow the drawing window's language.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

#include "import/import.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace kestrin::gui {

class BackgroundJob;

class ImportDialog : public QDialog {
  Q_OBJECT
 public:
  // Its texts speak as the translation installed when it is prepared
  // (gui/language.h).
  ImportDialog(QString directory, QWidget* parent);
  ~ImportDialog() override;

  // Takes the folder's rate and the language; the list is kept.
  void Prepare();
  void AddSources(const QStringList& paths);
  // Starts the import of the listed sources.
  void Start();
  bool Running() const;
  // Waits for a running import and handles its end (tests).
  void WaitForEnd();

  QListWidget* Sources() const { return sources_; }
  QSpinBox* Fps() const { return fps_; }
  QCheckBox* AfterLast() const { return after_last_; }
  QSpinBox* At() const { return at_; }
  QLabel* Status() const { return status_; }
  QPushButton* ImportButton() const { return import_button_; }

  // Called on the window's thread after frames were written.
  std::function<void()> on_imported;
  // Shows a failure; a message box unless a test sets it.
  std::function<void(const QString& message)> show_error;

 protected:
  void reject() override;

 private:
  void Retranslate();
  void Browse();
  void Finished(const animation::ImportResult& result);

  const QString directory_;
  QListWidget* sources_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* clear_ = nullptr;
  QLabel* fps_label_ = nullptr;
  QSpinBox* fps_ = nullptr;
  QLabel* at_label_ = nullptr;
  QCheckBox* after_last_ = nullptr;
  QSpinBox* at_ = nullptr;
  QLabel* list_label_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* import_button_ = nullptr;
  QPushButton* close_button_ = nullptr;

  BackgroundJob* job_ = nullptr;
};

}  // namespace kestrin::gui

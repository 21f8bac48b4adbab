// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/program.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <optional>

#include "frames/sheet.h"
#include "gui/shown_text.h"

namespace kestrin::gui {

Program::Program(std::string directory, QString title, ErrorReporter reporter,
                 const ErrorReporter& notice)
    : title_(std::move(title)) {
  // Before anything reads the folder, so the lists show it whole.
  std::optional<std::string> recovered;
  try {
    if (const auto found = RecoverSheetJournal(directory)) recovered = found->line;
  } catch (const std::exception& e) {
    recovered = e.what();
  }
  if (!reporter) {
    reporter = [this](const std::string& message) {
      QMessageBox box(QMessageBox::Critical, title_, ShownText(message), QMessageBox::Ok,
                      window_.get());
      box.exec();
    };
  }
  form_ = std::make_unique<TForm1>(std::move(directory), std::move(reporter));
  const QColor face = QApplication::palette().color(QPalette::Button);
  form_->page_colour = RgbWord(face.red(), face.green(), face.blue());
  window_ = std::make_unique<MainWindow>(*form_);
  // Start-up runs while the window is built, before it is first shown.
  form_->Run([this] { form_->FormCreate(); });
  window_->Refresh();
  window_->show();
  if (!recovered) return;
  if (notice) {
    notice(*recovered);
    return;
  }
  // Over the window, once it is up.
  QTimer::singleShot(0, window_.get(), [this, line = *recovered] {
    QMessageBox::information(window_.get(), title_, ShownText(line));
  });
}

}  // namespace kestrin::gui

// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/import_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "animation/animation_settings.h"
#include "animation/timing.h"
#include "frames/frames.h"
#include "gui/background_job.h"
#include "gui/shown_text.h"
#include "import/import_types.h"

namespace kestrin::gui {

// Every caption is left empty here and filled by Retranslate at the end, so texts are set in one
// place. The rate box spans the animation limits, and the start number spans 0 to
// kHighestFrameNumber. The start number stays disabled while "After the last frame" is checked,
// which is the default. The job is handed the progress bar, so the bar follows the worker without
// code in this dialog.
ImportDialog::ImportDialog(QString directory, QWidget* parent)
    : QDialog(parent), directory_(std::move(directory)) {
  sources_ = new QListWidget(this);
  add_ = new QPushButton(this);
  clear_ = new QPushButton(this);
  fps_ = new QSpinBox(this);
  fps_->setRange(animation::kMinFps, animation::kMaxFps);
  fps_->setValue(animation::kDefaultFps);
  fps_->setSuffix(" fps");
  after_last_ = new QCheckBox(this);
  after_last_->setChecked(true);
  at_ = new QSpinBox(this);
  at_->setRange(0, static_cast<int>(kHighestFrameNumber));
  at_->setEnabled(false);
  progress_ = new QProgressBar(this);
  progress_->setValue(0);
  job_ = new BackgroundJob(this, progress_);
  status_ = new QLabel(this);
  status_->setWordWrap(true);
  list_label_ = new QLabel(this);
  fps_label_ = new QLabel(this);
  at_label_ = new QLabel(this);

  auto* list_buttons = new QVBoxLayout;
  list_buttons->addWidget(add_);
  list_buttons->addWidget(clear_);
  list_buttons->addStretch(1);
  auto* list_row = new QHBoxLayout;
  list_row->addWidget(sources_, 1);
  list_row->addLayout(list_buttons);
  auto* at_row = new QHBoxLayout;
  at_row->addWidget(after_last_);
  at_row->addWidget(at_);
  at_row->addStretch(1);
  auto* form = new QFormLayout;
  form->addRow(fps_label_, fps_);
  form->addRow(at_label_, at_row);
  auto* buttons = new QDialogButtonBox(this);
  import_button_ = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
  close_button_ = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_label_);
  layout->addLayout(list_row);
  layout->addLayout(form);
  layout->addWidget(progress_);
  layout->addWidget(status_);
  layout->addWidget(buttons);

  connect(add_, &QPushButton::clicked, this, [this] { Browse(); });
  connect(clear_, &QPushButton::clicked, this, [this] { sources_->clear(); });
  // The start number can be edited only when frames do not go after the last one; Start reads it
  // only in that case too.
  connect(after_last_, &QCheckBox::toggled, this, [this](bool on) { at_->setEnabled(!on); });
  connect(import_button_, &QPushButton::clicked, this, [this] { Start(); });
  connect(close_button_, &QPushButton::clicked, this, [this] { reject(); });
  Retranslate();
}

// Stops the worker before the widgets go away, because the work started in Start captures this
// dialog.
ImportDialog::~ImportDialog() { job_->Stop(); }

bool ImportDialog::Running() const { return job_->Running(); }

void ImportDialog::Retranslate() {
  setWindowTitle(tr("Import Frames"));
  list_label_->setText(tr("Pictures or a video, in the order their frames go:"));
  add_->setText(tr("Add…"));
  clear_->setText(tr("Clear"));
  fps_label_->setText(tr("Video rate"));
  at_label_->setText(tr("First number"));
  after_last_->setText(tr("After the last frame"));
  import_button_->setText(tr("Import"));
  // While a job runs, the reject button reads Cancel because reject then cancels instead of
  // closing. Start and Finished call Retranslate again to flip this caption.
  close_button_->setText(Running() ? tr("Cancel") : tr("Close"));
}

void ImportDialog::Prepare() {
  // Does nothing during an import, so the fields and status line of the running job stay as they
  // are. The source list is kept between openings, while the rate is read afresh from the folder's
  // settings each time.
  if (Running()) return;
  Retranslate();
  fps_->setValue(animation::LoadAnimationSettings(directory_.toStdString()).settings.fps);
  progress_->setValue(0);
  status_->setText(tr("Each picture is fitted into 640 x 480 on black; no frame is replaced."));
}

void ImportDialog::AddSources(const QStringList& paths) {
  // Paths are appended as given, duplicates included; an empty list, as from a cancelled file
  // chooser, adds nothing.
  for (const QString& path : paths) sources_->addItem(path);
}

void ImportDialog::Browse() {
  // The filter offers the import patterns first and "All files" second.
  const QStringList chosen = QFileDialog::getOpenFileNames(
      this, windowTitle(), directory_,
      tr("Pictures and videos") + " (" + QString::fromStdString(animation::ImportPatterns()) +
          ");;" + tr("All files") + " (*)");
  AddSources(chosen);
}

void ImportDialog::Start() {
  // Nothing to do while a job runs or when the list is empty.
  if (Running() || sources_->count() == 0) return;
  animation::ImportRequest request;
  // The list's order, top to bottom, is the order in which the frames are written.
  for (int i = 0; i < sources_->count(); ++i) {
    request.sources.push_back(sources_->item(i)->text().toStdString());
  }
  request.folder = directory_.toStdString();
  request.fps = fps_->value();
  // With "After the last frame" checked, request.at keeps its default from ImportRequest.
  if (!after_last_->isChecked()) request.at = at_->value();
  // The request is captured by value, so the worker has its own copy of the paths and settings.
  // The worker does not touch widgets; it returns a closure that calls Finished, for BackgroundJob
  // to run.
  job_->Start([this, request](const BackgroundJob::Progress& progress) {
    const animation::ImportResult result = animation::ImportFrames(request, progress);
    return std::function<void()>([this, result] { Finished(result); });
  });
  // Import stays disabled until Finished, so a second click cannot start an overlapping job.
  import_button_->setEnabled(false);
  Retranslate();
  status_->setText(tr("Importing…"));
}

void ImportDialog::Finished(const animation::ImportResult& result) {
  import_button_->setEnabled(true);
  Retranslate();
  // on_imported fires whenever any frame was written, whatever the outcome, including a cancel
  // that kept whole frames.
  if (result.written > 0 && on_imported) on_imported();
  // The span is empty when nothing was written. For example, 3 frames written from 12 to 14 give
  // "Imported 3 frame(s):" followed by the file names of frames 12 and 14 joined by a dash.
  const QString span = result.written == 0
                           ? QString()
                           : QString::fromStdString(FrameFileName(result.first) + " – " +
                                                    FrameFileName(result.last));
  if (result.outcome == animation::ImportOutcome::kImported) {
    status_->setText(tr("Imported %1 frame(s): %2").arg(result.written).arg(span));
  } else if (result.outcome == animation::ImportOutcome::kCancelled) {
    status_->setText(tr("Cancelled; %1 whole frame(s) kept. %2").arg(result.written).arg(span));
  } else {
    // Any other outcome counts as a failure: the status says so, and the message goes through
    // show_error, or a message box when no test has set it.
    status_->setText(tr("Nothing was imported."));
    ShowFailure(this, show_error, ShownText(result.message));
  }
}

void ImportDialog::WaitForEnd() { job_->Wait(); }

void ImportDialog::reject() {
  // A running import is cancelled first; the dialog closes once it stopped
  // at a whole frame.
  if (!job_->CancelIfRunning()) QDialog::reject();
}

}  // namespace kestrin::gui

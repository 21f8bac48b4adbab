// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/export_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>

#include "animation/animation_settings.h"
#include "animation/frame_steps.h"
#include "animation/messages.h"
#include "export/export.h"
#include "export/export_request.h"
#include "export/formats.h"
#include "export/name_pattern.h"
#include "frames/frames.h"
#include "gui/background_job.h"
#include "gui/language.h"
#include "gui/shown_text.h"
#include "platform/errors.h"

namespace kestrin::gui {

namespace {

// Replaces the text after the file name's last dot, or appends a dot and the extension when there
// is none: walk.png with gif gives walk.gif, and walk gives walk.gif.
QString WithExtension(const QString& path, const QString& extension) {
  const QFileInfo info(path);
  const QString base =
      info.suffix().isEmpty() ? path : path.left(path.size() - info.suffix().size() - 1);
  return base + "." + extension;
}

// "walk.png" as the pattern "walk%03d.png", for a sequence; a pattern stays.
QString WithNumberField(const QString& path) {
  // A path that ParseNamePattern accepts already has its field and is kept; one it rejects with
  // Error gets %03d before its suffix, or at the end when it has none, so walk becomes walk%03d.
  try {
    animation::ParseNamePattern(path.toStdString());
    return path;
  } catch (const Error&) {
  }
  const QString suffix = QFileInfo(path).suffix();
  if (suffix.isEmpty()) return path + "%03d";
  return path.left(path.size() - suffix.size() - 1) + "%03d." + suffix;
}

// A pattern's number field taken out again, for a format of one file.
QString WithoutNumberField(QString path) {
  // Removes every printf-style integer field such as %d, %3d or %03d: walk%03d.png becomes
  // walk.png.
  static const QRegularExpression kField(QStringLiteral("%0?[0-9]*d"));
  return path.remove(kField);
}

}  // namespace

ExportDialog::ExportDialog(QString directory, QWidget* parent)
    : QDialog(parent), directory_(std::move(directory)) {
  setWindowTitle(tr("Export Animation"));
  format_ = new QComboBox(this);
  // Each entry shows the translated label with the extension and carries the ExportFormat as its
  // data, which Chosen reads back.
  for (const animation::ExportFormatInfo& info : animation::ExportFormats()) {
    format_->addItem(
        QCoreApplication::translate("kestrin::Formats", info.label) + " (." + info.extension + ")",
        static_cast<int>(info.format));
  }
  // The output starts as animation.gif in the folder; EnableForFormat at the end of the
  // constructor matches the checkboxes to the first format in the list, which is the current one.
  output_ = new QLineEdit(QDir(directory_).absoluteFilePath("animation.gif"), this);
  auto* browse = new QPushButton(tr("Browse…"), this);
  fps_ = new QSpinBox(this);
  fps_->setRange(animation::kMinFps, animation::kMaxFps);
  fps_->setValue(animation::kDefaultFps);
  fps_->setSuffix(tr(" fps"));
  timing_ = new QComboBox(this);
  timing_->addItem(tr("Hold: a missing number holds the drawing"),
                   static_cast<int>(animation::Timing::kHold));
  timing_->addItem(tr("Skip: every drawing one frame"), static_cast<int>(animation::Timing::kSkip));
  from_ = new QSpinBox(this);
  to_ = new QSpinBox(this);
  from_->setRange(0, static_cast<int>(kHighestFrameNumber));
  to_->setRange(0, static_cast<int>(kHighestFrameNumber));
  loop_ = new QCheckBox(tr("Loop for ever"), this);
  loop_->setChecked(true);
  transparent_ = new QCheckBox(tr("Transparent background"), this);
  background_ = new QCheckBox(tr("With background"), this);
  scale_ = new QSpinBox(this);
  scale_->setRange(animation::kMinScale, animation::kMaxScale);
  scale_->setSuffix(tr(" ×"));
  progress_ = new QProgressBar(this);
  progress_->setValue(0);
  // The job is a child of the dialog and shows its progress in progress_.
  job_ = new BackgroundJob(this, progress_);
  status_ = new QLabel(this);
  status_->setWordWrap(true);

  auto* output_row = new QHBoxLayout;
  output_row->addWidget(output_, 1);
  output_row->addWidget(browse);
  connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
  auto* range_row = new QHBoxLayout;
  range_row->addWidget(from_);
  range_row->addWidget(new QLabel(tr("to"), this));
  range_row->addWidget(to_);
  range_row->addStretch(1);
  auto* form = new QFormLayout;
  form->addRow(tr("Format"), format_);
  form->addRow(tr("File"), output_row);
  form->addRow(tr("Rate"), fps_);
  form->addRow(tr("Timing"), timing_);
  form->addRow(tr("Frames"), range_row);
  form->addRow(QString(), loop_);
  form->addRow(tr("Scale"), scale_);
  form->addRow(QString(), transparent_);
  form->addRow(QString(), background_);
  auto* buttons = new QDialogButtonBox(this);
  export_button_ = buttons->addButton(tr("Export"), QDialogButtonBox::AcceptRole);
  close_button_ = buttons->addButton(QDialogButtonBox::Close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(progress_);
  layout->addWidget(status_);
  layout->addWidget(buttons);

  Connect();
  EnableForFormat();
}

void ExportDialog::Connect() {
  // A new format rewrites the path's extension and number field; the format is not among the
  // settings that KeepSettings writes.
  connect(format_, &QComboBox::currentIndexChanged, this, [this] {
    FormatChosen();
    ChoiceChanged();
  });
  // textEdited comes only from typing, not from setText, so FormatChosen's rewrite of the path
  // does not loop back into OutputEdited; textChanged comes from both.
  connect(output_, &QLineEdit::textEdited, this, [this] { OutputEdited(); });
  connect(output_, &QLineEdit::textChanged, this, [this] { ChoiceChanged(); });
  connect(export_button_, &QPushButton::clicked, this, [this] { Start(); });
  connect(close_button_, &QPushButton::clicked, this, [this] { reject(); });
  // "Written: …" speaks of the choices it was written with; the folder's
  // settings keep them.
  const auto changed = [this] {
    ChoiceChanged();
    KeepSettings();
  };
  // Every option change also writes the folder's settings through KeepSettings.
  for (QSpinBox* box : {fps_, from_, to_, scale_}) {
    connect(box, &QSpinBox::valueChanged, this, changed);
  }
  for (QCheckBox* box : {loop_, transparent_, background_})
    connect(box, &QCheckBox::toggled, this, changed);
  connect(timing_, &QComboBox::currentIndexChanged, this, changed);
}

// Stop clears running_ before it joins, so a queued Finished is dropped and does not run on a
// dialog that is being destroyed.
ExportDialog::~ExportDialog() { job_->Stop(); }

bool ExportDialog::Running() const { return job_->Running(); }

void ExportDialog::Prepare() {
  // While an export runs, the fields stay as they were when the export started.
  if (Running()) return;
  const std::string folder = directory_.toStdString();
  const auto frames = ListFrames(folder);
  animation::LoadedSettings loaded = animation::LoadAnimationSettings(folder);
  settings_ = loaded.settings;
  frames_ = frames;
  const long long first = frames.empty() ? 0 : frames.front().number;
  const long long last = animation::SceneLast(frames, settings_.scene_length);
  {
    // loading_ keeps KeepSettings from writing back while the fields are set one by one, because
    // each setter fires a change signal.
    loading_ = true;
    fps_->setValue(settings_.fps);
    timing_->setCurrentIndex(timing_->findData(static_cast<int>(settings_.timing)));
    loop_->setChecked(settings_.loop);
    transparent_->setChecked(settings_.transparent);
    background_->setChecked(settings_.export_background);
    // Only a folder with a background picture has one to carry.
    background_->setEnabled(!settings_.background.path.empty());
    background_->setToolTip(settings_.background.path.empty()
                                ? tr("Set a background picture in the Animation menu first")
                                : tr("The background picture under every frame; the frames "
                                     "come out opaque"));
    scale_->setValue(settings_.scale);
    // An empty folder leaves the range fields as they were.
    if (!frames.empty()) {
      // The range starts no earlier than the first frame, and a stored end below zero stands for
      // the scene's last frame: a stored from of 0 with frames starting at 5 shows 5.
      from_->setValue(static_cast<int>(std::max(settings_.from, first)));
      to_->setValue(static_cast<int>(settings_.to < 0 ? last : settings_.to));
    }
    loading_ = false;
  }
  progress_->setValue(0);
  QString status = frames.empty()
                       ? tr("There are no frames in this folder yet.")
                       : tr("%n frame(s) in the folder.", "", static_cast<int>(frames.size()));
  // A damaged settings file is said here, once an opening, not in a box.
  if (!loaded.problem.empty()) status += "\n" + ShownText(loaded.problem);
  status_->setText(status);
}

animation::AnimationSettings ExportDialog::FieldSettings() const {
  // Starts from the loaded settings, so the fields this window has no control for pass through
  // unchanged.
  animation::AnimationSettings settings = settings_;
  settings.fps = fps_->value();
  settings.timing = static_cast<animation::Timing>(timing_->currentData().toInt());
  settings.loop = loop_->isChecked();
  settings.transparent = transparent_->isChecked();
  settings.export_background = background_->isChecked();
  settings.scale = scale_->value();
  settings.from = from_->value();
  settings.to = to_->value();
  return settings;
}

void ExportDialog::KeepSettings() {
  // Ignored while Prepare fills the fields.
  if (loading_) return;
  animation::AnimationSettings settings = FieldSettings();
  // The range is adjusted through KeepRange, with ReachOf's answer for the chosen frames, before
  // the settings are compared.
  animation::KeepRange(
      settings, from_->value(), to_->value(),
      animation::ReachOf(from_->value(), to_->value(), frames_, settings_.scene_length));
  if (settings == settings_) return;
  try {
    // Only the fields of this window: the scene length, the sound and the
    // planes are set elsewhere and kept as the file holds them.
    settings_ = animation::UpdateAnimationSettings(directory_.toStdString(),
                                                   [&settings](animation::AnimationSettings& file) {
                                                     const animation::AnimationSettings kept = file;
                                                     file = settings;
                                                     file.scene_length = kept.scene_length;
                                                     file.sound = kept.sound;
                                                     file.sound_offset = kept.sound_offset;
                                                     file.unknown = kept.unknown;
                                                   });
  } catch (const Error& e) {
    // A failed write is shown in the status line; settings_ keeps its old value because the
    // assignment never took place.
    status_->setText(ShownText(animation::InEnglish(e.what())));
  }
}

const animation::ExportFormatInfo& ExportDialog::Chosen() const {
  return animation::InfoOf(static_cast<animation::ExportFormat>(format_->currentData().toInt()));
}

void ExportDialog::ChoiceChanged() {
  // During a run the status keeps showing Exporting…; at other times any change clears an old
  // result such as Written.
  if (!Running()) status_->clear();
}

void ExportDialog::FormatChosen() {
  // With a sequence format whose extension is png, out/anim.gif becomes out/anim%03d.png; going
  // back to a one-file format strips the field again.
  const QString path = WithExtension(output_->text(), Chosen().extension);
  output_->setText(Chosen().sequence ? WithNumberField(path) : WithoutNumberField(path));
  EnableForFormat();
}

void ExportDialog::EnableForFormat() {
  // Loop is enabled only for formats that loop; the box keeps its tick either way.
  loop_->setEnabled(Chosen().loops);
  // Kept ticked for the formats that can, but shown why not here.
  const std::string problem = animation::SeeThroughProblem(Chosen().format);
  // A format that can't be see-through disables Transparent and gives the reason as its tooltip.
  transparent_->setEnabled(problem.empty());
  transparent_->setToolTip(problem.empty()
                               ? tr("The colour of each frame's bottom-left pixel becomes "
                                    "see-through")
                               : QString::fromStdString(problem));
}

void ExportDialog::OutputEdited() {
  // A typed extension that names a known format selects that format; an unknown one leaves the
  // format as it was.
  const auto format = animation::ExportFormatFor(output_->text().toStdString());
  if (!format) return;
  // Signals are blocked so that FormatChosen does not rewrite what the user typed, so
  // EnableForFormat is called directly.
  const QSignalBlocker block(format_);
  format_->setCurrentIndex(format_->findData(static_cast<int>(*format)));
  EnableForFormat();
}

// Joins the filters with ;; for QFileDialog and sets *chosen to the current format's filter, so
// the chooser opens on it.
QString ExportDialog::Filters(QString* chosen) const {
  QStringList filters;
  for (const animation::ExportFormatInfo& info : animation::ExportFormats()) {
    filters << QString::fromStdString(animation::FileFilter(info));
    if (info.format == Chosen().format) *chosen = filters.back();
  }
  return filters.join(";;");
}

void ExportDialog::Browse() {
  const QString extension = Chosen().extension;
  QString filter;
  const QString filters = Filters(&filter);
  const QString chosen =
      QFileDialog::getSaveFileName(this, tr("Export Animation"), output_->text(), filters, &filter,
                                   QFileDialog::DontConfirmOverwrite);
  if (chosen.isEmpty()) return;
  // A name without an extension gets the chosen format's extension.
  const QString path = QFileInfo(chosen).suffix().isEmpty() ? chosen + "." + extension : chosen;
  // The chooser picks a folder and a name; a sequence numbers it.
  output_->setText(Chosen().sequence ? WithNumberField(path) : path);
  // setText does not emit textEdited, so the format is brought in line here.
  OutputEdited();
}

void ExportDialog::Start() {
  // Ignored during a run or when the path is empty.
  if (Running()) return;
  QString path = output_->text().trimmed();
  if (path.isEmpty()) return;
  // Relative paths are taken inside the animation folder, and a path whose extension names no
  // format gets the chosen one: walk becomes walk.gif in the folder while GIF is chosen.
  if (QFileInfo(path).isRelative()) path = QDir(directory_).absoluteFilePath(path);
  if (!animation::ExportFormatFor(path.toStdString())) {
    path = WithExtension(path, Chosen().extension);
  }
  output_->setText(path);
  animation::FolderExport request = animation::MakeFolderExport(
      directory_.toStdString(), FieldSettings(), path.toStdString(), false);
  const animation::ExportFormatInfo& info =
      animation::InfoOf(*animation::ExportFormatFor(request.output));
  // A sequence's names are known once its frames are: the export checks
  // them all before it writes, and Finished asks then.
  if (!info.sequence && QFileInfo::exists(path)) {
    if (!AskReplace(path, false)) return;
    // The answer goes with the request as replace_existing.
    request.options.replace_existing = true;
  }
  Launch(request);
}

bool ExportDialog::AskReplace(const QString& path, bool sequence) {
  // When confirm_replace is set, it answers instead of the box.
  if (confirm_replace) return confirm_replace(path);
  const QString question = sequence
                               ? tr("Some files of %1 already exist.\nDo you want to replace them?")
                               : tr("%1 already exists.\nDo you want to replace it?");
  return QMessageBox::question(this, windowTitle(), question.arg(QFileInfo(path).fileName())) ==
         QMessageBox::Yes;
}

void ExportDialog::Launch(const animation::FolderExport& request) {
  // Kept for Finished, which decides from it whether to ask and launch again.
  request_ = request;
  export_button_->setEnabled(false);
  // From here on Close cancels: while the job runs, reject only asks it to stop.
  close_button_->setText(tr("Cancel"));
  status_->setText(tr("Exporting…"));
  // Runs on the worker thread with its own copy of the request; the closure it returns carries the
  // result by value to Finished on the window's thread.
  job_->Start([this, request](const BackgroundJob::Progress& progress) {
    // The worker's own copy, which the sound is added to: an MP4 carries
    // the folder's sound (read here, off the window's thread; a cancel
    // stops the reading too).
    animation::FolderExport copy = request;
    animation::AddFolderSound(copy, [this] { return job_->Cancelled(); });
    const animation::ExportResult result = animation::ExportFolder(copy, progress);
    return std::function<void()>([this, result] { Finished(result); });
  });
}

void ExportDialog::Finished(const animation::ExportResult& result) {
  // The buttons are put back first, since every branch below ends the run, unless a relaunch
  // disables them again.
  export_button_->setEnabled(true);
  close_button_->setText(tr("Close"));
  const bool sequence = animation::InfoOf(*animation::ExportFormatFor(request_.output)).sequence;
  // A sequence that found existing files and was not allowed to replace them asks now: yes
  // launches the same request again with replacing on, and no leaves the status as nothing
  // written.
  if (result.output_exists && sequence && !request_.options.replace_existing) {
    if (AskReplace(QString::fromStdString(request_.output), true)) {
      animation::FolderExport again = request_;
      again.options.replace_existing = true;
      Launch(again);
      return;
    }
    status_->setText(tr("Nothing was written."));
    return;
  }
  // Otherwise the outcome decides: a failure shows its message in a box or through show_error, a
  // written file is named, and the remaining outcome is shown as a cancel.
  if (result.outcome == animation::ExportOutcome::kFailed) {
    status_->setText(tr("Nothing was written."));
    ShowFailure(this, show_error, ShownText(result.message));
  } else if (result.outcome == animation::ExportOutcome::kWritten) {
    QString written = tr("Written: %1").arg(output_->text());
    if (result.short_picture) written += "\n" + Say(*result.short_picture);
    status_->setText(written);
  } else {
    // The bar is reset, so a cancelled run leaves no partial progress showing.
    progress_->setValue(0);
    status_->setText(tr("Cancelled; nothing was written."));
  }
}

// Joins the worker and delivers its queued Finished before returning.
void ExportDialog::WaitForEnd() { job_->Wait(); }

void ExportDialog::reject() {
  // A running export is cancelled first; the dialog closes once it stopped.
  if (!job_->CancelIfRunning()) QDialog::reject();
}

}  // namespace kestrin::gui

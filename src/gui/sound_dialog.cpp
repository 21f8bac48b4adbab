// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/sound_dialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "animation/animation_settings.h"
#include "animation/sound.h"
#include "frames/frames.h"
#include "gui/language.h"
#include "gui/main_window.h"
#include "gui/shown_text.h"

namespace kestrin::gui {

SoundDialog::SoundDialog(MainWindow& window)
    : QDialog(&window), window_(window), directory_(window.Form().Directory()) {
  setObjectName("SoundDialog");
  auto* grid = new QGridLayout(this);
  file_label_ = new QLabel(this);
  file_ = new QLabel(this);
  file_->setObjectName("SoundFile");
  choose_ = new QPushButton(this);
  remove_ = new QPushButton(this);
  offset_label_ = new QLabel(this);
  offset_ = new QSpinBox(this);
  offset_->setObjectName("SoundOffset");
  offset_->setRange(0, static_cast<int>(kHighestFrameNumber));
  status_ = new QLabel(this);
  status_->setObjectName("SoundStatus");
  status_->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  grid->addWidget(file_label_, 0, 0);
  grid->addWidget(file_, 0, 1, 1, 2);
  grid->addWidget(choose_, 1, 1);
  grid->addWidget(remove_, 1, 2);
  grid->addWidget(offset_label_, 2, 0);
  grid->addWidget(offset_, 2, 1);
  grid->addWidget(status_, 3, 0, 1, 3);
  grid->addWidget(buttons, 4, 0, 1, 3);
  connect(choose_, &QPushButton::clicked, this, [this] {
    const QString file = QFileDialog::getOpenFileName(this, choose_->text().remove(u'…'),
                                                      QString::fromStdString(directory_));
    if (!file.isEmpty()) Choose(file);
  });
  connect(remove_, &QPushButton::clicked, this, [this] { Choose(QString()); });
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    if (Keep()) accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void SoundDialog::Retranslate() {
  setWindowTitle(QString::fromStdString(window_.Form().Sound1.caption).remove(u'&').remove(u'…'));
  file_label_->setText(tr("Sound file"));
  choose_->setText(tr("Choose…"));
  remove_->setText(tr("Remove"));
  offset_label_->setText(tr("Starts at frame"));
  file_->setText(chosen_.empty() ? tr("(none)") : ShownText(chosen_));
}

void SoundDialog::Prepare() {
  const animation::AnimationSettings settings =
      animation::LoadAnimationSettings(directory_).settings;
  chosen_ = settings.sound;
  offset_->setValue(static_cast<int>(settings.sound_offset));
  const animation::FolderSound loaded = animation::LoadFolderSound(directory_, chosen_);
  status_->setText(loaded.problem ? PlaysSilent(*loaded.problem) : QString());
  Retranslate();
}

bool SoundDialog::Choose(const QString& file) {
  if (!file.isEmpty()) {
    try {
      animation::DecodeSound(file.toStdString());
    } catch (const animation::SoundError& e) {
      status_->setText(Say(e.Said()));
      return false;
    }
  }
  chosen_ = file.isEmpty() ? "" : animation::SoundPathFor(directory_, file.toStdString());
  status_->clear();
  Retranslate();
  return true;
}

bool SoundDialog::Keep() {
  try {
    animation::UpdateAnimationSettings(directory_, [this](animation::AnimationSettings& s) {
      s.sound = chosen_;
      s.sound_offset = offset_->value();
    });
  } catch (const std::exception& e) {
    status_->setText(InWindowLanguage(e.what()));
    return false;
  }
  window_.SoundChanged();
  return true;
}

QString SoundDialog::Status() const { return status_->text(); }

}  // namespace kestrin::gui

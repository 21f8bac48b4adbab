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

// The folder is taken from the main window's form once, here; Prepare, Choose and Keep all read
// and write that same folder's settings.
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
  buttons_ = buttons;
  // One thread: a new check queues behind the one it has just told to stop, and that one returns
  // early, so two reads never run at once.
  pool_.setMaxThreadCount(1);
  grid->addWidget(file_label_, 0, 0);
  grid->addWidget(file_, 0, 1, 1, 2);
  grid->addWidget(choose_, 1, 1);
  grid->addWidget(remove_, 1, 2);
  grid->addWidget(offset_label_, 2, 0);
  grid->addWidget(offset_, 2, 1);
  grid->addWidget(status_, 3, 0, 1, 3);
  grid->addWidget(buttons, 4, 0, 1, 3);
  connect(choose_, &QPushButton::clicked, this, [this] {
    // The button's own text, without its ellipsis, titles the file dialog; cancelling it gives an
    // empty name, which is ignored rather than treated as a removal.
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

// The queued result captures this, so the running read is told to stop and waited for before the
// members go.
SoundDialog::~SoundDialog() {
  if (stop_) stop_->store(true);
  pool_.waitForDone();
}

void SoundDialog::Retranslate() {
  // The '&' and '…' are removed because a window title shows neither a shortcut mark nor an
  // ellipsis.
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
  status_->clear();
  // A kept file is read through again when the window opens, and OK waits while it is read; a
  // problem is worded as the sound playing silent, and chosen_ stays as kept either way.
  if (!chosen_.empty()) {
    Check(animation::SoundPathIn(directory_, chosen_), chosen_,
          [this](const std::optional<animation::Message>& problem) {
            status_->setText(problem ? PlaysSilent(*problem) : QString());
          });
  }
  Retranslate();
}

void SoundDialog::Choose(const QString& file) {
  // Removing the sound cancels any check in flight: the raised generation makes its queued result
  // drop, so OK is enabled here by hand.
  if (file.isEmpty()) {
    if (stop_) stop_->store(true);
    ++generation_;
    checking_ = false;
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(true);
    chosen_.clear();
    status_->clear();
    Retranslate();
    return;
  }
  const std::string path = file.toStdString();
  // The chosen file is only taken once it has read through; a failed read leaves chosen_ unchanged
  // and shows why.
  Check(path, path, [this, path](const std::optional<animation::Message>& problem) {
    status_->setText(problem ? Say(*problem) : QString());
    if (problem) return;
    chosen_ = animation::SoundPathFor(directory_, path);
    Retranslate();
  });
}

void SoundDialog::Check(
    const std::string& path, const std::string& name,
    std::function<void(const std::optional<animation::Message>& problem)> done) {
  if (stop_) stop_->store(true);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  stop_ = stop;
  // Each check gets a new number: if check 1 is still queued when check 2 starts, check 1's result
  // sees 1 != 2 on arrival and is dropped.
  const int generation = ++generation_;
  checking_ = true;
  buttons_->button(QDialogButtonBox::Ok)->setEnabled(false);
  status_->setText(ReadingSoundLine(name));
  pool_.start([this, stop, generation, path, name, done = std::move(done)] {
    std::optional<animation::Message> problem;
    try {
      animation::OpenSound(path, name, 0, [stop] { return stop->load(); });
    } catch (const animation::SoundCancelled&) {
      return;
    } catch (const animation::SoundError& e) {
      problem = e.Said();
    } catch (const std::bad_alloc&) {
      // Running out of memory while reading is reported as a problem of the file rather than
      // thrown out of the pool's thread.
      problem = animation::SoundError(animation::SoundError::Kind::kNoMemory, name, "").Said();
    }
    // A read that completed just as it was stopped posts nothing, since a newer check or the
    // window's end now owns the state.
    if (stop->load()) return;
    // The destructor waits for this task, so the window is still there.
    QMetaObject::invokeMethod(
        this,
        [this, generation, problem, done] {
          if (generation != generation_) return;
          checking_ = false;
          buttons_->button(QDialogButtonBox::Ok)->setEnabled(true);
          done(problem);
        },
        Qt::QueuedConnection);
  });
}

bool SoundDialog::Keep() {
  // While a file is still being read nothing is written, and the window stays open.
  if (checking_) return false;
  try {
    // The file and its starting frame are written together in one update of the settings.
    animation::UpdateAnimationSettings(directory_, [this](animation::AnimationSettings& s) {
      s.sound = chosen_;
      s.sound_offset = offset_->value();
    });
  } catch (const std::exception& e) {
    status_->setText(InWindowLanguage(e.what()));
    return false;
  }
  // The main window is told only after the write succeeded.
  window_.SoundChanged();
  return true;
}

QString SoundDialog::Status() const { return status_->text(); }

}  // namespace kestrin::gui

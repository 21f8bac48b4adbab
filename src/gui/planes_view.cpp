// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/planes_view.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMenu>

#include "gui/language.h"

namespace kestrin::gui {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The menu entries start without captions. Refresh, called last, fills their captions and their
// checked and enabled states from settings_. The store and settings_ both come from the form's
// Directory().
PlanesView::PlanesView(TForm1& form, QMenu* menu, QWidget* window)
    : QObject(window),
      form_(form),
      window_(window),
      store_(form.Directory()),
      settings_(animation::LoadAnimationSettings(form.Directory()).settings) {
  choose_ = menu->addAction(QString());
  connect(choose_, &QAction::triggered, this, [this] { ChooseBackground(); });
  show_background_ = menu->addAction(QString());
  show_background_->setCheckable(true);
  connect(show_background_, &QAction::triggered, this, [this](bool on) { ShowBackground(on); });
  show_reference_ = menu->addAction(QString());
  show_reference_->setCheckable(true);
  connect(show_reference_, &QAction::triggered, this, [this](bool on) { ShowReference(on); });
  Refresh();
}

// The background, and the reference only when with_reference is set, are fetched from the store
// for this frame number and size. The layer built from them is kept in layer_, and is rebuilt only
// when the Made record of its inputs differs from made_.
const animation::UnderLayer* PlanesView::Layer(long long number, std::uint32_t key, int width,
                                               int height, bool with_reference) {
  const animation::PlanePicture* background =
      store_.Picture(settings_.background, number, settings_.timing, width, height);
  const animation::PlanePicture* reference =
      with_reference ? store_.Picture(settings_.reference, number, settings_.timing, width, height)
                     : nullptr;
  // With nothing to lay, generation_ moves only if a layer had been laid, so a vanished layer is
  // signalled once and repeated empty calls leave Generation() unchanged.
  if (background == nullptr && reference == nullptr) {
    if (laid_) ++generation_;
    laid_ = false;
    return nullptr;
  }
  // The picture pointers and store_.Reads() are part of the key, so a picture read again from disk
  // forces a rebuild. A change of path or opacity in either plane's settings does too.
  const Made now{background,          reference, store_.Reads(), settings_.background,
                 settings_.reference, key,       width,          height};
  if (laid_ && now == made_) return &layer_;
  // The order matters: a bare layer in the see-through colour, then the background, then the
  // reference on top, each at its own opacity.
  layer_ = animation::BareUnder(key, width, height);
  if (background) animation::LayPlane(layer_, *background, settings_.background.opacity);
  if (reference) animation::LayPlane(layer_, *reference, settings_.reference.opacity);
  made_ = now;
  laid_ = true;
  ++generation_;
  return &layer_;
}

// The file is read before applying `change` and then saved whole. A failed save is thrown again
// inside form_.Run instead of leaving this slot. settings_ keeps the change either way, and
// Refresh and on_change still run.
void PlanesView::Change(const std::function<void(animation::AnimationSettings&)>& change) {
  // Read again: the player and the export window keep theirs in it too.
  animation::LoadedSettings loaded = animation::LoadAnimationSettings(form_.Directory());
  change(loaded.settings);
  settings_ = loaded.settings;
  try {
    animation::SaveAnimationSettings(form_.Directory(), settings_);
  } catch (const Error& e) {
    form_.Run([&e] { throw e; });
  }
  Refresh();
  if (on_change) on_change();
}

void PlanesView::SetBackground(const std::string& path) {
  Change([&path](animation::AnimationSettings& s) {
    s.background.path = path;
    s.background.shown = true;
  });
}

void PlanesView::ShowBackground(bool shown) {
  Change([shown](animation::AnimationSettings& s) { s.background.shown = shown; });
}

void PlanesView::ShowReference(bool shown) {
  Change([shown](animation::AnimationSettings& s) { s.reference.shown = shown; });
}

// The texts are switched to the form's language first, because the tr() calls for the dialog title
// and filter use it.
void PlanesView::ChooseBackground() {
  UseJapaneseTexts(form_.ShownLanguage() == kLanguageJp);
  const QDir folder(Q(form_.Directory()));
  const QString chosen = QFileDialog::getOpenFileName(
      window_, tr("Background Picture"), Q(form_.Directory()), tr("Bitmap pictures (*.bmp *.BMP)"));
  // A cancelled dialog returns an empty name, and nothing is changed.
  if (chosen.isEmpty()) return;
  // Kept relative to the frames folder when it lies within it, so the
  // folder can move.
  QString kept = folder.relativeFilePath(chosen);
  // relativeFilePath gives a "../" path for files outside the folder. Those keep the absolute
  // path. For example, with folder /a/frames, /a/frames/bg/x.bmp is kept as bg/x.bmp, while
  // /a/y.bmp would be ../y.bmp and stays /a/y.bmp.
  if (kept.startsWith(QStringLiteral("../"))) kept = chosen;
  SetBackground(kept.toStdString());
}

void PlanesView::Refresh() {
  // The captions are rebuilt only when the shown language differs from the one last used.
  if (language_ != form_.ShownLanguage()) {
    language_ = form_.ShownLanguage();
    UseJapaneseTexts(language_ == kLanguageJp);
    choose_->setText(tr("&Background Picture…"));
    show_background_->setText(tr("Show Back&ground"));
    show_reference_->setText(tr("Show &Reference"));
  }
  // Without a path, "Show Background" is disabled and shown unchecked, even if the settings say
  // shown.
  show_background_->setEnabled(!settings_.background.path.empty());
  show_background_->setChecked(settings_.background.shown && !settings_.background.path.empty());
  show_reference_->setChecked(settings_.reference.shown);
}

}  // namespace kestrin::gui

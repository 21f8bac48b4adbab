// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/light_table_view.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileSystemWatcher>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QSpinBox>

#include "gui/language.h"
#include "gui/widgets.h"

namespace kestrin::gui {

namespace {

// fromStdString reads the bytes as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// A menu caption without its "&" marks and "…", as a window title.
QString Title(const std::string& caption) {
  // Every '&' and every "…" are removed, so "Li&ght Table…" becomes "Light Table".
  return Q(caption).remove(QLatin1Char('&')).remove(QStringLiteral("…"));
}

}  // namespace

LightTableView::LightTableView(TForm1& form, SurfaceView* surface, QMenu* menu, QWidget* window)
    : QObject(window), form_(form), surface_(surface), window_(window), table_(form.Directory()) {
  // The settings are loaded before the action is made, so the check mark starts as stored. It is
  // set before the connect, so building the view never calls SetOn.
  Load();
  toggle_ = menu->addAction(Q(form_.LightTable1.caption));
  toggle_->setCheckable(true);
  toggle_->setChecked(settings_.on);
  toggle_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  connect(toggle_, &QAction::toggled, this, [this](bool on) { SetOn(on); });
  open_settings_ = menu->addAction(Q(form_.LightTableSettings1.caption));
  connect(open_settings_, &QAction::triggered, this, [this] { OpenSettings(); });
  watcher_ = new QFileSystemWatcher(this);
  watcher_->addPath(Q(form_.Directory()));
  // Any change in the folder marks the layer stale, so frames that were added or redrawn show up
  // at the next refresh.
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
    stale_ = true;
    Refresh();
  });
}

void LightTableView::Refresh() {
  // Captions are read back on each refresh, so they follow the form's language.
  toggle_->setText(Q(form_.LightTable1.caption));
  open_settings_->setText(Q(form_.LightTableSettings1.caption));
  // The overlay ("Pre", "Next", the Inbetweening page) is the user's while
  // it shows.
  const bool show = settings_.on && !form_.Image2.visible &&
                    form_.Notebook1.page_index != kPageInbetweening &&
                    form_.Image1.canvas.HasRaster();
  const long long number = form_.SpinEdit1.Value();
  // Skips the work when visibility, the frame number and the folder are all unchanged.
  if (show == shown_ && number == shown_number_ && !stale_) return;
  shown_ = show;
  shown_number_ = number;
  stale_ = false;
  if (!show) {
    surface_->SetLight(nullptr);
    return;
  }
  // The background is the bottom-left pixel, that is the first pixel of the last row. Its first
  // three bytes are packed low to high; for example, bytes 10, 20 and 30 give 0x1E140A.
  const Raster& picture = form_.Image1.canvas.Picture();
  const std::uint8_t* corner = picture.Row(picture.Height() - 1);
  const std::uint32_t background = static_cast<std::uint32_t>(corner[0]) |
                                   static_cast<std::uint32_t>(corner[1]) << 8 |
                                   static_cast<std::uint32_t>(corner[2]) << 16;
  surface_->SetLight(
      &table_.Layer(number, settings_, background, picture.Width(), picture.Height()));
}

void LightTableView::SetOn(bool on) {
  if (settings_.on == on) return;
  settings_.on = on;
  // Setting the check fires toggled, which re-enters SetOn and returns at once because
  // settings_.on already holds the new value.
  if (toggle_->isChecked() != on) toggle_->setChecked(on);
  stale_ = true;
  Save();
  Refresh();
}

void LightTableView::SetSettings(const animation::LightTableSettings& settings) {
  // The settings are clamped first, so the stored, shown and checked values are all in range.
  settings_ = animation::Clamped(settings);
  if (toggle_->isChecked() != settings_.on) toggle_->setChecked(settings_.on);
  stale_ = true;
  Save();
  Refresh();
}

void LightTableView::OpenSettings() {
  // The window is built once; Close only hides it, and later openings reuse it.
  if (dialog_ == nullptr) {
    dialog_ = new QDialog(window_);
    auto* layout = new QFormLayout(dialog_);
    auto box = [this](int low, int high, const QString& suffix) {
      auto* spin = new QSpinBox(dialog_);
      spin->setRange(low, high);
      spin->setSuffix(suffix);
      // Each box reads all three boxes, and settings are saved only when they really differ.
      connect(spin, &QSpinBox::valueChanged, this, [this] {
        animation::LightTableSettings changed = settings_;
        changed.before = before_->value();
        changed.after = after_->value();
        changed.opacity = opacity_->value();
        if (changed != settings_) SetSettings(changed);
      });
      return spin;
    };
    before_ = box(0, animation::kLightTableMostNeighbours, QString());
    after_ = box(0, animation::kLightTableMostNeighbours, QString());
    // Opacity runs from 10 to 100 percent.
    opacity_ = box(10, 100, QStringLiteral(" %"));
    int row = 0;
    // The labels follow the boxes' order, so labels_[0] to labels_[2] match before, after and
    // opacity.
    for (QSpinBox* spin : {before_, after_, opacity_}) {
      labels_[row] = new QLabel(dialog_);
      layout->addRow(labels_[row++], spin);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog_);
    connect(buttons, &QDialogButtonBox::rejected, dialog_, &QDialog::hide);
    layout->addRow(buttons);
  }
  // The texts follow the window's language.
  UseJapaneseTexts(form_.ShownLanguage() == kLanguageJp);
  dialog_->setWindowTitle(Title(form_.LightTableSettings1.caption));
  labels_[0]->setText(tr("Drawings before"));
  labels_[1]->setText(tr("Drawings after"));
  labels_[2]->setText(tr("Opacity"));
  // A copy is taken because setting before_ can call SetSettings with the other two boxes' old
  // values, which changes settings_; the copy keeps the values that are being restored.
  const animation::LightTableSettings now = settings_;
  before_->setValue(now.before);
  after_->setValue(now.after);
  opacity_->setValue(now.opacity);
  // Raising and activating the window brings it to the front when it is already open.
  dialog_->show();
  dialog_->raise();
  dialog_->activateWindow();
}

void LightTableView::Load() {
  // The settings are kept per user under "Kestrin", in the LightTable group, and not in the
  // folder. A missing key falls back to the default of LightTableSettings.
  QSettings stored("Kestrin", "Kestrin");
  stored.beginGroup("LightTable");
  animation::LightTableSettings settings;
  settings.on = stored.value("on", settings.on).toBool();
  settings.before = stored.value("before", settings.before).toInt();
  settings.after = stored.value("after", settings.after).toInt();
  settings.opacity = stored.value("opacity", settings.opacity).toInt();
  // Values edited by hand out of range are clamped on load.
  settings_ = animation::Clamped(settings);
}

void LightTableView::Save() const {
  QSettings stored("Kestrin", "Kestrin");
  stored.beginGroup("LightTable");
  stored.setValue("on", settings_.on);
  stored.setValue("before", settings_.before);
  stored.setValue("after", settings_.after);
  stored.setValue("opacity", settings_.opacity);
}

}  // namespace kestrin::gui

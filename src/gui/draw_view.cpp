// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/draw_view.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QColorDialog>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSettings>
#include <QSpinBox>
#include <QToolButton>

#include "gui/language.h"

namespace kestrin::gui {

namespace {

QColor ToQColor(ColorWord c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }
// Only red, green and blue cross over; a QColor's alpha is dropped.
ColorWord FromQColor(const QColor& c) { return RgbWord(c.red(), c.green(), c.blue()); }

// A 16×16 icon filled with the colour; drawRect(0, 0, 15, 15) with the default one-pixel pen
// outlines its outermost ring of pixels in gray.
QIcon Swatch(ColorWord colour) {
  QPixmap pixmap(16, 16);
  pixmap.fill(ToQColor(colour));
  QPainter painter(&pixmap);
  painter.setPen(Qt::gray);
  painter.drawRect(0, 0, 15, 15);
  return QIcon(pixmap);
}

// Buttons other than left, right and middle, Qt::NoButton among them, become kOther.
PointerButton ButtonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return PointerButton::kLeft;
    case Qt::RightButton:
      return PointerButton::kRight;
    case Qt::MiddleButton:
      return PointerButton::kMiddle;
    default:
      return PointerButton::kOther;
  }
}

}  // namespace

DrawView::DrawView(TForm1& form, SurfaceView* surface, PictureView* preview, QMenuBar* bar,
                   QAction* before, QWidget* window, Runner run)
    : QObject(window),
      form_(form),
      surface_(surface),
      preview_(preview),
      window_(window),
      run_(std::move(run)),
      tools_(std::make_unique<DrawTools>(form)) {
  // Load runs before choices_changed is set here and before the menu exists, so the stored choices
  // are applied without being saved back and without touching the recent colours menu.
  Load();
  // From here on, each change of the choices that the tools report is written to the user's
  // settings at once, and the recent colours menu is rebuilt.
  tools_->choices_changed = [this] {
    Save();
    FillRecentColours();
  };
  BuildMenu(bar, before);
  // The surface draws through the viewport that tools_ owns.
  surface_->SetViewport(&tools_->View());
  // An application-wide filter, so Space is seen whichever widget has the focus; eventFilter
  // decides whether it is taken.
  qApp->installEventFilter(this);
}

DrawView::~DrawView() {
  qApp->removeEventFilter(this);
  // The viewport belongs to tools_, which goes away with this object, so the surface is left
  // pointing at none.
  surface_->SetViewport(nullptr);
}

void DrawView::BuildMenu(QMenuBar* bar, QAction* before) {
  menu_ = new QMenu(bar);
  bar->insertMenu(before, menu_);
  // Every action made here runs its handler through run_ with a whole-window refresh; `on` is the
  // action's checked state after the trigger, and false for actions that can't be checked.
  auto add = [this](const QKeySequence& key, auto&& act) {
    QAction* action = menu_->addAction(QString());
    if (!key.isEmpty()) action->setShortcut(key);
    connect(action, &QAction::triggered, this,
            [this, act](bool on) { run_([&] { act(on); }, true); });
    return action;
  };
  DrawTools& t = *tools_;
  freehand_ = add(QKeySequence(Qt::Key_B), [&t](bool on) { t.SetFreehand(on); });
  // The three tool actions can be checked but are not grouped: unchecking Bucket or Eyedropper
  // goes back to kDraw, and Refresh sets each check from the model.
  bucket_ = add(QKeySequence(Qt::Key_K),
                [&t](bool on) { t.SetTool(on ? PressTool::kBucket : PressTool::kDraw); });
  eyedropper_ = add(QKeySequence(Qt::Key_I),
                    [&t](bool on) { t.SetTool(on ? PressTool::kEyedropper : PressTool::kDraw); });
  for (QAction* a : {freehand_, bucket_, eyedropper_}) a->setCheckable(true);
  menu_->addSeparator();
  // An empty key sequence gives the action no shortcut.
  colour_ = add({}, [this](bool) { OpenColourDialog(); });
  recent_ = menu_->addMenu(QString());
  smooth_ = add({}, [&t](bool on) {
    DrawChoices c = t.Choices();
    c.smooth = on;
    t.SetChoices(c);
  });
  smooth_->setCheckable(true);
  stabiliser_menu_ = menu_->addMenu(QString());
  stabiliser_ = new QActionGroup(this);
  // The level is the Stabiliser value itself, so indexes 0, 1 and 2 must stay in the order of the
  // Off, Low and High texts; the QActionGroup is exclusive, so only one level is checked at a
  // time.
  for (int level = 0; level < 3; ++level) {
    QAction* a = stabiliser_menu_->addAction(QString());
    a->setCheckable(true);
    stabiliser_->addAction(a);
    stabiliser_levels_[level] = a;
    connect(a, &QAction::triggered, this, [this, level] {
      run_(
          [&] {
            DrawChoices c = tools_->Choices();
            c.pen.stabiliser = static_cast<Stabiliser>(level);
            tools_->SetChoices(c);
          },
          true);
    });
  }
  settings_action_ = add({}, [this](bool) { OpenSettings(); });
  menu_->addSeparator();
  zoom_in_ = add(QKeySequence::ZoomIn, [&t](bool) { t.ZoomIn(); });
  // Replaces the one shortcut that add set with two, so Ctrl+= zooms in as well as the platform's
  // Zoom In key.
  zoom_in_->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
  zoom_out_ = add(QKeySequence::ZoomOut, [&t](bool) { t.ZoomOut(); });
  fit_ = add(QKeySequence(Qt::CTRL | Qt::Key_0), [&t](bool) { t.Fit(); });
  actual_size_ = add(QKeySequence(Qt::CTRL | Qt::Key_1), [&t](bool) { t.ActualSize(); });
  // The texts are set last, once every action and submenu they name exists.
  FillRecentColours();
  Retranslate();
}

void DrawView::Retranslate() {
  // Remembered so that Refresh retranslates only when the form's shown language has changed.
  language_ = form_.ShownLanguage();
  UseJapaneseTexts(language_ == kLanguageJp);
  menu_->setTitle(tr("&Draw"));
  freehand_->setText(tr("&Freehand"));
  bucket_->setText(tr("&Bucket Fill"));
  eyedropper_->setText(tr("&Eyedropper"));
  colour_->setText(tr("&Colour…"));
  recent_->setTitle(tr("&Recent Colours"));
  smooth_->setText(tr("&Smoothed Edges"));
  stabiliser_menu_->setTitle(tr("Stabi&liser"));
  stabiliser_levels_[0]->setText(tr("Off"));
  stabiliser_levels_[1]->setText(tr("Low"));
  stabiliser_levels_[2]->setText(tr("High"));
  settings_action_->setText(tr("Drawin&g Settings…"));
  zoom_in_->setText(tr("Zoom &In"));
  zoom_out_->setText(tr("Zoom &Out"));
  fit_->setText(tr("Fi&t"));
  actual_size_->setText(tr("&100 %"));
  // The settings window's texts exist only after OpenSettings has built it; the six labels follow
  // its rows: width, least width, softness, tolerance, gap, colour.
  if (settings_ != nullptr) {
    settings_->setWindowTitle(tr("Drawing Settings"));
    const QString labels[] = {tr("Width"),
                              tr("Least width (pressure)"),
                              tr("Pressure softness"),
                              tr("Tolerance"),
                              tr("Gap closing"),
                              tr("Colour")};
    for (int i = 0; i < 6; ++i) settings_labels_[i]->setText(labels[i]);
  }
  if (colour_dialog_ != nullptr) colour_dialog_->setWindowTitle(tr("Pen and Fill Colour"));
}

void DrawView::FillRecentColours() {
  // Rebuilt from scratch on every change; each action carries its colour by value, and the menu is
  // disabled while the list is empty.
  recent_->clear();
  for (const ColorWord colour : tools_->Choices().recent) {
    // Each entry is named with QColor::name(), in the #rrggbb form.
    QAction* a = recent_->addAction(Swatch(colour), ToQColor(colour).name());
    connect(a, &QAction::triggered, this,
            [this, colour] { run_([&] { tools_->SetColour(colour); }, true); });
  }
  recent_->setEnabled(!tools_->Choices().recent.empty());
}

// ---- The choices, kept for the user ----

void DrawView::Load() {
  // Kept under the Draw group of the user's own settings for organisation and application Kestrin;
  // every key falls back to the DrawChoices default when it is absent.
  QSettings stored("Kestrin", "Kestrin");
  stored.beginGroup("Draw");
  DrawChoices c;
  c.pen.width = stored.value("width", c.pen.width).toInt();
  c.pen.least_width = stored.value("least_width", c.pen.least_width).toInt();
  c.pen.softness = stored.value("softness", c.pen.softness).toInt();
  c.pen.stabiliser = static_cast<Stabiliser>(
      stored.value("stabiliser", static_cast<int>(c.pen.stabiliser)).toInt());
  c.smooth = stored.value("smooth", c.smooth).toBool();
  c.tolerance = stored.value("tolerance", c.tolerance).toInt();
  c.gap = stored.value("gap", c.gap).toInt();
  // Colours are stored as names; an unreadable colour name keeps the default, and unreadable
  // recent entries are skipped.
  const QColor colour(stored.value("colour", ToQColor(c.colour).name()).toString());
  if (colour.isValid()) c.colour = FromQColor(colour);
  for (const QString& name : stored.value("recent").toStringList()) {
    const QColor recent(name);
    if (recent.isValid()) c.recent.push_back(FromQColor(recent));
  }
  // The callback is taken off while the loaded choices are set, so loading never calls Save or
  // FillRecentColours, and is put back afterwards.
  const auto changed = tools_->choices_changed;
  tools_->choices_changed = nullptr;
  tools_->SetChoices(c);
  tools_->choices_changed = changed;
}

// Writes the same keys that Load reads, with colours as QColor names and the recent colours as a
// string list.
void DrawView::Save() const {
  const DrawChoices& c = tools_->Choices();
  QSettings stored("Kestrin", "Kestrin");
  stored.beginGroup("Draw");
  stored.setValue("width", c.pen.width);
  stored.setValue("least_width", c.pen.least_width);
  stored.setValue("softness", c.pen.softness);
  stored.setValue("stabiliser", static_cast<int>(c.pen.stabiliser));
  stored.setValue("smooth", c.smooth);
  stored.setValue("tolerance", c.tolerance);
  stored.setValue("gap", c.gap);
  stored.setValue("colour", ToQColor(c.colour).name());
  QStringList recent;
  for (const ColorWord colour : c.recent) recent.push_back(ToQColor(colour).name());
  stored.setValue("recent", recent);
}

// ---- The settings window and the colour dialog ----

void DrawView::OpenSettings() {
  // Built on the first opening, then only hidden and shown again; window_ owns it as its parent.
  if (settings_ == nullptr) {
    settings_ = new QDialog(window_);
    auto* layout = new QFormLayout(settings_);
    // Each spin box pushes all five numeric fields to the model whenever its value changes.
    auto box = [this](int low, int high, const char* suffix) {
      auto* spin = new QSpinBox(settings_);
      spin->setRange(low, high);
      spin->setSuffix(QString::fromUtf8(suffix));
      connect(spin, &QSpinBox::valueChanged, this, [this] { ChoicesFromSettings(); });
      return spin;
    };
    width_ = box(kLeastPenWidth, kMostPenWidth, " px");
    least_width_ = box(kLeastPenWidth, kMostPenWidth, " px");
    softness_ = box(0, kMostSoftness, " %");
    tolerance_ = box(0, kMostFillTolerancePercent, " %");
    gap_ = box(0, kMostFillGap, " px");
    colour_button_ = new QToolButton(settings_);
    colour_button_->setIconSize(QSize(32, 16));
    connect(colour_button_, &QToolButton::clicked, this, [this] { OpenColourDialog(); });
    // The row order sets each label's index in settings_labels_, which Retranslate fills in the
    // same order.
    int row = 0;
    for (QWidget* field : std::initializer_list<QWidget*>{width_, least_width_, softness_,
                                                          tolerance_, gap_, colour_button_}) {
      settings_labels_[row] = new QLabel(settings_);
      layout->addRow(settings_labels_[row++], field);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, settings_);
    // Close only hides the window, so the built window and its fields are reused at the next
    // opening.
    connect(buttons, &QDialogButtonBox::rejected, settings_, &QDialog::hide);
    layout->addRow(buttons);
    Retranslate();
  }
  // The fields are filled from the current choices at every opening, with their signals blocked.
  Refresh();
  settings_->show();
  settings_->raise();
  settings_->activateWindow();
}

void DrawView::ChoicesFromSettings() {
  // Starts from the current choices, so the colour, the smoothing and the stabiliser are kept;
  // SetChoices is called only when some field differs.
  DrawChoices c = tools_->Choices();
  c.pen.width = width_->value();
  c.pen.least_width = least_width_->value();
  c.pen.softness = softness_->value();
  c.tolerance = tolerance_->value();
  c.gap = gap_->value();
  if (c != tools_->Choices()) tools_->SetChoices(c);
}

void DrawView::OpenColourDialog() {
  // Made once with window_ as its parent; colorSelected arrives when the user accepts a colour,
  // and the choice goes through run_ like a menu action.
  if (colour_dialog_ == nullptr) {
    colour_dialog_ = new QColorDialog(window_);
    connect(colour_dialog_, &QColorDialog::colorSelected, this, [this](const QColor& colour) {
      run_([&] { tools_->SetColour(FromQColor(colour)); }, true);
    });
    Retranslate();
  }
  // The recent colours wait among the dialog's own.
  const std::vector<ColorWord>& recent = tools_->Choices().recent;
  // Fills the dialog's custom slots from the first one, with as many recent colours as both allow:
  // three recent colours take slots 0 to 2, and the other slots keep what they held.
  for (int i = 0; i < QColorDialog::customCount() && i < static_cast<int>(recent.size()); ++i) {
    QColorDialog::setCustomColor(i, ToQColor(recent[static_cast<std::size_t>(i)]));
  }
  colour_dialog_->setCurrentColor(ToQColor(tools_->Choices().colour));
  // open() shows the dialog window-modal and returns at once; the result comes through
  // colorSelected.
  colour_dialog_->open();
}

// ---- Input ----

void DrawView::Pointer(const SurfaceView::Pointer& pointer) {
  PointerEvent e;
  e.x = pointer.position.x();
  e.y = pointer.position.y();
  e.button = ButtonOf(pointer.button);
  e.shift = pointer.modifiers.testFlag(Qt::ShiftModifier);
  e.alt = pointer.modifiers.testFlag(Qt::AltModifier);
  e.pressure = pointer.pressure;
  // Pressure counts as known only for tablet input.
  e.has_pressure = pointer.tablet;
  e.eraser_end = pointer.eraser_end;
  DrawTools& t = *tools_;
  switch (pointer.kind) {
    case SurfaceView::Pointer::kPress:
      run_([&] { t.Press(e); }, true);
      break;
    case SurfaceView::Pointer::kMove:
      // While a stroke or a pan follows the pointer only the surface
      // changes: the rest of the window is left as it is.
      run_([&] { t.Move(e); }, !t.Stroking() && !t.Panning());
      break;
    case SurfaceView::Pointer::kRelease:
      run_([&] { t.Release(e); }, true);
      break;
  }
}

// Returns whether the tools took the wheel; Control held is passed to them as its own flag.
bool DrawView::Wheel(QPointF position, int units, Qt::KeyboardModifiers modifiers) {
  bool taken = false;
  run_(
      [&] {
        taken = tools_->Wheel(position.x(), position.y(), units,
                              modifiers.testFlag(Qt::ControlModifier));
      },
      true);
  return taken;
}

// Goes straight to the tools, without run_, so no refresh follows.
void DrawView::Leave() { tools_->Leave(); }

bool DrawView::SpaceDown() {
  // Remembered so that the key's repeats and its release answer the same as this press.
  space_taken_ = tools_->SpaceDown();
  Refresh();
  return space_taken_;
}

bool DrawView::SpaceUp() {
  // A release is taken only when its press was, whatever the tools answer to it.
  const bool taken = space_taken_;
  space_taken_ = false;
  tools_->SpaceUp();
  Refresh();
  return taken;
}

void DrawView::Settle() { tools_->Settle(); }

bool DrawView::eventFilter(QObject* watched, QEvent* event) {
  // Only Space pressed or released with no modifier is handled here; every other event passes to
  // QObject's filter.
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
    return QObject::eventFilter(watched, event);
  }
  const auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Space || key->modifiers() != Qt::NoModifier) {
    return QObject::eventFilter(watched, event);
  }
  // Held, the key repeats: those are taken with it.
  if (key->isAutoRepeat()) return space_taken_;
  if (event->type() == QEvent::KeyRelease) return SpaceUp();
  // A press is taken only when the cursor is over the visible surface and its window is active;
  // otherwise SpaceDown is not called and the key goes on to the focused widget.
  const bool over_surface =
      surface_->isVisible() && surface_->rect().contains(surface_->mapFromGlobal(QCursor::pos()));
  return over_surface && surface_->window()->isActiveWindow() && SpaceDown();
}

void DrawView::Refresh() {
  if (language_ != form_.ShownLanguage()) Retranslate();
  DrawTools& t = *tools_;
  // The model follows the current picture before any state below is read from it.
  t.FollowPicture();
  const DrawChoices& c = t.Choices();
  freehand_->setChecked(t.Freehand());
  bucket_->setChecked(t.Tool() == PressTool::kBucket);
  eyedropper_->setChecked(t.Tool() == PressTool::kEyedropper);
  smooth_->setChecked(c.smooth);
  // Checking one level unchecks the others through the exclusive group.
  stabiliser_levels_[static_cast<int>(c.pen.stabiliser)]->setChecked(true);
  colour_->setIcon(Swatch(c.colour));
  preview_->SetScale(t.View().Zoom());
  if (settings_ != nullptr) {
    // Blocked so that setting the spin boxes does not call ChoicesFromSettings and write the same
    // values back.
    const QSignalBlocker blockers[] = {QSignalBlocker(width_), QSignalBlocker(least_width_),
                                       QSignalBlocker(softness_), QSignalBlocker(tolerance_),
                                       QSignalBlocker(gap_)};
    width_->setValue(c.pen.width);
    least_width_->setValue(c.pen.least_width);
    softness_->setValue(c.pen.softness);
    tolerance_->setValue(c.tolerance);
    gap_->setValue(c.gap);
    colour_button_->setIcon(Swatch(c.colour));
  }
  // The pointer shows what a press does.
  if (t.Panning()) {
    surface_->setCursor(Qt::ClosedHandCursor);
  } else if (space_taken_) {
    surface_->setCursor(Qt::OpenHandCursor);
  } else if (t.Freehand() || t.Tool() != PressTool::kDraw) {
    surface_->setCursor(Qt::CrossCursor);
  } else {
    surface_->unsetCursor();
  }
}

}  // namespace kestrin::gui

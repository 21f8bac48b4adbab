// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/sheet_window.h"

#include <QAction>
#include <QComboBox>
#include <QDropEvent>
#include <QFileSystemWatcher>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "animation/animation_settings.h"
#include "frames/frames.h"
#include "gui/language.h"
#include "gui/main_window.h"
#include "gui/player_window.h"
#include "gui/shown_text.h"

namespace kestrin::gui {

namespace {

// Thumbnails are read at the largest row size and drawn smaller.
constexpr int kThumbWidth = 192;
// Rows show thumbnails at one of these sizes. Each one is 4:3 like the thumbnail, and the largest
// equals it, so Large draws thumbnails at the size they were read.
constexpr int kThumbHeight = 144;
constexpr QSize kRowSizes[] = {{64, 48}, {112, 84}, {192, 144}};
// Indexed like kRowSizes. The words are marked for translation here and translated in Retranslate,
// where they fill the row-size box as "Rows: Small" and so on.
constexpr const char* kRowSizeTexts[] = {QT_TRANSLATE_NOOP("kestrin::gui::SheetWindow", "Small"),
                                         QT_TRANSLATE_NOOP("kestrin::gui::SheetWindow", "Medium"),
                                         QT_TRANSLATE_NOOP("kestrin::gui::SheetWindow", "Large")};
// Item data roles. The "No drawings" placeholder carries none of them, so SelectedNumber and
// SelectedDrawing read an invalid QVariant there and return -1.
constexpr int kNumberRole = Qt::UserRole;
constexpr int kDrawingRole = Qt::UserRole + 1;
constexpr int kDialogueRole = Qt::UserRole + 2;
// The sound's column at the right of the rows, the dialogue's left of it.
constexpr int kWaveWidth = 72;
// The dialogue box ends where the sound column begins, at 72 + 110 = 182 pixels from the row's
// right edge.
constexpr int kDialogueWidth = 110;
// The operations in the order of their buttons: the six of the core, then
// open on the surface, undo, and the exposures', the scene's and the
// dialogue's.
enum : int {
  // Indexes 0 to 5 reach Run as static_cast<SheetAction>(index), so the first six texts and keys
  // pair with those enum values by number.
  kOpenAction = 6,
  kUndoAction,
  kExposeAction,
  kIndependentAction,
  kLengthAction,
  kSoundLengthAction,
  kDialogueAction,
  // 13. Both kActionTexts and BuildButtons' keys are checked against this count at compile time.
  kActionCount
};
constexpr const char* kActionTexts[] = {
    QT_TRANSLATE_NOOP("kestrin::gui::SheetWindow", "Hold longer"),
    QT_TRANSLATE_NOOP("kestrin::gui::SheetWindow", "Hold shorter"),
    QT_TRANSLATE_NOOP("kestrin::gui::SheetWindow", "Duplicate"),
    QT_TRANSLATE_NOOP("kestrin::gui::SheetWindow", "Delete"),
    QT_TRANSLATE_NOOP("kestrin::gui::SheetWindow", "Earlier"),
    QT_TRANSLATE_NOOP("kestrin::gui::SheetWindow", "Later"),
    QT_TRANSLATE_NOOP("kestrin::gui::SheetWindow", "Open on surface"),
    QT_TRANSLATE_NOOP("kestrin::gui::SheetWindow", "Undo"),
    QT_TRANSLATE_NOOP("kestrin::gui::SheetWindow", "Expose here…"),
    QT_TRANSLATE_NOOP("kestrin::gui::SheetWindow", "Make independent"),
    QT_TRANSLATE_NOOP("kestrin::gui::SheetWindow", "Scene length…"),
    QT_TRANSLATE_NOOP("kestrin::gui::SheetWindow", "As long as the sound"),
    QT_TRANSLATE_NOOP("kestrin::gui::SheetWindow", "Dialogue…")};
static_assert(std::size(kActionTexts) == kActionCount);

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Pads to at least three digits, for example 7 gives "007", while 1234 stays "1234".
QString Number(long long number) {
  return QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'));
}

// What the sheet says, in the window's language, one line.
QString Said(const animation::SheetOutcome& outcome) {
  // With no messages, the outcome's failure text is shown instead.
  if (outcome.said.empty()) return ShownText(outcome.failure);
  QStringList sentences;
  // Each message is translated separately, and the sentences are joined with single spaces into
  // one status line.
  for (const animation::Message& message : outcome.said) sentences << Say(message);
  return sentences.join(QLatin1Char(' '));
}

QString StampText(const FileStamp& stamp) {
  // The file's inode, modification time in nanoseconds and size. A sound file replaced or
  // rewritten gives a different key in LoadSound.
  return QStringLiteral("%1:%2:%3").arg(stamp.inode).arg(stamp.modified_ns).arg(stamp.size);
}

// A thumbnail's blue, green, red rows as Qt's picture.
QImage ToImage(const Raster& thumbnail) {
  // A null QImage, which ThumbnailRead ignores, so the row keeps WaitingPicture.
  if (thumbnail.Empty()) return {};
  QImage image(thumbnail.Width(), thumbnail.Height(), QImage::Format_RGB32);
  for (int y = 0; y < thumbnail.Height(); ++y) {
    const std::uint8_t* in = thumbnail.Row(y);
    // Each raster row holds 3 bytes per pixel in blue, green, red order. qRgb wants red first,
    // hence indexes 2, 1, 0.
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < thumbnail.Width(); ++x, in += 3) out[x] = qRgb(in[2], in[1], in[0]);
  }
  return image;
}

// A held number's picture: the hold's line down the middle.
const QPixmap& HoldPicture() {
  // Built once, on first use, at thumbnail size; the list's icon size scales it down for smaller
  // rows.
  static const QPixmap picture = [] {
    QPixmap p(kThumbWidth, kThumbHeight);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setPen(QPen(QColor(150, 150, 150), 2));
    painter.drawLine(kThumbWidth / 2, 0, kThumbWidth / 2, kThumbHeight);
    return p;
  }();
  return picture;
}

// A drawing's picture until its thumbnail is read.
const QPixmap& WaitingPicture() {
  // A flat light grey at thumbnail size, shared by every row still waiting.
  static const QPixmap picture = [] {
    QPixmap p(kThumbWidth, kThumbHeight);
    p.fill(QColor(220, 220, 220));
    return p;
  }();
  return picture;
}

}  // namespace

// Paints each row as the list does, then the sound's slice under its frame
// number in a column at the right: the span from the lowest to the highest
// sample across the middle, the loudness darker inside it.
class WaveColumn : public QStyledItemDelegate {
 public:
  // Made with no parent; the constructor then parents it to the rows list, so it is deleted with
  // the list, which the sheet owns.
  explicit WaveColumn(const SheetWindow& sheet) : QStyledItemDelegate(nullptr), sheet_(sheet) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // The list's own drawing (icon and text) comes first, so the dialogue box and wave band are
    // painted over the row's right end.
    QStyledItemDelegate::paint(painter, option, index);
    const QString dialogue = index.data(kDialogueRole).toString();
    if (!dialogue.isEmpty()) {
      // For a row whose right edge is R, the box spans R-182 to R-77: 106 pixels wide, leaving a
      // 4-pixel gap before the wave band.
      const QRect box(option.rect.right() - kWaveWidth - kDialogueWidth, option.rect.top(),
                      kDialogueWidth - 4, option.rect.height());
      painter->save();
      painter->fillRect(box, QColor(255, 250, 225));
      painter->setPen(QColor(90, 40, 0));
      // Elided to the box width minus 6: the 4-pixel left inset plus a 2-pixel margin.
      painter->drawText(
          box.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
          painter->fontMetrics().elidedText(dialogue, Qt::ElideRight, box.width() - 6));
      painter->restore();
    }
    const QVariant number = index.data(kNumberRole);
    // Rows without a frame number, such as the placeholder, get no band. Neither do any rows while
    // the sheet shows no sound.
    if (!sheet_.ShowsSound() || !number.isValid()) return;
    const animation::WaveSlice slice = sheet_.SliceAt(number.toLongLong());
    const QRect band(option.rect.right() - kWaveWidth, option.rect.top(), kWaveWidth,
                     option.rect.height());
    const int middle = band.left() + band.width() / 2;
    // Pixels per unit of sample value. With the band 72 wide this is 34 times WaveScale; at scale
    // 2 a sample of 0.5 reaches 34 pixels right of the middle.
    const double half = (band.width() / 2.0 - 2) * sheet_.WaveScale();
    painter->save();
    painter->fillRect(band, QColor(236, 242, 248));
    const auto at = [&](double v) { return middle + static_cast<int>(std::lround(v * half)); };
    // Clamped to the band, since the scale can push a sample past its edges.
    const int low = std::max(at(slice.low), band.left());
    const int high = std::min(at(slice.high), band.right());
    // At least 1 pixel wide, so a silent frame still shows a thin line.
    painter->fillRect(QRect(low, band.top() + 1, std::max(high - low, 1), band.height() - 2),
                      QColor(110, 150, 200));
    // Symmetric about the middle and 2*loud+1 wide. For example, loudness 0.1 with half 34 gives
    // lround(3.4) = 3, so the bar is 7 pixels.
    const int loud = static_cast<int>(std::lround(slice.loudness * half));
    painter->fillRect(QRect(middle - loud, band.top() + 1, 2 * loud + 1, band.height() - 2),
                      QColor(40, 80, 140));
    painter->setPen(QColor(170, 185, 200));
    painter->drawLine(middle, band.top(), middle, band.bottom());
    painter->restore();
  }

 private:
  const SheetWindow& sheet_;
};

// The rows; a row dropped on another moves its drawing there.
class SheetList : public QListWidget {
 public:
  explicit SheetList(QWidget* parent) : QListWidget(parent) {}
  std::function<void(int row)> on_drop;
  // A drop with Ctrl held exposes the drawing there instead.
  std::function<void(int row)> on_expose_drop;

 protected:
  void dropEvent(QDropEvent* event) override {
    // -1 when the drop lands outside every item, for example below the last row.
    const int row = indexAt(event->position().toPoint()).row();
    const bool expose = (event->modifiers() & Qt::ControlModifier) != 0;
    // The folder decides the order: the items are never moved here.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (row < 0) return;
    // A Ctrl drop with no on_expose_drop set, or a plain drop with no on_drop, does nothing.
    if (expose && on_expose_drop) {
      on_expose_drop(row);
    } else if (!expose && on_drop) {
      on_drop(row);
    }
  }
};

SheetWindow::SheetWindow(MainWindow& window)
    : QWidget(&window, Qt::Window),
      window_(window),
      directory_(window.Form().Directory()),
      model_(directory_),
      cancelled_(std::make_shared<std::atomic<bool>>(false)) {
  setObjectName("ExposureSheet");
  // The thumbnail reads and the sound read share these two threads.
  pool_.setMaxThreadCount(2);
  auto* layout = new QVBoxLayout(this);
  rows_ = new SheetList(this);
  rows_->setObjectName("SheetRows");
  thumb_size_ = kRowSizes[0];
  rows_->setIconSize(thumb_size_);
  rows_->setUniformItemSizes(true);
  rows_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Enables dragging rows inside the list. SheetList turns each drop into a folder operation
  // instead of an item move.
  rows_->setDragDropMode(QAbstractItemView::InternalMove);
  rows_->setContextMenuPolicy(Qt::CustomContextMenu);
  rows_->on_drop = [this](int row) { MoveTo(row); };
  // The dragged row is still current here, so its drawing is read before the target row is
  // selected. ExposeHere then takes the target frame number from the new current row.
  rows_->on_expose_drop = [this](int row) {
    const long long drawing = SelectedDrawing();
    rows_->setCurrentRow(row);
    if (drawing >= 0) ExposeHere(drawing);
  };
  rows_->setItemDelegate(new WaveColumn(*this));
  // Parented to the list so it is deleted with it.
  rows_->itemDelegate()->setParent(rows_);
  connect(rows_, &QListWidget::itemDoubleClicked, this, [this] { OpenOnSurface(); });
  connect(rows_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ShowContextMenu(at); });
  layout->addWidget(rows_);
  BuildButtons();
  status_ = new QLabel(this);
  status_->setObjectName("SheetStatus");
  status_->setWordWrap(true);
  layout->addWidget(status_);
  copy_button_ = new QPushButton(this);
  copy_button_->setObjectName("SheetCopyInstead");
  copy_button_->setAutoDefault(false);
  copy_button_->hide();
  connect(copy_button_, &QPushButton::clicked, this, [this] { CopyInstead(); });
  layout->addWidget(copy_button_);
  // A burst of changes (an operation's steps) is listed once.
  rescan_.setSingleShot(true);
  rescan_.setInterval(50);
  connect(&rescan_, &QTimer::timeout, this, [this] { Rescan(); });
  watcher_ = new QFileSystemWatcher(this);
  watcher_->addPath(Q(directory_));
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { rescan_.start(); });
  connect(&follow_, &QTimer::timeout, this, [this] { FollowPlayer(); });
  // Polled every 200 ms: FollowPlayer highlights the row of the frame the player shows.
  follow_.start(200);
  resize(420, 720);
  // The row size is the user's, kept as the light table's choices are.
  SetRowSize(QSettings("Kestrin", "Kestrin").value("Sheet/row_size", 0).toInt());
  connect(row_size_, &QComboBox::currentIndexChanged, this,
          [](int i) { QSettings("Kestrin", "Kestrin").setValue("Sheet/row_size", i); });
  // Sets every text before the first listing, since ShowFrames uses tr for the placeholder.
  Retranslate();
  Rescan();
}

// The flag makes started tasks return before posting results. clear drops tasks not yet started,
// and waitForDone waits for running ones, so none outlives the sheet.
SheetWindow::~SheetWindow() {
  cancelled_->store(true);
  pool_.clear();
  pool_.waitForDone();
}

void SheetWindow::BuildButtons() {
  auto* grid = new QGridLayout();
  // One key per action index. The empty sequence at kSoundLengthAction leaves that action on its
  // button and the menu only.
  const QKeySequence keys[] = {
      QKeySequence(Qt::Key_Plus),         QKeySequence(Qt::Key_Minus),
      QKeySequence(Qt::CTRL | Qt::Key_D), QKeySequence(Qt::Key_Delete),
      QKeySequence(Qt::ALT | Qt::Key_Up), QKeySequence(Qt::ALT | Qt::Key_Down),
      QKeySequence(Qt::Key_Return),       QKeySequence(Qt::CTRL | Qt::Key_Z),
      QKeySequence(Qt::CTRL | Qt::Key_E), QKeySequence(Qt::CTRL | Qt::Key_I),
      QKeySequence(Qt::CTRL | Qt::Key_L), QKeySequence(),
      QKeySequence(Qt::CTRL | Qt::Key_T)};
  static_assert(std::size(keys) == kActionCount);
  for (int i = 0; i < kActionCount; ++i) {
    AddAction(i, keys[i]);
    auto* button = new QPushButton(this);
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::NoFocus);
    // The button triggers the same QAction as the shortcut and the context menu, so all three run
    // one lambda.
    connect(button, &QPushButton::clicked, actions_.back(), &QAction::trigger);
    buttons_.push_back(button);
    // Two columns, index i at row i/2, column i%2. The row-size box then takes the free cell
    // beside the thirteenth button.
    grid->addWidget(button, i / 2, i % 2);
  }
  // "=" is "+" without Shift on most keyboards.
  actions_[0]->setShortcuts({QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal)});
  // Return on the main keyboard and Enter on the keypad both open.
  actions_[kOpenAction]->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
  row_size_ = new QComboBox(this);
  row_size_->setObjectName("SheetRowSize");
  row_size_->setFocusPolicy(Qt::NoFocus);
  // Three empty entries; Retranslate names them.
  for (int i = 0; i < 3; ++i) row_size_->addItem(QString());
  // SetRowSize sets the index only when it differs. The nested call this signal makes therefore
  // finds it equal and does not recurse further.
  connect(row_size_, &QComboBox::currentIndexChanged, this, [this](int i) { SetRowSize(i); });
  grid->addWidget(row_size_, kActionCount / 2, kActionCount % 2);
  // The constructor's vertical layout. Called after the rows were added, this places the button
  // grid between the rows and the status line.
  static_cast<QVBoxLayout*>(layout())->addLayout(grid);
  // The sheet is a window of its own, so Edit → Undo there is the sheet's
  // undo (the drawing window's Edit menu undoes the surface).
  auto* bar = new QMenuBar(this);
  edit_menu_ = bar->addMenu(QString());
  edit_menu_->addAction(actions_[kUndoAction]);
  // Gives the sheet its own menu bar holding the Edit menu with the sheet's Undo.
  layout()->setMenuBar(bar);
}

void SheetWindow::SetRowSize(int size) {
  // Only the three sizes of kRowSizes; any other index is ignored.
  if (size < 0 || size > 2) return;
  if (row_size_->currentIndex() != size) row_size_->setCurrentIndex(size);
  thumb_size_ = kRowSizes[size];
  rows_->setIconSize(thumb_size_);
  ShowFrames();
}

void SheetWindow::AddAction(int which, const QKeySequence& key) {
  auto* action = new QAction(this);
  action->setShortcut(key);
  // The shortcuts work anywhere in the sheet window, and not while the drawing window has focus.
  action->setShortcutContext(Qt::WindowShortcut);
  connect(action, &QAction::triggered, this, [this, which] {
    switch (which) {
      case kOpenAction:
        return OpenOnSurface();
      case kUndoAction:
        // The lambda returns void; the bool result only matters to callers that use Undo directly.
        return static_cast<void>(Undo());
      case kExposeAction:
        return AskToExpose();
      case kIndependentAction:
        return static_cast<void>(MakeIndependent());
      case kLengthAction:
        return AskSceneLength();
      case kSoundLengthAction:
        return static_cast<void>(SceneAsLongAsSound());
      case kDialogueAction:
        return AskDialogue();
      default:
        return static_cast<void>(Run(static_cast<SheetAction>(which)));
    }
  });
  addAction(action);
  // Called for indexes in order from 0, so actions_[which] is the action for which.
  actions_.push_back(action);
}

void SheetWindow::Retranslate() {
  QString title = Q(window_.Form().ExposureSheet1.caption);
  // Mnemonic ampersands and the ellipsis are dropped from the menu caption. A caption like
  // "E&xposure sheet…" becomes "Exposure sheet".
  setWindowTitle(title.remove(QLatin1Char('&')).remove(QStringLiteral("…")));
  edit_menu_->setTitle(Q(window_.Form().Edit3.caption));
  // actions_ and buttons_ were filled together, one per index, so they have the same length and
  // order.
  for (std::size_t i = 0; i < actions_.size(); ++i) {
    const QString text = tr(kActionTexts[i]);
    actions_[i]->setText(text);
    buttons_[i]->setText(text);
    buttons_[i]->setToolTip(actions_[i]->shortcut().toString(QKeySequence::NativeText));
  }
  for (int i = 0; i < 3; ++i) {
    row_size_->setItemText(i, tr("Rows: %1").arg(tr(kRowSizeTexts[i])));
  }
  copy_button_->setText(tr("Copy instead"));
  // Rebuilds the rows so the placeholder text follows the new language.
  ShowFrames();
}

QListWidget* SheetWindow::Rows() const { return rows_; }

QString SheetWindow::Status() const { return status_->text(); }

bool SheetWindow::CopyOffered() const { return !copy_button_->isHidden(); }

void SheetWindow::Rescan() {
  const std::string failure = model_.Rescan();
  // Neither message clears an older status line; a dialogue problem replaces a rescan failure.
  if (!failure.empty()) status_->setText(InWindowLanguage(failure));
  if (!model_.DialogueProblem().empty()) status_->setText(ShownText(model_.DialogueProblem()));
  ShowFrames();
  RequestThumbnails();
  // Only rereads the sound when its key changed; otherwise it only follows the span and redraws.
  LoadSound();
  // -2 matches neither a row nor "no row" (-1). FollowPlayer therefore cannot return early, and it
  // colours the freshly built rows.
  player_row_ = -2;  // shown again at the next look at the player
  FollowPlayer();
}

QString SheetWindow::RowText(const animation::SheetRow& row) const {
  // A frame with nothing on it shows only its padded number.
  if (row.Empty()) return Number(row.number);
  if (row.held) {
    // A hold spanning several frames shows as "12–15   │" with unpadded numbers; a one-frame hold
    // shows its padded number.
    return row.last > row.number ? QStringLiteral("%1–%2   │").arg(row.number).arg(row.last)
                                 : QStringLiteral("%1   │").arg(Number(row.number));
  }
  QString text = QStringLiteral("%1   %2").arg(Number(row.number), Q(row.name));
  // An exposure of an earlier frame's drawing, as paper sheets mark it.
  if (row.shared_with >= 0) text += QStringLiteral("   = %1").arg(Number(row.shared_with));
  return text;
}

void SheetWindow::ShowFrames() {
  // Returns until both the row list and the row-size box exist.
  if (rows_ == nullptr || row_size_ == nullptr) return;
  // The selected frame number, reselected after the rebuild; -1 leaves nothing selected.
  const long long kept = SelectedNumber();
  rows_->clear();
  // The old items are deleted by clear, so the map from drawing names to items is emptied with
  // them.
  items_.clear();
  if (model_.Rows().empty()) {
    rows_->addItem(tr("No drawings in this folder"));
    // Not selectable and with no data, so every action asks for a choice first.
    rows_->item(0)->setFlags(Qt::NoItemFlags);
    return;
  }
  const QColor held_colour = palette().color(QPalette::Disabled, QPalette::Text);
  QPixmap blank(thumb_size_);
  blank.fill(Qt::transparent);
  const auto& lines = model_.Lines().lines;
  for (const animation::SheetRow& row : model_.Rows()) {
    auto* item = new QListWidgetItem(RowText(row));
    if (row.Empty()) {
      item->setIcon(blank);
      item->setForeground(held_colour);
    } else if (!row.held) {
      const auto cached = thumbnails_.constFind(Q(row.name));
      // A thumbnail entry whose file changed has its picture reset to null by RequestThumbnails,
      // so the row waits until the new read arrives.
      item->setIcon(cached != thumbnails_.constEnd() && !cached->picture.isNull()
                        ? cached->picture
                        : WaitingPicture());
      items_.insert(Q(row.name), item);
    } else {
      item->setIcon(HoldPicture());
      item->setForeground(held_colour);
    }
    item->setData(kNumberRole, row.number);
    item->setData(kDrawingRole, row.drawing);
    const auto line = lines.find(row.number);
    if (line != lines.end()) item->setData(kDialogueRole, ShownText(line->second));
    // The row height follows the icon size, plus 6 pixels.
    item->setSizeHint(QSize(-1, thumb_size_.height() + 6));
    rows_->addItem(item);
  }
  if (kept >= 0) Select(kept);
}

void SheetWindow::Select(long long number) {
  const int row = model_.RowAt(number);
  if (row >= 0) rows_->setCurrentRow(row);
}

void SheetWindow::RequestThumbnails() {
  for (const FrameEntry& frame : model_.Frames()) {
    const QString name = Q(frame.name);
    const FileStamp stamp = StampOf(PathIn(directory_, frame.name));
    const auto cached = thumbnails_.constFind(name);
    // Reread only when the file's stamp differs from the one the cached thumbnail was read for.
    if (cached != thumbnails_.constEnd() && cached->stamp == stamp) continue;
    // A null picture under the new stamp. Rows show WaitingPicture until the read completes, and
    // older reads in flight no longer match.
    thumbnails_[name] = Thumbnail{stamp, {}};
    ++pending_;
    // Copies of the name, stamp, folder and flag, so the task reads no sheet member off the GUI
    // thread.
    pool_.start([this, name, stamp, directory = directory_, cancelled = cancelled_] {
      if (cancelled->load()) return;
      QImage image;
      try {
        image =
            ToImage(ReadFrameThumbnail(directory, name.toStdString(), kThumbWidth, kThumbHeight));
      } catch (const std::exception&) {
        // An unreadable drawing keeps the plain picture; the player and
        // Open say why.
      }
      // Checked again after the read, which can take long, so a closed sheet gets nothing posted.
      if (cancelled->load()) return;
      // The destructor waits for this task, so the sheet is still there.
      QMetaObject::invokeMethod(
          this, [this, name, stamp, image] { ThumbnailRead(name, stamp, image); },
          Qt::QueuedConnection);
    });
  }
}

void SheetWindow::LoadSound() {
  const animation::AnimationSettings settings =
      animation::LoadAnimationSettings(directory_).settings;
  const std::string path = animation::SoundPathIn(directory_, settings.sound);
  // The waveform is made while the file is read through, at the rate's
  // frame times; a new start frame only moves it.
  const QString key = QStringLiteral("%1|%2|%3|%4")
                          .arg(Q(settings.sound))
                          .arg(settings.sound.empty() ? QString() : StampText(StampOf(path)))
                          .arg(settings.fps)
                          .arg(window_.Form().ShownLanguage());
  sound_offset_ = settings.sound_offset;
  if (key == sound_key_) {
    FollowSoundSpan();
    ShowWaveform();
    return;
  }
  sound_key_ = key;
  sound_wave_.clear();
  ShowWaveform();
  // Counts reads in flight; each result decrements it, even one that arrives stale.
  ++sound_pending_;
  if (!settings.sound.empty()) SetSoundLine(ReadingSoundLine(settings.sound));
  pool_.start([this, key, settings, directory = directory_, cancelled = cancelled_] {
    if (cancelled->load()) return;
    const animation::FolderSound sound = animation::LoadFolderSound(
        directory, settings.sound, settings.fps, [cancelled] { return cancelled->load(); });
    if (cancelled->load()) return;
    QMetaObject::invokeMethod(
        this, [this, key, sound] { SoundRead(key, sound); }, Qt::QueuedConnection);
  });
}

void SheetWindow::SoundRead(const QString& key, const animation::FolderSound& sound) {
  --sound_pending_;
  // A result for an older key is dropped, since a newer read was started after it.
  if (key != sound_key_) return;
  sound_wave_ = sound.waveform;
  // No problem clears the sound line, but only if the status still shows it.
  SetSoundLine(sound.problem ? PlaysSilent(*sound.problem) : QString());
  FollowSoundSpan();
  ShowWaveform();
}

void SheetWindow::FollowSoundSpan() {
  // The rows reach the sound's end, drawn or not, so that it can be read
  // before anything is drawn.
  const std::vector<animation::SheetRow>& rows = model_.Rows();
  // Rows is a reference to the model's vector. Count and first number are taken before SetSound,
  // which can add rows to reach the sound's end.
  const std::size_t count = rows.size();
  const long long first = rows.empty() ? -1 : rows.front().number;
  const auto length = static_cast<long long>(sound_wave_.size());
  // The sound spans offset to offset plus slice count. For example, offset 10 with 48 slices gives
  // 10 to 58; with no waveform the span is 0 to 0.
  model_.SetSound(length > 0 ? sound_offset_ : 0, length > 0 ? sound_offset_ + length : 0);
  // Rows are rebuilt only when SetSound changed their count or first number.
  if (rows.size() != count || (rows.empty() ? -1 : rows.front().number) != first) ShowFrames();
}

void SheetWindow::SetSoundLine(const QString& line) {
  // A non-empty line always replaces the status. An empty one clears the status only if it still
  // shows the previous sound line, so other messages stay.
  if (!line.isEmpty()) {
    status_->setText(line);
  } else if (status_->text() == sound_line_) {
    status_->clear();
  }
  sound_line_ = line;
}

void SheetWindow::ShowWaveform() {
  wave_.clear();
  const std::vector<animation::SheetRow>& rows = model_.Rows();
  if (!sound_wave_.empty() && !rows.empty()) {
    wave_first_ = rows.front().number;
    // One slice per frame number, from the first row's number to the last row's last frame, held
    // frames included.
    const long long count = rows.back().last - wave_first_ + 1;
    wave_.resize(static_cast<std::size_t>(count));
    for (long long i = 0; i < count; ++i) {
      // Frame n takes sound slice n minus the offset. With offset 5 and rows from 1, frames 1 to 4
      // stay zero and frame 5 takes slice 0.
      const long long k = wave_first_ + i - sound_offset_;
      if (k >= 0 && k < static_cast<long long>(sound_wave_.size())) {
        wave_[static_cast<std::size_t>(i)] = sound_wave_[static_cast<std::size_t>(k)];
      }
    }
  }
  float peak = 0;
  for (const animation::WaveSlice& slice : wave_) peak = std::max({peak, -slice.low, slice.high});
  // Up to 8 times (-18 dB fills the column); silence stays flat.
  wave_scale_ = peak > 0 ? std::min(1.0 / peak, 8.0) : 1.0;
  // Repaints every row's band with the new slices and scale.
  rows_->viewport()->update();
}

animation::WaveSlice SheetWindow::SliceAt(long long number) const {
  const long long at = number - wave_first_;
  // Frame numbers outside the rows get a zero slice, drawn as a flat line.
  if (at < 0 || at >= static_cast<long long>(wave_.size())) return {};
  return wave_[static_cast<std::size_t>(at)];
}

void SheetWindow::ThumbnailRead(const QString& name, const FileStamp& stamp, const QImage& image) {
  --pending_;
  auto found = thumbnails_.find(name);
  // Dropped when the entry is gone, the file changed since this read began, or the read failed;
  // the row keeps its waiting picture.
  if (found == thumbnails_.end() || found->stamp != stamp || image.isNull()) return;
  found->picture = QPixmap::fromImage(image);
  const auto item = items_.constFind(name);
  // Only the item last registered under this name gets the icon now; ShowFrames uses the cached
  // picture on the next rebuild.
  if (item != items_.constEnd()) (*item)->setIcon(found->picture);
}

void SheetWindow::FollowPlayer() {
  PlayerWindow* player = window_.Player();
  // A hidden or absent player gives -1, which clears the highlight.
  const long long number = player != nullptr && player->isVisible() ? player->ShownNumber() : -1;
  const int row = number >= 0 ? model_.RowAt(number) : -1;
  if (row == player_row_) return;
  const QColor base = palette().color(QPalette::Base);
  // Bounds-checked because the rows may have been rebuilt with fewer items since the highlight was
  // set.
  if (player_row_ >= 0 && player_row_ < rows_->count()) {
    rows_->item(player_row_)->setBackground(base);
  }
  player_row_ = row;
  if (row >= 0) {
    rows_->item(row)->setBackground(QColor(255, 230, 140));
    // Scrolls so the played frame stays in view as playback moves on.
    rows_->scrollToItem(rows_->item(row));
  }
}

long long SheetWindow::SelectedDrawing() const {
  const QListWidgetItem* item = rows_->currentItem();
  if (item == nullptr || !item->data(kDrawingRole).isValid()) return -1;
  return item->data(kDrawingRole).toLongLong();
}

bool SheetWindow::Run(SheetAction action) {
  // The drawing on the selected row; -1 when no row, or the placeholder, is selected.
  const long long number = SelectedDrawing();
  if (number < 0) {
    status_->setText(tr("Choose a drawing first"));
    return false;
  }
  return Show(model_.Act(action, number));
}

long long SheetWindow::SelectedNumber() const {
  const QListWidgetItem* item = rows_->currentItem();
  if (item == nullptr || !item->data(kNumberRole).isValid()) return -1;
  return item->data(kNumberRole).toLongLong();
}

bool SheetWindow::Show(const animation::SheetOutcome& outcome) {
  if (outcome.ok) {
    status_->clear();
  } else {
    status_->setText(Said(outcome));
  }
  // Hidden again by any outcome that offers no copy.
  copy_button_->setVisible(outcome.copy_offered);
  // A plan refused ran nothing: the rows stay as they are.
  if (outcome.ran) {
    // The drawing window's file lists show the folder as it is now too.
    window_.Act([this] { window_.Form().FramesArrived(); });
    Rescan();
    // After Rescan, because Rescan rebuilds the rows and would lose a selection made earlier.
    if (outcome.select >= 0) Select(outcome.select);
    // The drawing window's lists and light table follow at once, not when
    // the folder's watcher gets round to it.
    TForm1& form = window_.Form();
    window_.Act([&form] { form.FramesArrived(); });
  }
  return outcome.ok;
}

bool SheetWindow::Undo() {
  if (!model_.CanUndo()) {
    status_->setText(tr("Nothing to undo in the sheet"));
    return false;
  }
  // The selected drawing goes along with the undo.
  return Show(model_.Undo(SelectedDrawing()));
}

void SheetWindow::Remember(const std::vector<SheetStep>& done) { model_.Remember(done); }

bool SheetWindow::ExposeHere(long long drawing) {
  // The target is the selected row's frame number, not its drawing.
  const long long at = SelectedNumber();
  if (at < 0) {
    status_->setText(tr("Choose a frame first"));
    return false;
  }
  return Show(model_.Expose(drawing, at));
}

void SheetWindow::AskToExpose() {
  const long long at = SelectedNumber();
  if (at < 0) {
    status_->setText(tr("Choose a frame first"));
    return;
  }
  // The drawing the row holds is the likeliest: a hold made an exposure.
  const long long suggested = std::max(SelectedDrawing(), 0LL);
  std::optional<long long> drawing;
  // A hook that, when set, replaces the dialog; an empty optional means cancelled.
  if (ask_drawing) {
    drawing = ask_drawing(suggested);
  } else {
    bool ok = false;
    const int chosen = QInputDialog::getInt(
        this, windowTitle(), tr("Expose which drawing at frame %1?").arg(Number(at)),
        static_cast<int>(suggested), 0, static_cast<int>(kHighestFrameNumber), 1, &ok);
    if (ok) drawing = chosen;
  }
  if (drawing) ExposeHere(*drawing);
}

bool SheetWindow::MakeIndependent() {
  const long long number = SelectedNumber();
  if (number < 0) {
    status_->setText(tr("Choose a drawing first"));
    return false;
  }
  return Show(model_.MakeIndependent(number));
}

bool SheetWindow::CopyInstead() {
  // Hidden before the operation runs; Show makes it visible again if the new outcome offers a
  // copy.
  copy_button_->hide();
  return Show(model_.CopyInstead());
}

bool SheetWindow::SetSceneLength(long long length) { return Show(model_.SetSceneLength(length)); }

bool SheetWindow::SceneAsLongAsSound() {
  // FollowSoundSpan sets the sound end to 0 when there is no waveform, so nothing has been read
  // yet counts as no sound.
  if (model_.SoundEnd() <= 0) {
    status_->setText(tr("The folder has no sound"));
    return false;
  }
  return SetSceneLength(model_.SoundEnd());
}

void SheetWindow::AskSceneLength() {
  std::optional<long long> length;
  if (ask_length) {
    length = ask_length(model_.SceneLength());
  } else {
    bool ok = false;
    const int chosen =
        QInputDialog::getInt(this, windowTitle(), tr("Scene length in frames (0: none)"),
                             static_cast<int>(model_.SceneLength()), 0,
                             static_cast<int>(kHighestFrameNumber + 1), 1, &ok);
    if (ok) length = chosen;
  }
  if (length) SetSceneLength(*length);
}

bool SheetWindow::SetDialogue(const QString& text) {
  const long long number = SelectedNumber();
  if (number < 0) {
    status_->setText(tr("Choose a frame first"));
    return false;
  }
  return Show(model_.SetDialogue(number, text.toStdString()));
}

void SheetWindow::AskDialogue() {
  const long long number = SelectedNumber();
  if (number < 0) {
    status_->setText(tr("Choose a frame first"));
    return;
  }
  const auto& lines = model_.Lines().lines;
  const auto line = lines.find(number);
  // The frame's current line fills the dialog, so an edit starts from it; empty when none is
  // written.
  const QString current = line != lines.end() ? Q(line->second) : QString();
  std::optional<QString> text;
  if (ask_dialogue) {
    text = ask_dialogue(current);
  } else {
    bool ok = false;
    const QString typed =
        QInputDialog::getText(this, windowTitle(), tr("Dialogue at frame %1").arg(Number(number)),
                              QLineEdit::Normal, current, &ok);
    if (ok) text = typed;
  }
  if (text) SetDialogue(*text);
}

bool SheetWindow::MoveTo(int row) {
  const long long number = SelectedDrawing();
  // The row is checked against the model's rows, so a drop on the placeholder or past the end does
  // nothing.
  if (number < 0 || row < 0 || row >= static_cast<int>(model_.Rows().size())) return false;
  return Show(model_.MoveTo(number, row));
}

void SheetWindow::OpenOnSurface() {
  const long long number = SelectedDrawing();
  if (number < 0) {
    status_->setText(tr("Choose a drawing first"));
    return;
  }
  std::string name;
  for (const FrameEntry& frame : model_.Frames()) {
    // Stays empty when no file has this number; the last file with the number wins.
    if (frame.number == number) name = frame.name;
  }
  TForm1& form = window_.Form();
  // As a user would: the name in the File page's field, then " Open".
  window_.Act([&form, &name] { form.Edit1.SetText(name); });
  window_.Invoke(&TForm1::Button4Click);
  // Brings the drawing window to the front with the drawing opened.
  window_.raise();
  window_.activateWindow();
}

void SheetWindow::ShowContextMenu(const QPoint& at) {
  QListWidgetItem* item = rows_->itemAt(at);
  if (item == nullptr) return;
  // The row under the pointer is selected first, so every menu action acts on it; empty space
  // opens no menu.
  rows_->setCurrentItem(item);
  QMenu menu(this);
  // The same QAction objects as the buttons, so the menu shows their shortcuts and runs the same
  // code.
  for (QAction* action : actions_) menu.addAction(action);
  menu.exec(rows_->viewport()->mapToGlobal(at));
}

}  // namespace kestrin::gui

// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/player_window.h"

#include <QCheckBox>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

#include "frames/frames.h"
#include "gui/widgets.h"

namespace kestrin::gui {

namespace {

using Clock = std::chrono::steady_clock;

// Reading progress is looked at this often while frames are still read.
constexpr int kPollMs = 40;
QString NumberText(long long number) { return QString::fromStdString(PadNumber(number, 3)); }

}  // namespace

FrameCanvas::FrameCanvas(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(160, 120);
}

void FrameCanvas::Show(const animation::PackedFrame* frame, QSize frame_size,
                       const QString& message) {
  if (frame && frame == prepared_.get()) {
    std::swap(picture_, next_);
    prepared_.reset();
  } else if (frame) {
    frame->UnpackInto(picture_);
  } else {
    picture_ = Raster();
  }
  frame_size_ = frame_size.isEmpty() ? QSize(640, 480) : frame_size;
  message_ = message;
  update();
}

void FrameCanvas::Prepare(std::shared_ptr<const animation::PackedFrame> frame) {
  if (!frame || frame == prepared_) return;
  frame->UnpackInto(next_);
  prepared_ = std::move(frame);
}

QSize FrameCanvas::sizeHint() const { return frame_size_; }

QImage FrameCanvas::Frame() const {
  QImage frame(frame_size_, QImage::Format_RGB32);
  frame.fill(Qt::black);
  if (!picture_.Empty()) {
    QPainter painter(&frame);
    painter.drawImage(0, 0, RasterImage(picture_));
  }
  return frame;
}

void FrameCanvas::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  const double scale = std::min(static_cast<double>(width()) / frame_size_.width(),
                                static_cast<double>(height()) / frame_size_.height());
  const QSizeF shown = QSizeF(frame_size_) * scale;
  const QRectF target((width() - shown.width()) / 2, (height() - shown.height()) / 2, shown.width(),
                      shown.height());
  if (!picture_.Empty()) {
    // Only the part of the picture that lies on the frame size is shown.
    const QRect source(0, 0, std::min(picture_.Width(), frame_size_.width()),
                       std::min(picture_.Height(), frame_size_.height()));
    const QRectF placed(target.topLeft(), QSizeF(source.size()) * scale);
    painter.drawImage(placed, RasterImage(picture_), source);
  }
  if (!message_.isEmpty()) {
    painter.setPen(Qt::white);
    painter.drawText(target.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, message_);
  }
}

PlayerWindow::PlayerWindow(QString directory, QWidget* parent)
    : QWidget(parent, Qt::Window),
      directory_(std::move(directory)),
      cache_(directory_.toStdString()) {
  setWindowTitle(tr("Kestrin Player"));
  setAttribute(Qt::WA_QuitOnClose, false);
  BuildControls();
  tick_.setTimerType(Qt::PreciseTimer);
  tick_.setSingleShot(true);
  connect(&tick_, &QTimer::timeout, this, [this] { Tick(); });
  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, [this] { PollReading(); });
  watcher_ = new QFileSystemWatcher(this);
  watcher_->addPath(directory_);
  // A change while paused shows at once; while playing, at the next pass.
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
    if (!schedule_.Playing()) Rescan();
  });
  Rescan();
}

PlayerWindow::~PlayerWindow() = default;

void PlayerWindow::BuildControls() {
  canvas_ = new FrameCanvas(this);
  reading_ = new QProgressBar(this);
  reading_->setFormat(tr("Reading frames: %v of %m"));
  reading_->hide();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(canvas_, 1);
  layout->addWidget(reading_);
  layout->addLayout(BuildTransport());
  layout->addLayout(BuildSettings());
  canvas_->setFocus();
}

QLayout* PlayerWindow::BuildTransport() {
  auto* row = new QHBoxLayout;
  auto tool = [this, row](QStyle::StandardPixmap icon, const QString& tip, auto action) {
    auto* button = new QToolButton(this);
    button->setIcon(style()->standardIcon(icon));
    button->setToolTip(tip);
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QToolButton::clicked, this, action);
    row->addWidget(button);
    transport_.push_back(button);
    return button;
  };
  tool(QStyle::SP_MediaSkipBackward, tr("First frame (Home)"), [this] { GoTo(0); });
  tool(QStyle::SP_MediaSeekBackward, tr("One frame back (Left)"), [this] { Step(-1); });
  play_button_ = tool(QStyle::SP_MediaPlay, tr("Play or pause (Space)"), [this] { TogglePlay(); });
  tool(QStyle::SP_MediaSeekForward, tr("One frame on (Right)"), [this] { Step(1); });
  tool(QStyle::SP_MediaSkipForward, tr("Last frame (End)"),
       [this] { GoTo(static_cast<int>(run_.size()) - 1); });
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setFocusPolicy(Qt::NoFocus);
  connect(slider_, &QSlider::valueChanged, this, [this](int index) {
    if (!updating_) GoTo(index);
  });
  transport_.push_back(slider_);
  number_ = new QLabel(this);
  number_->setMinimumWidth(number_->fontMetrics().horizontalAdvance("Frame 0000 (0000 of 0000)"));
  row->addWidget(slider_, 1);
  row->addWidget(number_);
  return row;
}

QLayout* PlayerWindow::BuildSettings() {
  fps_ = new QSpinBox(this);
  fps_->setObjectName("fps");
  fps_->setRange(animation::kMinFps, animation::kMaxFps);
  fps_->setValue(schedule_.Fps());
  fps_->setSuffix(tr(" fps"));
  fps_->setToolTip(tr("Frames per second"));
  connect(fps_, &QSpinBox::valueChanged, this, [this](int fps) {
    schedule_.SetFps(fps, Clock::now());
    if (schedule_.Playing()) Tick();
  });
  loop_ = new QCheckBox(tr("Loop"), this);
  loop_->setObjectName("loop");
  loop_->setChecked(schedule_.Loop());
  loop_->setFocusPolicy(Qt::NoFocus);
  connect(loop_, &QCheckBox::toggled, this,
          [this](bool loop) { schedule_.SetLoop(loop, Clock::now()); });
  from_ = new QSpinBox(this);
  to_ = new QSpinBox(this);
  for (QSpinBox* box : {from_, to_}) {
    box->setRange(0, static_cast<int>(kHighestFrameNumber));
    box->setKeyboardTracking(false);
    connect(box, &QSpinBox::valueChanged, this, [this] {
      if (!updating_) RangeEdited();
    });
  }
  from_->setObjectName("from");
  to_->setObjectName("to");
  from_->setToolTip(tr("First frame number of the range"));
  to_->setToolTip(tr("Last frame number of the range"));
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(tr("Rate"), this));
  row->addWidget(fps_);
  row->addWidget(loop_);
  row->addSpacing(16);
  row->addWidget(new QLabel(tr("Frames"), this));
  row->addWidget(from_);
  row->addWidget(new QLabel(tr("to"), this));
  row->addWidget(to_);
  row->addStretch(1);
  return row;
}

void PlayerWindow::Rescan() { Rescan(shown_number_); }

void PlayerWindow::Rescan(long long stay_on) {
  const auto now = Clock::now();
  const std::vector<FrameEntry> all = ListFrames(directory_.toStdString());
  updating_ = true;
  if (!all.empty()) {
    if (from_first_) from_->setValue(static_cast<int>(all.front().number));
    if (to_last_) to_->setValue(static_cast<int>(all.back().number));
  }
  updating_ = false;
  run_ = FramesInRange(all, from_->value(), to_->value());
  // Stay on the frame shown, or the next one there is.
  std::size_t index = 0;
  while (index < run_.size() && run_[index].number < stay_on) ++index;
  if (index == run_.size()) index = 0;
  schedule_.SetLength(static_cast<int>(run_.size()), now);
  if (schedule_.FrameAt(now) != static_cast<int>(index)) {
    schedule_.Seek(static_cast<int>(index), now);
  }
  cache_.Want(run_, index);
  seen_passes_ = schedule_.Passes();
  shown_index_ = -1;
  ShowIndex(static_cast<int>(index));
  PollReading();
}

void PlayerWindow::RangeEdited() {
  const std::vector<FrameEntry> all = ListFrames(directory_.toStdString());
  from_first_ = all.empty() || from_->value() <= all.front().number;
  to_last_ = all.empty() || to_->value() >= all.back().number;
  if (from_->value() > to_->value()) {
    updating_ = true;
    (sender() == from_ ? to_ : from_)->setValue(sender() == from_ ? from_->value() : to_->value());
    updating_ = false;
  }
  Rescan();
}

void PlayerWindow::TogglePlay() {
  const auto now = Clock::now();
  if (schedule_.Playing()) {
    schedule_.Pause(now);
    tick_.stop();
  } else {
    schedule_.Play(now);
  }
  Tick();
}

void PlayerWindow::Step(int delta) {
  schedule_.Step(delta, Clock::now());
  Tick();
}

void PlayerWindow::GoTo(int index) {
  schedule_.Seek(index, Clock::now());
  Tick();
}

void PlayerWindow::Tick() {
  auto now = Clock::now();
  int index = schedule_.FrameAt(now);
  if (schedule_.Passes() != seen_passes_ && index < static_cast<int>(run_.size())) {
    // A new pass: the folder may have changed since the last one.
    Rescan(run_[static_cast<std::size_t>(index)].number);
    now = Clock::now();
    index = schedule_.FrameAt(now);
  }
  ShowIndex(index);
  if (schedule_.Playing()) {
    // Qt's timers count whole milliseconds and never fire early: aim at
    // the millisecond before the frame is due, and take the last part in
    // a second, short wait.
    const auto wait = schedule_.NextDue(now) - Clock::now();
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(wait).count();
    tick_.start(static_cast<int>(std::max<long long>(ms, 0)));
    PrepareAfter(index);
  }
  UpdateControls();
}

void PlayerWindow::ShowIndex(int index) {
  if (run_.empty()) {
    shown_index_ = -1;
    shown_number_ = -1;
    canvas_->Show(nullptr, QSize(), tr("No frames to play in this folder."));
    UpdateControls();
    return;
  }
  index = std::clamp(index, 0, static_cast<int>(run_.size()) - 1);
  const FrameEntry& entry = run_[static_cast<std::size_t>(index)];
  const auto frame = cache_.Get(entry.name);
  // Until a frame is read the last one shown stays up.
  if (!frame.ready) return;
  const auto first = cache_.Get(run_.front().name);
  QSize size = first.picture ? QSize(first.picture->Width(), first.picture->Height()) : QSize();
  if (size.isEmpty() && frame.picture)
    size = QSize(frame.picture->Width(), frame.picture->Height());
  const QString message =
      frame.picture ? QString() : QString::fromStdString(entry.name + ": " + frame.error);
  const bool another = index != shown_index_;
  shown_index_ = index;
  shown_number_ = entry.number;
  canvas_->Show(frame.picture.get(), size, message);
  if (another && on_shown) on_shown(index);
}

void PlayerWindow::PrepareAfter(int index) {
  if (run_.empty()) return;
  const auto next = static_cast<std::size_t>(index + 1) % run_.size();
  canvas_->Prepare(cache_.Get(run_[next].name).picture);
}

void PlayerWindow::PollReading() {
  const int wanted = cache_.WantedCount();
  const int ready = cache_.ReadyCount();
  reading_->setRange(0, std::max(wanted, 1));
  reading_->setValue(ready);
  reading_->setVisible(ready < wanted);
  if (ready < wanted) {
    if (!poll_.isActive()) poll_.start();
  } else {
    poll_.stop();
  }
  // The frame due may have come in meanwhile.
  if (!schedule_.Playing() || shown_index_ < 0) ShowIndex(schedule_.FrameAt(Clock::now()));
  UpdateControls();
}

void PlayerWindow::UpdateControls() {
  updating_ = true;
  const int count = static_cast<int>(run_.size());
  slider_->setRange(0, std::max(count - 1, 0));
  if (shown_index_ >= 0) slider_->setValue(shown_index_);
  number_->setText(shown_number_ < 0 ? tr("No frames")
                                     : tr("Frame %1 (%2 of %3)")
                                           .arg(NumberText(shown_number_))
                                           .arg(shown_index_ + 1)
                                           .arg(count));
  play_button_->setIcon(
      style()->standardIcon(schedule_.Playing() ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
  for (QWidget* w : transport_) w->setEnabled(count > 0);
  updating_ = false;
}

void PlayerWindow::WaitForFrames() {
  cache_.WaitUntilReady();
  PollReading();
}

void PlayerWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
      TogglePlay();
      break;
    case Qt::Key_Escape:
      close();
      break;
    case Qt::Key_Left:
      Step(-1);
      break;
    case Qt::Key_Right:
      Step(1);
      break;
    case Qt::Key_Home:
      GoTo(0);
      break;
    case Qt::Key_End:
      GoTo(static_cast<int>(run_.size()) - 1);
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

void PlayerWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Rescan();
}

void PlayerWindow::hideEvent(QHideEvent* event) {
  // A hidden player stops; it starts where it was when shown again.
  if (schedule_.Playing()) TogglePlay();
  QWidget::hideEvent(event);
}

}  // namespace kestrin::gui

// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/player_window.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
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
#include <new>

#include "animation/animation_settings.h"
#include "animation/dialogue.h"
#include "animation/frame_steps.h"
#include "frames/frames.h"
#include "gui/language.h"
#include "gui/shown_text.h"
#include "gui/sound_output.h"
#include "gui/widgets.h"
#include "platform/errors.h"

namespace kestrin::gui {

namespace {

using Clock = std::chrono::steady_clock;

// Reading progress is looked at this often while frames are still read.
constexpr int kPollMs = 40;
// Frame numbers in the position label are padded with PadNumber to width 3.
QString NumberText(long long number) { return QString::fromStdString(PadNumber(number, 3)); }

}  // namespace

// WA_OpaquePaintEvent holds because paintEvent fills the whole rectangle black. StrongFocus lets
// the canvas take the player's keys.
FrameCanvas::FrameCanvas(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(160, 120);
}

// Show takes one of three ways. A raw frame is kept shared and never unpacked. A frame that
// Prepare already unpacked is swapped in from next_. Any other frame is unpacked into picture_.
// When memory runs out, the picture is emptied and false is returned, so the caller can show a
// message instead. A null frame clears the picture, and an empty size falls back to 640×480.
bool FrameCanvas::Show(std::shared_ptr<const animation::PackedFrame> frame, QSize frame_size,
                       const QString& message) {
  frame_size_ = frame_size.isEmpty() ? QSize(640, 480) : frame_size;
  message_ = message;
  raw_.reset();
  bool shown = true;
  if (frame && frame->Raw()) {
    raw_ = std::move(frame);
  } else if (frame && frame == prepared_) {
    // Swapping, rather than copying, leaves the old buffer in next_ for the next Prepare to reuse.
    std::swap(picture_, next_);
    prepared_.reset();
  } else if (frame) {
    try {
      frame->UnpackInto(picture_);
    } catch (const std::bad_alloc&) {
      picture_ = Raster();
      shown = false;
    }
  } else {
    picture_ = Raster();
  }
  ComposeUnder();
  update();
  return shown;
}

// composed_ is cleared first, so when there is no `under`, no layer or an empty frame, the plain
// frame is what shows. over_ is a copy of the frame, combined with the layer by ComposeOver.
void FrameCanvas::ComposeUnder() {
  composed_ = false;
  const Raster& frame = raw_ ? raw_->RawPicture() : picture_;
  if (!under || frame.Empty()) return;
  const animation::UnderLayer* layer = under(frame);
  if (layer == nullptr || layer->Empty()) return;
  over_ = frame;
  animation::ComposeOver(over_, *layer);
  composed_ = true;
}

// The next frame is unpacked ahead into next_ so that Show only has to swap. prepared_ is cleared
// before unpacking, so a failed unpack leaves no stale match, and Show then unpacks the frame
// itself.
void FrameCanvas::Prepare(std::shared_ptr<const animation::PackedFrame> frame) {
  if (!frame || frame->Raw() || frame == prepared_) return;
  prepared_.reset();
  try {
    frame->UnpackInto(next_);
    prepared_ = std::move(frame);
  } catch (const std::bad_alloc&) {
    next_ = Raster();
  }
}

QSize FrameCanvas::sizeHint() const { return frame_size_; }

// The image has the frame size, black where the shown picture does not reach. Any part of the
// picture beyond the frame size falls outside the image.
QImage FrameCanvas::Frame() const {
  QImage frame(frame_size_, QImage::Format_RGB32);
  frame.fill(Qt::black);
  if (!Shown().Empty()) {
    QPainter painter(&frame);
    painter.drawImage(0, 0, RasterImage(Shown()));
  }
  return frame;
}

// The frame size is scaled to fit and centred with its aspect kept. For example, an 800×480 widget
// and a 640×480 frame give scale min(1.25, 1) = 1, a 640×480 target, and 80 px of black at each
// side.
void FrameCanvas::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  const double scale = std::min(static_cast<double>(width()) / frame_size_.width(),
                                static_cast<double>(height()) / frame_size_.height());
  const QSizeF shown = QSizeF(frame_size_) * scale;
  const QRectF target((width() - shown.width()) / 2, (height() - shown.height()) / 2, shown.width(),
                      shown.height());
  if (!Shown().Empty()) {
    // Only the part of the picture that lies on the frame size is shown.
    const QRect source(0, 0, std::min(Shown().Width(), frame_size_.width()),
                       std::min(Shown().Height(), frame_size_.height()));
    const QRectF placed(target.topLeft(), QSizeF(source.size()) * scale);
    painter.drawImage(placed, RasterImage(Shown()), source);
  }
  if (!message_.isEmpty()) {
    painter.setPen(Qt::white);
    painter.drawText(target.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, message_);
  }
}

// The order of steps matters. The controls exist before anything is shown, `under` is set before
// LoadSettings's Act shows the first frame, and the event filter reaches only the children made by
// then.
PlayerWindow::PlayerWindow(const QString& directory, QWidget* parent,
                           animation::PlayerModel::Options options)
    : QWidget(parent, Qt::Window),
      directory_(directory.toStdString()),
      model_(directory.toStdString(), Clock::now(), std::move(options)),
      planes_(directory.toStdString()) {
  setWindowTitle(tr("Kestrin Player"));
  setAttribute(Qt::WA_QuitOnClose, false);
  BuildControls();
  // Before the settings: the first frame they show lies over the background.
  canvas_->under = [this](const Raster& frame) { return Under(frame); };
  LoadSettings(directory);
  LoadDialogue();
  // The player's keys reach it from whichever control has the focus.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  // The single-shot timer is armed anew by every Sync while playing. PreciseTimer keeps its wait
  // close to the millisecond asked.
  tick_.setTimerType(Qt::PreciseTimer);
  tick_.setSingleShot(true);
  connect(&tick_, &QTimer::timeout, this,
          [this] { Act([](animation::TimePoint) {}, Input::kTime); });
  // poll_ repeats only while the model is waiting for frames. Sync starts and stops it.
  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this,
          [this] { Act([](animation::TimePoint) {}, Input::kTime); });
  watcher_ = new QFileSystemWatcher(this);
  watcher_->addPath(directory);
  // Each change in the folder reads the scene length again before the model rescans, and then
  // reloads the dialogue.
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
    Act(
        [this](animation::TimePoint now) {
          FollowSceneLength(now);
          model_.FolderChanged(now);
        },
        Input::kTime);
    LoadDialogue();
  });
  // With one thread, sound loads run one after another. An older load is stopped through its own
  // flag.
  sound_reader_.setMaxThreadCount(1);
  LoadSound();
  Sync();
}

PlayerWindow::~PlayerWindow() {
  // A read under way stops between two packets.
  if (stop_reading_) stop_reading_->store(true);
  sound_reader_.waitForDone();
}

void PlayerWindow::BuildControls() {
  canvas_ = new FrameCanvas(this);
  reading_ = new QProgressBar(this);
  reading_->setFormat(tr("Reading frames: %v of %m"));
  reading_->hide();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(canvas_, 1);
  // The dialogue written on the sheet for the frame shown, as a subtitle;
  // only where the folder has dialogue.
  dialogue_ = new QLabel(this);
  dialogue_->setObjectName("PlayerDialogue");
  dialogue_->setAlignment(Qt::AlignCenter);
  dialogue_->setTextFormat(Qt::PlainText);
  dialogue_->hide();
  layout->addWidget(dialogue_);
  layout->addWidget(reading_);
  layout->addLayout(BuildTransport());
  layout->addLayout(BuildSettings());
  note_ = new QLabel(this);
  note_->setWordWrap(true);
  note_->hide();
  layout->addWidget(note_);
  canvas_->setFocus();
}

// The transport buttons take no focus, so keys keep going to the canvas. All of them, and the
// slider, are listed in transport_ so they can be disabled together when there are no frames.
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
       [this] { Act([this](animation::TimePoint now) { model_.SeekLast(now); }); });
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setFocusPolicy(Qt::NoFocus);
  connect(slider_, &QSlider::valueChanged, this, [this](int index) { GoTo(index); });
  transport_.push_back(slider_);
  number_ = new QLabel(this);
  // The label's width is fixed from a sample text, so the row does not shift as the numbers
  // change.
  number_->setMinimumWidth(number_->fontMetrics().horizontalAdvance("Frame 0000 (0000 of 0000)"));
  row->addWidget(slider_, 1);
  row->addWidget(number_);
  return row;
}

QLayout* PlayerWindow::BuildSettings() {
  fps_ = new QSpinBox(this);
  fps_->setObjectName("fps");
  fps_->setRange(animation::kMinFps, animation::kMaxFps);
  fps_->setValue(model_.Fps());
  fps_->setSuffix(tr(" fps"));
  fps_->setToolTip(tr("Frames per second"));
  // Every setting control follows the same path: Act applies the value to the model, then
  // KeepSettings writes what changed to the settings file.
  connect(fps_, &QSpinBox::valueChanged, this, [this](int fps) {
    Act([this, fps](animation::TimePoint now) { model_.SetFps(fps, now); });
    KeepSettings();
  });
  timing_ = new QComboBox(this);
  timing_->setObjectName("timing");
  timing_->addItem(tr("Hold"), static_cast<int>(animation::Timing::kHold));
  timing_->addItem(tr("Skip"), static_cast<int>(animation::Timing::kSkip));
  timing_->setToolTip(
      tr("Hold: frame numbers are times, a missing number holds the drawing before it.\n"
         "Skip: every drawing shows for one frame."));
  timing_->setCurrentIndex(timing_->findData(static_cast<int>(model_.TimingUsed())));
  connect(timing_, &QComboBox::currentIndexChanged, this, [this] {
    const auto timing = static_cast<animation::Timing>(timing_->currentData().toInt());
    Act([this, timing](animation::TimePoint now) { model_.SetTiming(timing, now); });
    KeepSettings();
  });
  loop_ = new QCheckBox(tr("Loop"), this);
  loop_->setObjectName("loop");
  loop_->setChecked(model_.Loop());
  loop_->setFocusPolicy(Qt::NoFocus);
  connect(loop_, &QCheckBox::toggled, this, [this](bool loop) {
    Act([this, loop](animation::TimePoint now) { model_.SetLoop(loop, now); });
    KeepSettings();
  });
  from_ = new QSpinBox(this);
  to_ = new QSpinBox(this);
  for (QSpinBox* box : {from_, to_}) {
    // Without keyboard tracking, valueChanged fires when a number is committed, not at each digit
    // typed. UpdateControls caps the model's values at kHighestFrameNumber to fit this range.
    box->setRange(0, static_cast<int>(kHighestFrameNumber));
    box->setKeyboardTracking(false);
  }
  connect(from_, &QSpinBox::valueChanged, this, [this](int from) {
    Act([this, from](animation::TimePoint now) { model_.SetFrom(from, now); });
    KeepSettings();
  });
  connect(to_, &QSpinBox::valueChanged, this, [this](int to) {
    Act([this, to](animation::TimePoint now) { model_.SetTo(to, now); });
    KeepSettings();
  });
  from_->setObjectName("from");
  to_->setObjectName("to");
  from_->setToolTip(tr("First frame number of the range"));
  to_->setToolTip(tr("Last frame number of the range"));
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(tr("Rate"), this));
  row->addWidget(fps_);
  row->addWidget(timing_);
  row->addWidget(loop_);
  row->addSpacing(16);
  row->addWidget(new QLabel(tr("Frames"), this));
  row->addWidget(from_);
  row->addWidget(new QLabel(tr("to"), this));
  row->addWidget(to_);
  row->addStretch(1);
  return row;
}

// A negative `to`, and a `from` of zero or less, leave the model's own range in place. A settings
// problem is shown in the note.
void PlayerWindow::LoadSettings(const QString& directory) {
  const animation::LoadedSettings loaded =
      animation::LoadAnimationSettings(directory.toStdString());
  settings_ = loaded.settings;
  Act([this](animation::TimePoint now) {
    model_.SetFps(settings_.fps, now);
    model_.SetTiming(settings_.timing, now);
    model_.SetLoop(settings_.loop, now);
    model_.SetSceneLength(settings_.scene_length, now);
    if (settings_.to >= 0) model_.SetTo(settings_.to, now);
    if (settings_.from > 0) model_.SetFrom(settings_.from, now);
  });
  if (!loaded.problem.empty()) {
    note_->setText(ShownText(loaded.problem));
    note_->show();
  }
}

// The background is looked up at number 0 only to learn whether there is one. The cached under_ is
// rebuilt when the see-through colour, the size or the store's read count changed.
const animation::UnderLayer* PlayerWindow::Under(const Raster& frame) {
  const std::uint32_t key = animation::SeeThroughColour(frame);
  // A look at the picture's stamp (a changed file is read again); the
  // layer is laid again only when the picture, or the frame's see-through
  // colour or size, changed.
  if (planes_.Picture(settings_.background, 0, settings_.timing, frame.Width(), frame.Height()) ==
      nullptr) {
    return nullptr;
  }
  if (!under_laid_ || key != under_key_ || frame.Width() != under_width_ ||
      frame.Height() != under_height_ || planes_.Reads() != under_reads_) {
    under_ = animation::BackgroundUnder(planes_, settings_, key, frame.Width(), frame.Height());
    under_key_ = key;
    under_width_ = frame.Width();
    under_height_ = frame.Height();
    under_reads_ = planes_.Reads();
    under_laid_ = true;
  }
  return under_.Empty() ? nullptr : &under_;
}

// The change is first tried on a copy, so unchanged values cause no write. UpdateAnimationSettings
// applies `player` to what the file holds, and its result becomes settings_. A failure is shown in
// the note.
void PlayerWindow::KeepSettings() {
  // Only what the player sets: the sheet keeps the scene length and the
  // sound dialog the sound in the same file meanwhile.
  const auto player = [this](animation::AnimationSettings& s) {
    s.fps = model_.Fps();
    s.timing = model_.TimingUsed();
    s.loop = model_.Loop();
    animation::KeepRange(s, model_.From(), model_.To(), {model_.FromFirst(), model_.ToLast()});
  };
  animation::AnimationSettings settings = settings_;
  player(settings);
  if (settings == settings_) return;
  try {
    settings_ = animation::UpdateAnimationSettings(directory_, player);
    note_->hide();
  } catch (const Error& e) {
    note_->setText(MessageFor("", e.what()));
    note_->show();
  }
}

// Every input takes this path: it gets the time, applies the input, advances the model, lets the
// sound follow, then syncs the window. Any failure replaces the picture with its message, and the
// model keeps whatever the input already changed.
void PlayerWindow::Act(const std::function<void(animation::TimePoint)>& input, Input kind) {
  QString failure;
  try {
    const auto now = Now();
    input(now);
    model_.Advance(now);
    FollowSound(now, kind);
    Sync();
    return;
  } catch (const std::bad_alloc&) {
    // Nothing to name: the run itself could not be kept.
    failure = MessageFor("", kOutOfMemory);
  } catch (const std::exception& e) {
    failure = MessageFor("", e.what());
  }
  canvas_->Show(nullptr, canvas_->sizeHint(), failure);
}

// While the output's sound is being followed, the clock is driven by the position the output has
// played. Otherwise it runs on the steady clock.
animation::TimePoint PlayerWindow::Now() {
  const bool following = output_ != nullptr && clock_.Following();
  return clock_.Now(Clock::now(), following ? output_->Played() : std::nullopt);
}

// While playing, the sound restarts only on input other than a timer tick, when the clock is not
// yet following, or when the placement changed. The clock then follows the output. When stopped,
// following ends. A move plays a short slice, and a change cues the sound at the shown frame.
void PlayerWindow::FollowSound(animation::TimePoint now, Input kind) {
  if (!sound_ || output_ == nullptr || !output_->Available()) return;
  const animation::SoundPlacement placement{model_.SoundFirstNumber(), model_.Times().Length(),
                                            model_.Fps(), model_.Loop(), settings_.sound_offset};
  if (model_.Playing()) {
    // A new frame shown, a new rate or range, or the folder's run grown
    // or shrunk at a pass: the sound starts again from the frame due,
    // whose time the schedule has just begun.
    if (kind != Input::kTime || !clock_.Following() || output_->Placement() != placement) {
      output_->Play(sound_, placement, model_.PositionAt(now));
      clock_.Follow(Clock::now());
    }
    return;
  }
  if (clock_.Following()) {
    clock_.Release(Clock::now());
    output_->Stop();
  }
  if (kind == Input::kMove && !model_.Run().empty()) {
    output_->PlaySlice(sound_, placement, model_.PositionAt(now));
  } else if (kind == Input::kChange && !model_.Run().empty()) {
    // The sound at the frame shown is decoded before Play or a step wants it.
    output_->Cue(sound_, placement, model_.PositionAt(now));
  }
}

// Each load stops the one before, clears the sound and takes a new generation. For example, if
// load 1 finishes after load 2 has begun, its result carries generation 1 and SoundLoaded drops
// it. An empty sound name only clears the sound line.
void PlayerWindow::LoadSound() {
  if (stop_reading_) stop_reading_->store(true);
  sound_.reset();
  reading_sound_ = !settings_.sound.empty();
  const int generation = ++sound_generation_;
  if (!reading_sound_) {
    ShowSoundLine(QString());
    return;
  }
  ShowSoundLine(ReadingSoundLine(settings_.sound));
  auto stop = std::make_shared<std::atomic<bool>>(false);
  stop_reading_ = stop;
  // Values are copied into the task, since settings_ and directory_ may change while it runs on
  // the other thread.
  sound_reader_.start([this, stop, generation, directory = directory_, name = settings_.sound] {
    const animation::FolderSound loaded =
        animation::LoadFolderSound(directory, name, 0, [stop] { return stop->load(); });
    if (stop->load()) return;
    // The destructor waits for this task, so the player is still there.
    QMetaObject::invokeMethod(
        this, [this, generation, loaded] { SoundLoaded(generation, loaded); },
        Qt::QueuedConnection);
  });
}

void PlayerWindow::SoundLoaded(int generation, const animation::FolderSound& loaded) {
  if (generation != sound_generation_) return;
  reading_sound_ = false;
  sound_ = loaded.sound;
  ShowSoundLine(loaded.problem ? PlaysSilent(*loaded.problem) : QString());
  // The output is opened with the first sound: a folder without one never
  // touches the audio system.
  if (sound_ && output_ == nullptr) output_ = new SoundOutput(this);
  // Playing: the sound joins in at the frame due.
  Act([](animation::TimePoint) {});
}

// An empty line hides the note only while it still shows the previous sound line, so other notes,
// such as a settings problem, stay visible.
void PlayerWindow::ShowSoundLine(const QString& line) {
  if (!line.isEmpty()) {
    note_->setText(line);
    note_->show();
  } else if (note_->text() == note_shown_sound_) {
    note_->hide();
  }
  note_shown_sound_ = line;
}

// Only the sound and its offset are taken from the file. The output is stopped and the clock
// released before the new load, so no old sound keeps playing.
void PlayerWindow::ReloadSound() {
  const animation::AnimationSettings file = animation::LoadAnimationSettings(directory_).settings;
  settings_.sound = file.sound;
  settings_.sound_offset = file.sound_offset;
  if (output_ != nullptr) output_->Stop();
  clock_.Release(Clock::now());
  LoadSound();
  Act([](animation::TimePoint) {});
}

QString PlayerWindow::Note() const { return note_->isHidden() ? QString() : note_->text(); }

QString PlayerWindow::DialogueShown() const {
  return dialogue_->isHidden() ? QString() : dialogue_->text();
}

void PlayerWindow::Rescan() {
  Act([this](animation::TimePoint now) {
    FollowSceneLength(now);
    model_.Rescan(now);
  });
  LoadDialogue();
}

void PlayerWindow::LoadDialogue() {
  // A damaged file shows what it could read; the sheet says what is wrong.
  dialogue_lines_ = animation::LoadDialogue(directory_).dialogue.lines;
  dialogue_->setVisible(!dialogue_lines_.empty());
  // Dialogue lines are keyed by frame time, not by drawing number, so a held drawing shows the
  // dialogue of each time it covers.
  dialogue_->setText(DialogueAt(model_.ShownTime()));
}

QString PlayerWindow::DialogueAt(long long time) const {
  const auto line = dialogue_lines_.find(time);
  return line == dialogue_lines_.end() ? QString() : QString::fromStdString(line->second);
}

void PlayerWindow::FollowSceneLength(animation::TimePoint now) {
  // The sheet sets it in the settings file, which lies in the folder the
  // player follows.
  settings_.scene_length = animation::LoadAnimationSettings(directory_).settings.scene_length;
  model_.SetSceneLength(settings_.scene_length, now);
}

void PlayerWindow::TogglePlay() {
  Act([this](animation::TimePoint now) { model_.TogglePlay(now); });
}

void PlayerWindow::Step(int delta) {
  Act([this, delta](animation::TimePoint now) { model_.Step(delta, now); }, Input::kMove);
}

void PlayerWindow::GoTo(int index) {
  Act([this, index](animation::TimePoint now) { model_.Seek(index, now); }, Input::kMove);
}

QString PlayerWindow::MessageFor(const std::string& name, const std::string& reason) const {
  const QString text = InWindowLanguage(reason);
  return name.empty() ? text : ShownText(name) + ": " + text;
}

// Nothing is drawn again unless the model's shown version or the frame size changed. When Show
// fails for lack of memory, a second Show puts up that message. on_shown is called only when the
// index changes to a valid one.
void PlayerWindow::ShowFrame() {
  const QSize size(model_.FrameWidth(), model_.FrameHeight());
  if (model_.ShownVersion() == seen_version_ && size == seen_size_) return;
  seen_version_ = model_.ShownVersion();
  seen_size_ = size;
  if (model_.Run().empty()) {
    canvas_->Show(nullptr, QSize(), tr("No frames to play in this folder."));
  } else {
    const auto& picture = model_.ShownPicture();
    const QString message =
        picture ? QString() : MessageFor(model_.ShownName(), model_.ShownError());
    if (!canvas_->Show(picture, size, message)) {
      canvas_->Show(nullptr, size, MessageFor(model_.ShownName(), kOutOfMemory));
    }
  }
  if (model_.ShownIndex() != seen_index_) {
    seen_index_ = model_.ShownIndex();
    if (seen_index_ >= 0 && on_shown) on_shown(seen_index_);
  }
}

// For example, a wait of 12.7 ms starts a 12 ms timer. When it fires, the remaining 0.7 ms floors
// to 0, a second timer of 0 ms follows, and Act shows the frame once it is due. Negative waits are
// clamped to 0.
void PlayerWindow::Sync() {
  ShowFrame();
  if (model_.Playing()) {
    // Qt's timers count whole milliseconds and never fire early: aim at
    // the millisecond before the frame is due, and take the last part in
    // a second, short wait.
    const auto now = Now();
    const auto wait = model_.NextDue(now) - now;
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(wait).count();
    tick_.start(static_cast<int>(std::max<long long>(ms, 0)));
    // The next picture is unpacked while waiting, so showing it costs only a swap.
    canvas_->Prepare(model_.NextPicture());
  } else {
    tick_.stop();
  }
  const bool waiting = model_.Waiting();
  if (waiting && !poll_.isActive()) poll_.start();
  if (!waiting) poll_.stop();
  UpdateControls();
}

void PlayerWindow::UpdateControls() {
  // Showing the model's values must not feed them back as input.
  const QSignalBlocker block_slider(slider_);
  const QSignalBlocker block_from(from_);
  const QSignalBlocker block_to(to_);
  const QSignalBlocker block_fps(fps_);
  const QSignalBlocker block_loop(loop_);
  const QSignalBlocker block_timing(timing_);
  // The slider's range is 0 to count − 1, and stays 0 when no frames are left.
  const int count = static_cast<int>(model_.Run().size());
  slider_->setRange(0, std::max(count - 1, 0));
  if (model_.ShownIndex() >= 0) slider_->setValue(model_.ShownIndex());
  from_->setValue(static_cast<int>(std::min<long long>(model_.From(), kHighestFrameNumber)));
  to_->setValue(static_cast<int>(std::min<long long>(model_.To(), kHighestFrameNumber)));
  fps_->setValue(model_.Fps());
  loop_->setChecked(model_.Loop());
  timing_->setCurrentIndex(timing_->findData(static_cast<int>(model_.TimingUsed())));
  QString number = tr("No frames");
  // ShownTime differs from ShownNumber within a hold. For example, at time 5 still showing drawing
  // 3, the label names both the time and the drawing.
  if (model_.ShownNumber() >= 0 && model_.ShownTime() != model_.ShownNumber()) {
    // Within a hold: the time it is and the drawing held.
    number = tr("Frame %1: drawing %2 (%3 of %4)")
                 .arg(NumberText(model_.ShownTime()), NumberText(model_.ShownNumber()))
                 .arg(model_.ShownIndex() + 1)
                 .arg(count);
  } else if (model_.ShownNumber() >= 0) {
    number = tr("Frame %1 (%2 of %3)")
                 .arg(NumberText(model_.ShownNumber()))
                 .arg(model_.ShownIndex() + 1)
                 .arg(count);
  }
  if (number != number_->text()) number_->setText(number);
  const QString said = DialogueAt(model_.ShownTime());
  if (said != dialogue_->text()) dialogue_->setText(said);
  // Only when it changes: each standard icon made puts new pixmaps in Qt's
  // pixmap cache, and made at every frame they held the memory of a
  // playing player growing for minutes.
  if (play_icon_shows_pause_ != model_.Playing()) {
    play_icon_shows_pause_ = model_.Playing();
    play_button_->setIcon(style()->standardIcon(play_icon_shows_pause_ ? QStyle::SP_MediaPause
                                                                       : QStyle::SP_MediaPlay));
  }
  for (QWidget* w : transport_) w->setEnabled(count > 0);
  const int wanted = model_.Cache().WantedCount();
  const int ready = model_.Cache().ReadyCount();
  // The reading bar shows only while the cache is busy and has fewer frames ready than wanted. A
  // maximum of at least 1 keeps QProgressBar out of its busy-indicator mode.
  const bool reading = ready < wanted && model_.Cache().Busy();
  if (reading) {
    reading_->setRange(0, std::max(wanted, 1));
    reading_->setValue(ready);
  }
  reading_->setVisible(reading);
}

// This blocks until the cache is idle, then refreshes through Act.
void PlayerWindow::WaitForFrames() {
  model_.Cache().WaitUntilIdle();
  Act([](animation::TimePoint) {});
}

bool PlayerWindow::PlayerKey(const QKeyEvent& event) {
  // Any modifier other than the keypad one leaves the key to the control, so keypad arrows and
  // Home and End still work.
  if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  switch (event.key()) {
    case Qt::Key_Space:
      TogglePlay();
      return true;
    case Qt::Key_Escape:
      close();
      return true;
    case Qt::Key_Left:
      Step(-1);
      return true;
    case Qt::Key_Right:
      Step(1);
      return true;
    case Qt::Key_Home:
      GoTo(0);
      return true;
    case Qt::Key_End:
      Act([this](animation::TimePoint now) { model_.SeekLast(now); });
      return true;
    default:
      return false;
  }
}

void PlayerWindow::keyPressEvent(QKeyEvent* event) {
  if (PlayerKey(*event)) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool PlayerWindow::eventFilter(QObject* watched, QEvent* event) {
  // Before a control sees them: a number box would take Space, Left,
  // Right, Home and End for its text, and a choice box Space, leaving the
  // player deaf to them until the picture is clicked. A number being
  // typed is taken first, as Enter would.
  if (event->type() == QEvent::KeyPress) {
    const auto& key = static_cast<const QKeyEvent&>(*event);
    auto* box = qobject_cast<QAbstractSpinBox*>(watched);
    // Committing a typed number first means the key acts on the value the user sees.
    if (key.modifiers() == Qt::NoModifier && key.key() != Qt::Key_Escape && box &&
        (key.key() == Qt::Key_Space || key.key() == Qt::Key_Left || key.key() == Qt::Key_Right ||
         key.key() == Qt::Key_Home || key.key() == Qt::Key_End)) {
      box->interpretText();
    }
    if (PlayerKey(key)) return true;
  }
  return QWidget::eventFilter(watched, event);
}

// The frames are scanned again on each show, since the folder may have changed while the window
// was hidden.
void PlayerWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Rescan();
}

void PlayerWindow::hideEvent(QHideEvent* event) {
  // A hidden player stops; it starts where it was when shown again.
  Act([this](animation::TimePoint now) { model_.Pause(now); });
  QWidget::hideEvent(event);
}

}  // namespace kestrin::gui

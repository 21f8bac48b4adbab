// SPDX-License-Identifier: GPL-3.0-or-later
// The flipbook player: a window of its own that plays the frame folder's
// numbered frames in number order at a chosen rate, with loop, play and
// pause (Space), single steps (Left, Right), first and last (Home, End), a
// slider to scrub and a range of frame numbers. Frames are read ahead on
// worker threads; the folder is looked at again on every pass, so a frame
// saved, renumbered or removed meanwhile shows up without reopening. It
// only reads the frame files: nothing of the drawing window changes.
// Escape closes it. These keys work whichever control has the focus (a
// number box keeps its digits, Up, Down and Enter). A "Timing" choice
// plays frame numbers as times (hold) or every drawing as one frame
// (skip). The rate, timing, range and loop start from the folder's
// Kestrin-animation.ini and are kept there when changed. What it does is the PlayerModel's; the
// window shows the model and forwards the input with the time it came.
#pragma once

#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "animation/animation_settings.h"
#include "animation/planes.h"
#include "export/export.h"
#include "playback/player_model.h"
#include "playback/sound_sync.h"

class QCheckBox;
class QComboBox;
class QFileSystemWatcher;
class QLabel;
class QLayout;
class QProgressBar;
class QSlider;
class QSpinBox;
class QToolButton;

namespace kestrin::gui {

// The frame being played, on the run's frame size (the first frame's),
// fitted into the widget; black around it and where the frame is smaller.
class FrameCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit FrameCanvas(QWidget* parent);
  // Shows a frame (none: black), unpacked into the canvas's own picture,
  // whose buffer is kept from frame to frame. False when there was no
  // memory to unpack it (then it shows black).
  // A frame kept as its picture is shown as it is.
  bool Show(std::shared_ptr<const animation::PackedFrame> frame, QSize frame_size,
            const QString& message);
  // Unpacks the frame due next into a second picture ahead of time, so
  // that showing it when it is due only swaps the two (without the memory
  // for it, it is unpacked when shown instead).
  void Prepare(std::shared_ptr<const animation::PackedFrame> frame);
  QSize sizeHint() const override;
  // The frame as shown, on the frame size (for tests and screenshots).
  QImage Frame() const;
  // The words shown over it (why a frame is not shown).
  const QString& Message() const { return message_; }
  // What lies under each frame shown (the folder's background), for a
  // frame's see-through colour and size; null: nothing.
  std::function<const animation::UnderLayer*(const Raster& frame)> under;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The picture shown: the frame over what lies under it, or the frame's
  // own when it is kept unpacked, else ours.
  const Raster& Shown() const { return composed_ ? over_ : raw_ ? raw_->RawPicture() : picture_; }
  void ComposeUnder();

  Raster over_;
  bool composed_ = false;

  Raster picture_;
  std::shared_ptr<const animation::PackedFrame> raw_;
  Raster next_;
  std::shared_ptr<const animation::PackedFrame> prepared_;  // what next_ holds
  QSize frame_size_{640, 480};
  QString message_;
};

class SoundOutput;

class PlayerWindow : public QWidget {
  Q_OBJECT
 public:
  // Its texts and the frames' messages speak as the translation installed
  // when it is built (gui/language.h).
  PlayerWindow(const QString& directory, QWidget* parent,
               animation::PlayerModel::Options options = {});
  ~PlayerWindow() override;

  // Looks at the folder again.
  void Rescan();
  void TogglePlay();
  void Step(int delta);
  void GoTo(int index);
  // Reads the settings' sound again (it was chosen or removed).
  void ReloadSound();
  // The sound playing along (null: none, still being read, or it could not
  // be read, which the note line says), and its output (null before the
  // first sound). A sound is read through on a thread of the player's; the
  // frames play meanwhile, silent.
  const std::shared_ptr<const animation::Sound>& Sound() const { return sound_; }
  bool ReadingSound() const { return reading_sound_; }
  SoundOutput* Output() const { return output_; }
  QString Note() const;
  // The dialogue line under the picture for the frame time shown ("" where
  // none is written).
  QString DialogueShown() const;

  // The number of the frame shown, or -1 when the run is empty.
  long long ShownNumber() const { return model_.ShownNumber(); }
  int ShownIndex() const { return model_.ShownIndex(); }
  const std::vector<FrameEntry>& Run() const { return model_.Run(); }
  bool Playing() const { return model_.Playing(); }
  const animation::PlayerModel& Model() const { return model_; }
  FrameCanvas* Canvas() const { return canvas_; }
  // Blocks until the frames due are read and shows them (tests).
  void WaitForFrames();
  // Called each time another frame is put up, with its index in the run
  // (timing measurements).
  std::function<void(int index)> on_shown;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void BuildControls();
  // The player's own keys; false for any other.
  bool PlayerKey(const QKeyEvent& event);
  // Starts from the folder's settings; their problem, if any, is said in
  // the note line.
  void LoadSettings(const QString& directory);
  // The folder's dialogue, read again when the folder changes.
  void LoadDialogue();
  QString DialogueAt(long long time) const;
  // Writes the rate, timing, range and loop to the folder's settings.
  void KeepSettings();
  QLayout* BuildTransport();
  QLayout* BuildSettings();
  // Runs one input on the model at the time now and shows the outcome. Running out
  // of memory anywhere in it becomes a message, never the end of the
  // program.
  // What an input is to the sound: time going on, a move to another frame
  // (a step or a scrub plays its slice), or any other change (the sound
  // starts again from the frame shown).
  enum class Input { kTime, kMove, kChange };
  void Act(const std::function<void(animation::TimePoint)>& input, Input kind = Input::kChange);
  // The player's time: the steady clock, or the sound output's while the
  // sound plays.
  animation::TimePoint Now();
  // Starts, stops or restarts the sound after an input.
  void FollowSound(animation::TimePoint now, Input kind);
  // Takes the scene length the folder's settings keep now.
  void FollowSceneLength(animation::TimePoint now);
  void LoadSound();
  void SoundLoaded(int generation, const animation::FolderSound& loaded);
  // The note line's sound line ("" when there is nothing to say).
  void ShowSoundLine(const QString& line);
  // Shows the model: the frame, the controls, the timer for the next frame.
  void Sync();
  void ShowFrame();
  void UpdateControls();
  QString MessageFor(const std::string& name, const std::string& reason) const;

  const std::string directory_;
  animation::PlayerModel model_;
  long long seen_version_ = -1;
  int seen_index_ = -1;
  QSize seen_size_;

  FrameCanvas* canvas_ = nullptr;
  std::vector<QWidget*> transport_;  // the buttons and the slider
  QToolButton* play_button_ = nullptr;
  bool play_icon_shows_pause_ = false;
  QSlider* slider_ = nullptr;
  QLabel* number_ = nullptr;
  QSpinBox* fps_ = nullptr;
  QComboBox* timing_ = nullptr;
  QLabel* dialogue_ = nullptr;  // the frame's dialogue line
  std::map<long long, std::string> dialogue_lines_;
  QLabel* note_ = nullptr;  // a damaged settings file, or a failed write
  animation::AnimationSettings settings_;
  // The background under the frames, laid for one see-through colour and size.
  const animation::UnderLayer* Under(const Raster& frame);
  animation::PlaneStore planes_;
  animation::UnderLayer under_;
  std::uint32_t under_key_ = 0;
  int under_width_ = 0, under_height_ = 0;
  std::uint64_t under_reads_ = ~0ull;
  bool under_laid_ = false;
  QCheckBox* loop_ = nullptr;
  QSpinBox* from_ = nullptr;
  QSpinBox* to_ = nullptr;
  QProgressBar* reading_ = nullptr;
  QTimer tick_;
  QTimer poll_;
  QFileSystemWatcher* watcher_ = nullptr;
  animation::SoundClock clock_;
  std::shared_ptr<const animation::Sound> sound_;
  QString note_shown_sound_;  // the sound's line, while the note shows it
  SoundOutput* output_ = nullptr;
  // Reading the sound: the latest read's number, and its way to stop.
  QThreadPool sound_reader_;
  std::shared_ptr<std::atomic<bool>> stop_reading_;
  int sound_generation_ = 0;
  bool reading_sound_ = false;
};

}  // namespace kestrin::gui

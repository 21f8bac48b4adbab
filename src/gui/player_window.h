// SPDX-License-Identifier: GPL-3.0-or-later
// The flipbook player: a window of its own that plays the frame folder's
// numbered frames in number order at a chosen rate, with loop, play and
// pause (Space), single steps (Left, Right), first and last (Home, End), a
// slider to scrub and a range of frame numbers. Frames are read ahead on
// worker threads; the folder is looked at again on every pass, so a frame
// saved, renumbered or removed meanwhile shows up without reopening. It
// only reads the frame files: nothing of the drawing window changes.
// Escape closes it.
#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "animation/export.h"
#include "animation/frame_cache.h"
#include "animation/schedule.h"
#include "animation/sequence.h"

class QCheckBox;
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
  // whose buffer is kept from frame to frame.
  void Show(const animation::PackedFrame* frame, QSize frame_size, const QString& message);
  // Unpacks the frame due next into a second picture ahead of time, so
  // that showing it when it is due only swaps the two.
  void Prepare(std::shared_ptr<const animation::PackedFrame> frame);
  QSize sizeHint() const override;
  // The frame as shown, on the frame size (for tests and screenshots).
  QImage Frame() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Raster picture_;
  Raster next_;
  std::shared_ptr<const animation::PackedFrame> prepared_;  // what next_ holds
  QSize frame_size_{640, 480};
  QString message_;
};

class PlayerWindow : public QWidget {
  Q_OBJECT
 public:
  PlayerWindow(QString directory, QWidget* parent);
  ~PlayerWindow() override;

  // Looks at the folder again: the run, the range's limits and the frames
  // to read.
  void Rescan();
  // The same, staying on the frame of that number (or the next there is).
  void Rescan(long long stay_on);
  void TogglePlay();
  void Step(int delta);
  void GoTo(int index);

  // The number of the frame shown, or -1 when the run is empty.
  long long ShownNumber() const { return shown_number_; }
  int ShownIndex() const { return shown_index_; }
  const std::vector<FrameEntry>& Run() const { return run_; }
  bool Playing() const { return schedule_.Playing(); }
  FrameCanvas* Canvas() const { return canvas_; }
  // Blocks until every frame of the run is read (tests).
  void WaitForFrames();
  // Called each time another frame is put up, with its index in the run
  // (timing measurements).
  std::function<void(int index)> on_shown;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void BuildControls();
  QLayout* BuildTransport();
  QLayout* BuildSettings();
  // Shows the frame due now and sets the timer for the next one.
  void Tick();
  void ShowIndex(int index);
  // Gets the frame after `index` ready to be shown.
  void PrepareAfter(int index);
  void RangeEdited();
  void PollReading();
  void UpdateControls();

  const QString directory_;
  animation::FrameCache cache_;
  animation::PlaybackSchedule schedule_;
  std::vector<FrameEntry> run_;
  long long seen_passes_ = 0;
  long long shown_number_ = -1;
  int shown_index_ = -1;
  // Whether the range reaches the first / last frame there is, so that
  // frames added at either end join it.
  bool from_first_ = true;
  bool to_last_ = true;
  bool updating_ = false;

  FrameCanvas* canvas_ = nullptr;
  std::vector<QWidget*> transport_;  // the buttons and the slider
  QToolButton* play_button_ = nullptr;
  QSlider* slider_ = nullptr;
  QLabel* number_ = nullptr;
  QSpinBox* fps_ = nullptr;
  QCheckBox* loop_ = nullptr;
  QSpinBox* from_ = nullptr;
  QSpinBox* to_ = nullptr;
  QProgressBar* reading_ = nullptr;
  QTimer tick_;
  QTimer poll_;
  QFileSystemWatcher* watcher_ = nullptr;
};

}  // namespace kestrin::gui

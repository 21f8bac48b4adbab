// SPDX-License-Identifier: GPL-3.0-or-later
// The exposure sheet: a window of its own listing every frame number from
// the folder's first drawing to its last, a drawing's row with a small
// picture of it and a held number (no file) as the hold of the drawing
// above. The sheet's operations (hold longer or shorter, duplicate, delete
// to the trash, move earlier or later, undo the last of them) act on the
// drawing of the selected row, or the drawing a held row holds; "open on
// the surface" goes through the File page's name and " Open" as a user
// would. It follows the folder as it changes and the player's frame while
// the player is open. Its texts follow the drawing window's language.
#pragma once

#include <QHash>
#include <QPixmap>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "animation/sheet_model.h"
#include "animation/sound.h"
#include "frames/frame_folder.h"
#include "frames/sheet.h"

class QFileSystemWatcher;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace kestrin::gui {

class MainWindow;
class SheetList;

class SheetWindow : public QWidget {
  Q_OBJECT
 public:
  // The main window must outlive the sheet (it is the sheet's parent).
  explicit SheetWindow(MainWindow& window);
  ~SheetWindow() override;

  // Lists the folder again.
  void Rescan();
  // Runs an operation on the drawing of the selected row; false when it
  // failed (its line then shows in the status).
  bool Run(SheetAction action);
  // Undoes the sheet's last operation.
  bool Undo();
  // Moves the selected drawing so that it starts at `row` (a drag).
  bool MoveTo(int row);
  // Shows the selected drawing on the surface.
  void OpenOnSurface();
  // Selects the row of a frame number.
  void Select(long long number);
  // Applies the drawing window's language to the texts.
  void Retranslate();

  QListWidget* Rows() const;
  // The line shown under the rows (the last failure, or nothing).
  QString Status() const;
  // The number of thumbnails still being read.
  int PendingThumbnails() const { return pending_; }
  // The row highlighted as the player's frame, or -1.
  int PlayerRow() const { return player_row_; }
  // The sound's slice under frame number `number` (silence without one),
  // and whether a sound is shown; a sound still being read is not.
  animation::WaveSlice SliceAt(long long number) const;
  bool ShowsSound() const { return !wave_.empty(); }
  // How much the column magnifies the slices: a quiet track (most voice
  // recordings peak far below full scale) still fills it.
  double WaveScale() const { return wave_scale_; }
  bool ReadingSound() const { return sound_pending_ > 0; }

 private:
  struct Thumbnail {
    FileStamp stamp;
    QPixmap picture;
  };
  void BuildButtons();
  void AddAction(int which, const QKeySequence& key);
  void ShowFrames();
  void RequestThumbnails();
  void ThumbnailRead(const QString& name, const FileStamp& stamp, const QImage& image);
  void FollowPlayer();
  // The drawing the selected row shows or holds, or -1.
  long long SelectedDrawing() const;
  // Shows what an operation came to: its line, the rows, the selection.
  bool Show(const animation::SheetOutcome& outcome);
  void ShowContextMenu(const QPoint& at);
  // Reads the settings' sound again when it (or the rate) changed.
  void LoadSound();
  void SoundRead(const QString& key, const animation::FolderSound& sound);
  void ShowWaveform();
  // The status's sound line ("" when there is nothing to say).
  void SetSoundLine(const QString& line);

  MainWindow& window_;
  std::string directory_;
  animation::SheetModel model_;
  SheetList* rows_ = nullptr;
  QLabel* status_ = nullptr;
  std::vector<QPushButton*> buttons_;
  std::vector<QAction*> actions_;
  QFileSystemWatcher* watcher_ = nullptr;
  QTimer rescan_;
  QTimer follow_;
  QHash<QString, Thumbnail> thumbnails_;
  // The row of each drawing's file, for its thumbnail.
  QHash<QString, QListWidgetItem*> items_;
  QThreadPool pool_;
  std::shared_ptr<std::atomic<bool>> cancelled_;
  int pending_ = 0;
  int player_row_ = -1;
  // The sound's waveform from its start (slice k is frame number
  // sound_offset_ + k), and as shown, one slice a frame number from
  // wave_first_.
  QString sound_key_;
  std::vector<animation::WaveSlice> sound_wave_;
  long long sound_offset_ = 0;
  std::vector<animation::WaveSlice> wave_;
  long long wave_first_ = 0;
  double wave_scale_ = 1;
  int sound_pending_ = 0;
  QString sound_line_;  // the sound's line, while the status shows it
};

}  // namespace kestrin::gui

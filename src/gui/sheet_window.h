// SPDX-License-Identifier: GPL-3.0-or-later
// The exposure sheet: a window of its own listing every frame number of
// the scene (the drawings, the scene's length, the sound, the dialogue), a
// drawing's row with a picture of it, a held number (no file) as the hold
// of the drawing above, an exposure marked "= 002", and the dialogue typed
// at each frame. The sheet's operations (hold longer or shorter, duplicate,
// delete to the trash, move earlier or later, expose here, make
// independent, the scene's length, undo) act on the drawing of the
// selected row, or the drawing a held row holds; "open on the surface"
// goes through the File page's name and " Open" as a user would. It follows the folder as it
// changes and the player's frame while the player is open. Its texts follow the drawing window's
// language.
#pragma once

#include <QHash>
#include <QPixmap>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "animation/sheet_model.h"
#include "animation/sound.h"
#include "frames/frame_folder.h"
#include "frames/sheet.h"

class QComboBox;
class QFileSystemWatcher;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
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
  // Undoes the sheet's last operation (Execute's renames too).
  bool Undo();
  // Renames that ran elsewhere through the journal (inbetweening's
  // Execute), kept to undo as one operation.
  void Remember(const std::vector<SheetStep>& done);
  // Exposes drawing `drawing` at the selected row's frame as well (the
  // same file under both numbers).
  bool ExposeHere(long long drawing);
  // Makes the selected frame, which shares its drawing, a file of its own.
  bool MakeIndependent();
  // After a disk refused to link: copies the drawing instead.
  bool CopyInstead();
  // Sets the scene's length in frames (0: none), or as long as the sound.
  bool SetSceneLength(long long length);
  bool SceneAsLongAsSound();
  // Types the dialogue of the selected row's frame (empty: none).
  bool SetDialogue(const QString& text);
  // Thumbnails of 0: small, 1: medium, 2: large.
  void SetRowSize(int size);
  // Asks, when set, instead of a dialog box: the drawing to expose (given
  // the one suggested; nullopt: cancelled), the scene length and the
  // dialogue text.
  std::function<std::optional<long long>(long long suggested)> ask_drawing;
  std::function<std::optional<long long>(long long current)> ask_length;
  std::function<std::optional<QString>(const QString& current)> ask_dialogue;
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
  // Whether a copy is offered after a disk refused to link.
  bool CopyOffered() const;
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
  // The frame number of the selected row, or -1.
  long long SelectedNumber() const;
  void AskToExpose();
  void AskSceneLength();
  void AskDialogue();
  // A row's text: its number, its drawing or hold, an exposure's "= 002",
  // the dialogue of its frame.
  QString RowText(const animation::SheetRow& row) const;
  void ShowContextMenu(const QPoint& at);
  // Reads the settings' sound again when it (or the rate) changed.
  void LoadSound();
  void SoundRead(const QString& key, const animation::FolderSound& sound);
  void ShowWaveform();
  // The status's sound line ("" when there is nothing to say).
  void SetSoundLine(const QString& line);
  // Gives the model the sound's span, so the rows reach its end.
  void FollowSoundSpan();

  MainWindow& window_;
  std::string directory_;
  animation::SheetModel model_;
  SheetList* rows_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* copy_button_ = nullptr;
  QComboBox* row_size_ = nullptr;
  QMenu* edit_menu_ = nullptr;
  QSize thumb_size_;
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

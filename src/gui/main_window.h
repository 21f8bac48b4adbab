// SPDX-License-Identifier: GPL-3.0-or-later
// The real window: one widget per control of the form model, placed at the
// model's geometry. Every user input is forwarded to the model's handler
// through the form's dispatch, and then every widget is refreshed from the
// models.
#pragma once

#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/form.h"
#include "gui/widgets.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QTimer;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace kestrin::gui {

class DrawView;
class PlayerWindow;
class SoundDialog;
class ExportDialog;
class ImportDialog;
class LightTableView;
class PlanesView;
class SheetWindow;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // The form must outlive the window.
  explicit MainWindow(TForm1& form);
  ~MainWindow() override;

  // Runs a model handler as the event loop would, then shows the result. A
  // freehand stroke still under way is finished first.
  void Act(const std::function<void()>& handler);
  // Acts with one of the form's handlers.
  void Invoke(void (TForm1::*handler)());
  // Brings every widget in line with the models.
  void Refresh();

  // Widgets by the name of the control they show (their object name), for
  // tests.
  QWidget* Find(const std::string& name) const;
  SurfaceView* Surface() const { return surface_; }
  QTabBar* Tabs() const { return tabs_; }
  QStackedWidget* Pages() const { return pages_; }
  QStackedWidget* ToolPages() const { return tool_pages_; }
  TForm1& Form() const { return form_; }
  // The animation windows, made when first opened (null before).
  PlayerWindow* Player() const { return player_; }
  ExportDialog* Export() const { return export_; }
  ImportDialog* Import() const { return import_; }
  LightTableView* LightTable() const { return light_; }
  PlanesView* Planes() const { return planes_; }
  // Keeps the surface's unsaved strokes in the recovery file now (at close
  // too), or takes the file away once they are saved. Strokes an earlier
  // session left are set aside first, never written over.
  void KeepUnsaved();
  // File → "Recover Unsaved Drawing": the newest strokes an earlier session
  // left unsaved, shown on the surface (not saved over a frame). Unsaved
  // strokes on the surface wait in their place, to be recovered in turn.
  void RecoverUnsaved();
  // Whether strokes of an earlier session are offered, and the window's
  // line about them.
  bool RecoveryOffered() const { return !offered_.empty(); }
  QString RecoveryNote() const;
  SheetWindow* Sheet() const { return sheet_; }
  // The Draw menu and what it drives.
  DrawView* Draw() const { return draw_; }
  // Opens the exposure sheet (the Animation menu's entry does the same).
  void OpenSheet();
  // The sound track's window (made when first opened), and what follows a
  // change of the sound: the player and the sheet take it up.
  SoundDialog* SoundWindow() const { return sound_; }
  void OpenSound();
  void SoundChanged();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPushButton* AddButton(Captioned& model, QWidget* parent, const std::string& name,
                         void (TForm1::*handler)());
  HoldButton* AddHoldButton(Captioned& model, QWidget* parent, const std::string& name,
                            void (TForm1::*down)(), void (TForm1::*up)());
  QLabel* AddLabel(Captioned& model, QWidget* parent, const std::string& name, bool sunken);
  SpinView* AddSpin(SpinEdit& model, QWidget* parent, const std::string& name);
  RadioGroupView* AddRadio(RadioGroup& model, QWidget* parent, const std::string& name);
  QLineEdit* AddEdit(Edit& model, QWidget* parent, const std::string& name);
  QListWidget* AddFileList(FileListBox& model, QWidget* parent, const std::string& name);
  void BuildSurface();
  void BuildTabs();
  void BuildDrawPage(QWidget* page);
  void BuildToolPages();
  void BuildFilePage(QWidget* page);
  void BuildInbetweeningPage(QWidget* page);
  void BuildSettingPage(QWidget* page);
  void BuildMenus();
  // Runs a pointer event's handler; `whole`: then refreshes the window,
  // otherwise only the surface (a stroke or a pan under way).
  void ActOnPointer(const std::function<void()>& handler, bool whole);
  // Installs or takes out the Japanese texts as the drawing window speaks;
  // whether it speaks Japanese.
  bool SpeakDrawingWindowsLanguage();
  void OpenPlayer();
  void OpenExport();
  void OpenImport();
  void LayoutClient();
  void BuildRecovery(QMenu* file, QAction* before);

  TForm1& form_;
  QWidget* client_ = nullptr;
  SurfaceView* surface_ = nullptr;
  PlayerWindow* player_ = nullptr;
  ExportDialog* export_ = nullptr;
  // The language each was built in: the windows' texts go through tr(),
  // which speaks Japanese while the drawing window does (gui/language.h);
  // the player and the export window set theirs as they are built.
  bool player_japanese_ = false;
  bool export_japanese_ = false;
  ImportDialog* import_ = nullptr;
  LightTableView* light_ = nullptr;
  PlanesView* planes_ = nullptr;
  DrawView* draw_ = nullptr;
  SheetWindow* sheet_ = nullptr;
  SoundDialog* sound_ = nullptr;
  PictureView* preview_ = nullptr;
  QTabBar* tabs_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QStackedWidget* tool_pages_ = nullptr;
  std::vector<std::function<void()>> refreshers_;
  bool refreshing_ = false;
  // Kept drawings of earlier sessions offered until recovered (the newest
  // first), and the picture this session last kept in the recovery file
  // (its hash), if any.
  QAction* recover_ = nullptr;
  QLabel* recovery_note_ = nullptr;
  QTimer* keep_timer_ = nullptr;
  std::vector<std::string> offered_;
  std::optional<std::uint64_t> kept_;
  // Set while the widgets are torn down: no more input reaches the form.
  bool gone_ = false;
};

}  // namespace kestrin::gui

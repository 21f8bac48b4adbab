// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/main_window.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "app/captions.h"
#include "app/recovery.h"
#include "gui/draw_view.h"
#include "gui/export_dialog.h"
#include "gui/import_dialog.h"
#include "gui/language.h"
#include "gui/light_table_view.h"
#include "gui/planes_view.h"
#include "gui/player_window.h"
#include "gui/sheet_window.h"
#include "gui/sound_dialog.h"

namespace kestrin::gui {

namespace {

// The File menu's entry and the window's line while an earlier session's
// strokes are offered.
constexpr captions::Caption kRecoverCaption{"&Recover Unsaved Drawing",
                                            "保存されていない絵を復元(&R)"};
// The notes stay plain UTF-8 here and become QStrings only in RecoveryNote, picked by the form's
// shown language.
constexpr const char* kRecoverNoteEn =
    "Strokes left unsaved last time are kept: File → Recover Unsaved Drawing shows them.";
constexpr const char* kRecoverNoteJp =
    "前回保存されなかった絵があります: ファイル → 保存されていない絵を復元 で表示します。";
// How often unsaved strokes are kept while drawing.
constexpr int kKeepUnsavedMs = 5000;

// The client area's starting size in pixels. The constructor adds the menu bar's height, so the
// client itself gets exactly this size.
constexpr int kClientWidth = 792;
constexpr int kClientHeight = 551;
// LayoutClient uses these to anchor the tab strip to the bottom edge and the page stack to the
// right edge.
constexpr int kTabHeight = 21;
constexpr int kPageStackWidth = 144;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A model geometry with a zero or negative width or height means natural size. For example, width
// 0 only moves the widget to (left, top) and then sizes it to its hint.
void Place(QWidget* widget, const Geometry& g) {
  if (g.width > 0 && g.height > 0) {
    widget->setGeometry(g.left, g.top, g.width, g.height);
  } else {
    widget->move(g.left, g.top);
    widget->adjustSize();
  }
}

// Shows a window of its own in front, with the focus.
void Present(QWidget* window) {
  // raise and activateWindow bring a window that is already open back in front with the focus,
  // instead of leaving it behind the main window.
  window->show();
  window->raise();
  window->activateWindow();
}

// A window built in the other language, and not in use, goes, to be built
// anew: its texts are set as it is built.
template <typename Window>
void DropIfOtherLanguage(Window*& window, bool& built_japanese, bool japanese, bool in_use) {
  // A window still in use is kept even when built in the other language. Deleting it and nulling
  // the pointer lets the caller's null check build a fresh one.
  if (window != nullptr && built_japanese != japanese && !in_use) {
    delete window;
    window = nullptr;
  }
  // The flag records the language asked for at this open.
  built_japanese = japanese;
}

// A bevelled plate (raised inner, lowered outer bevel).
QFrame* Plate(QWidget* parent, const Geometry& g) {
  // The frame is a child of parent, so it is destroyed with the page.
  auto* frame = new QFrame(parent);
  frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
  frame->setLineWidth(2);
  Place(frame, g);
  return frame;
}

// Sets a widget's text from its model's when they differ; true when it did.
template <typename Widget>
bool SyncText(Widget* widget, const std::string& model_text) {
  // Comparing first means Refresh calls setText only on a real change, which would otherwise reset
  // a line edit's cursor and selection. The result lets AddLabel resize only when the text
  // changed.
  const QString text = Q(model_text);
  if (widget->text() == text) return false;
  widget->setText(text);
  return true;
}

}  // namespace

// Order matters here. The surface exists before BuildMenus hands it to DrawView. The page stack
// exists before the Build*Page calls fetch pages by index. tool_pages_ is made in BuildDrawPage
// before BuildToolPages fills it, and preview_ is made before BuildMenus passes it on.
MainWindow::MainWindow(TForm1& form) : form_(form) {
  client_ = new QWidget(this);
  // The filter catches the client's resize events and calls LayoutClient for them.
  client_->installEventFilter(this);
  setCentralWidget(client_);
  BuildSurface();
  pages_ = new QStackedWidget(client_);
  pages_->setObjectName("Notebook1");
  // One empty page per model page, so the stack's indices match Notebook1.page_index as used in
  // Refresh.
  for (int i = 0; i < static_cast<int>(form.Notebook1.pages.size()); ++i) {
    pages_->addWidget(new QWidget(pages_));
  }
  BuildTabs();
  BuildDrawPage(pages_->widget(kPageDraw));
  BuildToolPages();
  BuildFilePage(pages_->widget(kPageFile));
  BuildInbetweeningPage(pages_->widget(kPageInbetweening));
  BuildSettingPage(pages_->widget(kPageSetting));
  BuildMenus();
  form.close_window = [this] { close(); };
  form.open_player = [this] { OpenPlayer(); };
  form.open_export = [this] { OpenExport(); };
  form.open_import = [this] { OpenImport(); };
  // Execute's renames join the sheet's history, to be undone there as one
  // operation; the sheet is made (hidden) to keep them when it is not open.
  form.frames_renumbered = [this](const std::vector<SheetStep>& done) {
    // The sheet is built hidden when not yet open, so the renames still land in its history.
    if (sheet_ == nullptr) sheet_ = new SheetWindow(*this);
    sheet_->Remember(done);
  };

  client_->setMinimumSize(1, 1);
  move(190, 151);
  // Adding the menu bar's hint to the height leaves the client area at kClientHeight.
  resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
  // Places the strip and stack for this size. Refresh then brings texts, indices and choices in
  // line with the models.
  LayoutClient();
  Refresh();
}

void MainWindow::BuildSurface() {
  surface_ = new SurfaceView(form_.Image1, form_.Image2, client_);
  surface_->setObjectName("Image1");
  Place(surface_, form_.Image1.geometry);
  // The pointer, the tablet and the wheel go through the Draw menu's model,
  // which hands a click to the form's own handlers.
  surface_->on_pointer = [this](const SurfaceView::Pointer& pointer) {
    // gone_ stops pointer input during teardown. draw_ stays null until BuildMenus creates it.
    if (draw_ != nullptr && !gone_) draw_->Pointer(pointer);
  };
  surface_->on_wheel = [this](QPointF position, int units, Qt::KeyboardModifiers modifiers) {
    // Reports the wheel as unused when there is no draw view or the window is being torn down.
    return draw_ != nullptr && !gone_ && draw_->Wheel(position, units, modifiers);
  };
  surface_->on_leave = [this] {
    // The destructor nulls draw_ right after deleting it, so this null check alone suffices.
    if (draw_ != nullptr) draw_->Leave();
  };
}

void MainWindow::BuildTabs() {
  tabs_ = new QTabBar(client_);
  tabs_->setObjectName("TabSet1");
  // RoundedSouth draws the tabs pointing down, matching the strip's place along the bottom edge.
  tabs_->setShape(QTabBar::RoundedSouth);
  tabs_->setDrawBase(true);
  tabs_->setExpanding(false);
  for (const std::string& tab : form_.TabSet1.tabs) tabs_->addTab(Q(tab));
  QFont tab_font = font();
  tab_font.setPixelSize(12);
  tabs_->setFont(tab_font);
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    // Refresh's setCurrentIndex also emits currentChanged. Without the refreshing_ guard, syncing
    // from the model would feed the index back into the model's handler.
    if (!refreshing_) Act([this, index] { form_.TabSet1.SetTabIndex(index); });
  });
}

void MainWindow::BuildDrawPage(QWidget* page) {
  TForm1& f = form_;
  AddButton(f.Button3, page, "Button3", &TForm1::Button3Click);
  AddButton(f.Button1, page, "Button1", &TForm1::Button1Click);
  AddRadio(f.RadioGroup1, page, "RadioGroup1");
  QFrame* panel4 = Plate(page, f.Panel4.geometry);
  panel4->setObjectName("Panel4");
  // The stack is inset 2 pixels on each side to clear the plate's 2-pixel bevel. For example, a
  // plate 140 wide gives a stack 136 wide at (2, 2).
  tool_pages_ = new QStackedWidget(panel4);
  tool_pages_->setObjectName("Notebook2");
  tool_pages_->setGeometry(2, 2, f.Panel4.geometry.width - 4, f.Panel4.geometry.height - 4);
  AddRadio(f.RadioGroup6, page, "RadioGroup6");
  QFrame* panel2 = Plate(page, f.Panel2.geometry);
  panel2->setObjectName("Panel2");
  AddLabel(f.Label1, panel2, "Label1", false);
  AddSpin(f.SpinEdit1, panel2, "SpinEdit1");
  AddButton(f.Button2, panel2, "Button2", &TForm1::Button2Click);
  AddHoldButton(f.Button6, panel2, "Button6", &TForm1::Button6MouseDown, &TForm1::Button6MouseUp);
  AddHoldButton(f.Button7, panel2, "Button7", &TForm1::Button7MouseDown, &TForm1::Button7MouseUp);
  AddRadio(f.RadioGroup5, page, "RadioGroup5");
  AddRadio(f.RadioGroup3, page, "RadioGroup3");
}

void MainWindow::BuildToolPages() {
  TForm1& f = form_;
  auto* pen = new QWidget(tool_pages_);
  auto* erase = new QWidget(tool_pages_);
  auto* dot = new QWidget(tool_pages_);
  // Adding in this order gives indices 0 pen, 1 erase and 2 dot, compared with
  // Notebook2.page_index in Refresh.
  for (QWidget* p : {pen, erase, dot}) tool_pages_->addWidget(p);
  // The eraser preview lies under the eraser's label and spinner.
  preview_ = new PictureView(f.Image3, erase);
  preview_->setObjectName("Image3");
  Place(preview_, f.Image3.geometry);
  // The labelled spinners of the three pages.
  const struct {
    QWidget* page;
    Captioned& label;
    SpinEdit& spin;
    const char* label_name;
    const char* spin_name;
  } spins[] = {{pen, f.Label2, f.SpinEdit2, "Label2", "SpinEdit2"},
               {pen, f.Label3, f.SpinEdit3, "Label3", "SpinEdit3"},
               {pen, f.Label4, f.SpinEdit4, "Label4", "SpinEdit4"},
               {pen, f.Label5, f.SpinEdit5, "Label5", "SpinEdit5"},
               {erase, f.Label9, f.SpinEdit9, "Label9", "SpinEdit9"},
               {dot, f.Label6, f.SpinEdit6, "Label6", "SpinEdit6"},
               {dot, f.Label7, f.SpinEdit7, "Label7", "SpinEdit7"},
               {dot, f.Label8, f.SpinEdit8, "Label8", "SpinEdit8"}};
  for (const auto& s : spins) {
    AddLabel(s.label, s.page, s.label_name, false);
    AddSpin(s.spin, s.page, s.spin_name);
  }
  AddRadio(f.RadioGroup2, pen, "RadioGroup2");
}

void MainWindow::BuildFilePage(QWidget* page) {
  AddEdit(form_.Edit1, page, "Edit1");
  // The list is returned so its double click can be connected below. That double click also
  // delivers the click, so Choose runs before Button4Click.
  QListWidget* files = AddFileList(form_.FileListBox1, page, "FileListBox1");
  // A double click on a frame opens it, as choosing it and " Open" would.
  connect(files, &QListWidget::itemDoubleClicked, this,
          [this] { Act([this] { form_.Button4Click(); }); });
  AddButton(form_.Button4, page, "Button4", &TForm1::Button4Click);
}

void MainWindow::BuildInbetweeningPage(QWidget* page) {
  TForm1& f = form_;
  AddFileList(f.FileListBox2, page, "FileListBox2");
  AddEdit(f.Edit2, page, "Edit2");
  AddButton(f.Button8, page, "Button8", &TForm1::Button8Click);
  // Panel5 and Panel6 are shown as sunken labels with centred text.
  AddLabel(f.Panel5, page, "Panel5", true);
  AddButton(f.Button9, page, "Button9", &TForm1::Button9Click);
  AddLabel(f.Panel6, page, "Panel6", true);
  AddButton(f.Button10, page, "Button10", &TForm1::Button10Click);
}

void MainWindow::BuildSettingPage(QWidget* page) {
  QLabel* title = AddLabel(form_.Panel3, page, "Panel3", false);
  // The title label gets the same raised 2-pixel bevel as a plate.
  title->setFrameStyle(QFrame::Panel | QFrame::Raised);
  title->setLineWidth(2);
  title->setAlignment(Qt::AlignCenter);
  AddRadio(form_.RadioGroup4, page, "RadioGroup4");
  AddRadio(form_.RadioGroup7, page, "RadioGroup7");
}

void MainWindow::BuildMenus() {
  // Captions are taken from the model now; the refreshers added at the end keep them in step with
  // it afterwards.
  QMenu* file = menuBar()->addMenu(Q(form_.F1.caption));
  QAction* open = file->addAction(Q(form_.Open1.caption));
  QAction* save = file->addAction(Q(form_.Save1.caption));
  QAction* separator = file->addSeparator();
  QAction* exit = file->addAction(Q(form_.eXit2.caption));
  // The recovery entry is inserted before the separator, so it sits between Save and Exit.
  BuildRecovery(file, separator);
  QMenu* edit = menuBar()->addMenu(Q(form_.Edit3.caption));
  QAction* undo = edit->addAction(Q(form_.Undo1.caption));
  QAction* redo = edit->addAction(Q(form_.Redo1.caption));
  // The keys every desktop program has; the captions stay as they are.
  save->setShortcut(QKeySequence::Save);
  exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  undo->setShortcut(QKeySequence::Undo);
  redo->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  QMenu* animation = menuBar()->addMenu(Q(form_.Animation1.caption));
  // The callback routes every pointer handler through ActOnPointer, so DrawView never refreshes
  // the window itself.
  draw_ = new DrawView(
      form_, surface_, preview_, menuBar(), animation->menuAction(), this,
      [this](const std::function<void()>& handler, bool whole) { ActOnPointer(handler, whole); });
  QAction* play = animation->addAction(Q(form_.Play1.caption));
  QAction* export_ = animation->addAction(Q(form_.Export1.caption));
  QAction* sheet = animation->addAction(Q(form_.ExposureSheet1.caption));
  QAction* sound = animation->addAction(Q(form_.Sound1.caption));
  QAction* import = animation->addAction(Q(form_.Import1.caption));
  animation->addSeparator();
  // Creation order sets the menu order: the light table's entries follow the first separator, and
  // the planes' entries follow the second.
  light_ = new LightTableView(form_, surface_, animation, this);
  animation->addSeparator();
  planes_ = new PlanesView(form_, animation, this);
  // A change of planes refreshes the whole window.
  planes_->on_change = [this] { Refresh(); };
  // The light table is given the planes only once both exist.
  light_->SetPlanes(planes_);
  connect(open, &QAction::triggered, this, [this] { Act([this] { form_.Open1Click(); }); });
  connect(save, &QAction::triggered, this, [this] { Act([this] { form_.Save1Click(); }); });
  connect(exit, &QAction::triggered, this, [this] { Act([this] { form_.eXit2Click(); }); });
  connect(undo, &QAction::triggered, this, [this] { Act([this] { form_.Undo1Click(); }); });
  connect(redo, &QAction::triggered, this, [this] { Act([this] { form_.Redo1Click(); }); });
  connect(play, &QAction::triggered, this, [this] { Act([this] { form_.Play1Click(); }); });
  connect(export_, &QAction::triggered, this, [this] { Act([this] { form_.Export1Click(); }); });
  // Sheet and sound open windows of their own rather than going through a form handler.
  connect(sheet, &QAction::triggered, this, [this] { OpenSheet(); });
  connect(sound, &QAction::triggered, this, [this] { OpenSound(); });
  connect(import, &QAction::triggered, this, [this] { Act([this] { form_.Import1Click(); }); });
  // Pairs each menu action with its model item, so every Refresh re-syncs captions after a
  // language change.
  const std::vector<std::pair<QAction*, const MenuItem*>> items = {
      {file->menuAction(), &form_.F1},
      {open, &form_.Open1},
      {save, &form_.Save1},
      {exit, &form_.eXit2},
      {edit->menuAction(), &form_.Edit3},
      {undo, &form_.Undo1},
      {redo, &form_.Redo1},
      {animation->menuAction(), &form_.Animation1},
      {play, &form_.Play1},
      {export_, &form_.Export1},
      {sheet, &form_.ExposureSheet1},
      {sound, &form_.Sound1},
      {import, &form_.Import1}};
  for (const auto& entry : items) {
    refreshers_.push_back(
        [action = entry.first, item = entry.second] { SyncText(action, item->caption); });
  }
}

bool MainWindow::SpeakDrawingWindowsLanguage() {
  const bool japanese = form_.ShownLanguage() == kLanguageJp;
  UseJapaneseTexts(japanese);
  return japanese;
}

void MainWindow::OpenPlayer() {
  // A visible player counts as in use and is not rebuilt.
  DropIfOtherLanguage(player_, player_japanese_, SpeakDrawingWindowsLanguage(),
                      player_ != nullptr && player_->isVisible());
  if (!player_) {
    // The player receives the form's directory when it is built.
    player_ = new PlayerWindow(QString::fromStdString(form_.Directory()), this);
  }
  Present(player_);
}

void MainWindow::OpenSheet() {
  SpeakDrawingWindowsLanguage();
  // The sheet is kept across opens and retranslated each time instead of being rebuilt.
  if (sheet_ == nullptr) sheet_ = new SheetWindow(*this);
  sheet_->Retranslate();
  Present(sheet_);
}

void MainWindow::OpenSound() {
  SpeakDrawingWindowsLanguage();
  if (sound_ == nullptr) sound_ = new SoundDialog(*this);
  sound_->Prepare();
  Present(sound_);
}

void MainWindow::SoundChanged() {
  // Only windows already built take up the new sound.
  if (sheet_ != nullptr) sheet_->Rescan();
  if (player_ != nullptr) player_->ReloadSound();
}

void MainWindow::OpenExport() {
  DropIfOtherLanguage(export_, export_japanese_, SpeakDrawingWindowsLanguage(),
                      export_ != nullptr && export_->Running());
  if (!export_) export_ = new ExportDialog(QString::fromStdString(form_.Directory()), this);
  export_->Prepare();
  Present(export_);
}

void MainWindow::OpenImport() {
  SpeakDrawingWindowsLanguage();
  if (!import_) {
    import_ = new ImportDialog(QString::fromStdString(form_.Directory()), this);
    // The new frames show in the file lists, for " Open" and the onion skin.
    import_->on_imported = [this] { Act([this] { form_.FramesArrived(); }); };
  }
  import_->Prepare();
  Present(import_);
}

MainWindow::~MainWindow() {
  // Focus leaves the fields while the window is destroyed; by then no
  // handler may run any more.
  gone_ = true;
  // The surface shows through the Draw menu's viewport: both go before
  // the widgets.
  delete draw_;
  draw_ = nullptr;
  // Clearing the spinner fields' callbacks means focus leaving them during destruction runs no
  // handler.
  for (SpinLineEdit* field : findChildren<SpinLineEdit*>()) {
    field->on_focus_lost = nullptr;
    field->on_step = nullptr;
  }
}

void MainWindow::Act(const std::function<void()>& handler) {
  if (gone_) return;
  // Settle finishes a stroke under way before the handler sees the form. Refresh then runs after
  // every handler.
  form_.Run([this, &handler] {
    if (draw_ != nullptr) draw_->Settle();
    handler();
  });
  Refresh();
}

void MainWindow::ActOnPointer(const std::function<void()>& handler, bool whole) {
  if (gone_) return;
  // Unlike Act, nothing is settled first. When whole is false, only the surface is synced, which
  // keeps a stroke or pan under way cheap.
  form_.Run(handler);
  if (whole) {
    Refresh();
  } else {
    surface_->Sync();
  }
}

void MainWindow::Invoke(void (TForm1::*handler)()) {
  TForm1& form = form_;
  // The member pointer chooses which form handler runs; the form is captured by reference.
  Act([&form, handler] { (form.*handler)(); });
}

void MainWindow::Refresh() {
  // While set, the signals emitted by setCurrentIndex and setCurrentRow below are ignored by the
  // handlers connected in BuildTabs and AddFileList.
  refreshing_ = true;
  const QString caption = Q(form_.Caption);
  if (windowTitle() != caption) setWindowTitle(caption);
  // Each tab index reads the model's tab of the same index.
  for (int i = 0; i < tabs_->count(); ++i) {
    const QString text = Q(form_.TabSet1.tabs[static_cast<std::size_t>(i)]);
    if (tabs_->tabText(i) != text) tabs_->setTabText(i, text);
  }
  // Each index is set only when it differs, so unchanged widgets emit no signals.
  if (tabs_->currentIndex() != form_.TabSet1.TabIndex()) {
    tabs_->setCurrentIndex(form_.TabSet1.TabIndex());
  }
  if (pages_->currentIndex() != form_.Notebook1.page_index) {
    pages_->setCurrentIndex(form_.Notebook1.page_index);
  }
  if (tool_pages_->currentIndex() != form_.Notebook2.page_index) {
    tool_pages_->setCurrentIndex(form_.Notebook2.page_index);
  }
  // The refreshers run in the order their widgets were built.
  for (const auto& refresh : refreshers_) refresh();
  if (planes_ != nullptr) planes_->Refresh();
  if (light_ != nullptr) light_->Refresh();
  if (draw_ != nullptr) draw_->Refresh();
  surface_->Sync();
  preview_->Sync();
  refreshing_ = false;
}

// findChild searches all descendants by object name and returns the first match, or null when none
// has that name.
QWidget* MainWindow::Find(const std::string& name) const { return findChild<QWidget*>(Q(name)); }

QPushButton* MainWindow::AddButton(Captioned& model, QWidget* parent, const std::string& name,
                                   void (TForm1::*handler)()) {
  auto* button = new QPushButton(Q(model.caption), parent);
  Place(button, model.geometry);
  // With autoDefault off, the button never becomes a default that Enter would press.
  button->setAutoDefault(false);
  connect(button, &QPushButton::clicked, this, [this, handler] { Invoke(handler); });
  button->setObjectName(Q(name));
  // The refresher keeps a reference to the model, which must live as long as the window.
  refreshers_.push_back([button, &model] { SyncText(button, model.caption); });
  return button;
}

HoldButton* MainWindow::AddHoldButton(Captioned& model, QWidget* parent, const std::string& name,
                                      void (TForm1::*down)(), void (TForm1::*up)()) {
  auto* button = new HoldButton(Q(model.caption), parent);
  Place(button, model.geometry);
  // Press and release each go through Act, so the window refreshes after each.
  button->on_down = [this, down] { Invoke(down); };
  button->on_up = [this, up] { Invoke(up); };
  button->setObjectName(Q(name));
  refreshers_.push_back([button, &model] { SyncText(button, model.caption); });
  return button;
}

QLabel* MainWindow::AddLabel(Captioned& model, QWidget* parent, const std::string& name,
                             bool sunken) {
  auto* label = new QLabel(Q(model.caption), parent);
  if (sunken) {
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
  }
  Place(label, model.geometry);
  // Labels with a set width keep it. Others grow or shrink to fit, for example after switching to
  // a longer caption in the other language.
  const bool fixed = model.geometry.width > 0;
  label->setObjectName(Q(name));
  refreshers_.push_back([label, &model, fixed] {
    if (SyncText(label, model.caption) && !fixed) label->adjustSize();
  });
  return label;
}

SpinView* MainWindow::AddSpin(SpinEdit& model, QWidget* parent, const std::string& name) {
  // Edits in the spinner reach its model through Act, with a refresh after each.
  auto* spin = new SpinView(model, parent, [this](const std::function<void()>& f) { Act(f); });
  spin->setObjectName(Q(name));
  refreshers_.push_back([spin] { spin->Refresh(); });
  return spin;
}

RadioGroupView* MainWindow::AddRadio(RadioGroup& model, QWidget* parent, const std::string& name) {
  auto* group =
      new RadioGroupView(model, parent, [this](const std::function<void()>& f) { Act(f); });
  group->setObjectName(Q(name));
  refreshers_.push_back([group] { group->Refresh(); });
  return group;
}

QLineEdit* MainWindow::AddEdit(Edit& model, QWidget* parent, const std::string& name) {
  auto* edit = new QLineEdit(Q(model.Text()), parent);
  Place(edit, model.geometry);
  // textEdited fires only for the user's typing, not for setText. A refresh therefore never writes
  // back into the model.
  connect(edit, &QLineEdit::textEdited, this, [this, &model](const QString& text) {
    Act([&model, text] { model.SetText(text.toStdString()); });
  });
  edit->setObjectName(Q(name));
  refreshers_.push_back([edit, &model] {
    SyncText(edit, model.Text());
    // all_selected is a one-shot request: the model asks, the refresher selects the whole text and
    // clears the flag.
    if (model.all_selected) {
      edit->selectAll();
      model.all_selected = false;
    }
  });
  return edit;
}

QListWidget* MainWindow::AddFileList(FileListBox& model, QWidget* parent, const std::string& name) {
  auto* list = new QListWidget(parent);
  Place(list, model.geometry);
  // Clearing the list emits row -1; the row >= 0 check drops it.
  connect(list, &QListWidget::currentRowChanged, this, [this, &model](int row) {
    if (!refreshing_ && row >= 0) Act([&model, row] { model.Choose(row); });
  });
  // A click on the entry already chosen chooses it again: its name returns
  // to the joined edit when the edit was changed since.
  connect(list, &QListWidget::itemClicked, this, [this, list, &model](QListWidgetItem* item) {
    // Clicking a row that is already current emits no currentRowChanged, so this re-chooses it. A
    // click on a new row chooses it twice, once through each signal.
    const int row = list->row(item);
    if (!refreshing_ && row >= 0) Act([&model, row] { model.Choose(row); });
  });
  refreshers_.push_back([list, &model] {
    const auto& items = model.Items();
    // The list is rebuilt only when its texts differ from the model's, keeping scroll and
    // selection otherwise.
    bool same = list->count() == static_cast<int>(items.size());
    for (int i = 0; same && i < list->count(); ++i) {
      same = list->item(i)->text() == Q(items[static_cast<std::size_t>(i)]);
    }
    if (!same) {
      list->clear();
      for (const std::string& item : items) list->addItem(Q(item));
    }
    // Refresh holds refreshing_, so this selection is not sent back to the model.
    if (list->currentRow() != model.ItemIndex()) list->setCurrentRow(model.ItemIndex());
  });
  list->setObjectName(Q(name));
  return list;
}

void MainWindow::LayoutClient() {
  // The page stack keeps to the right edge and the tab strip to the bottom;
  // the surface stays where it is.
  const int w = client_->width();
  const int h = client_->height();
  // With the starting 792 by 551 client, the tabs lie at y 530, 21 high and 792 wide. The page
  // stack lies at x 648, 144 wide and 530 high.
  tabs_->setGeometry(0, h - kTabHeight, w, kTabHeight);
  pages_->setGeometry(w - kPageStackWidth, 0, kPageStackWidth, h - kTabHeight);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == client_ && event->type() == QEvent::Resize) LayoutClient();
  // Returning the base result leaves the resize to the client's own handling.
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Unsaved strokes are kept without a question, so the close is as it was.
  KeepUnsaved();
  // The settings are written at every close; when that fails the window
  // stays open and a later close tries again.
  if (form_.FormClose()) {
    event->accept();
  } else {
    event->ignore();
  }
}

void MainWindow::BuildRecovery(QMenu* file, QAction* before) {
  recover_ = new QAction(this);
  file->insertAction(before, recover_);
  connect(recover_, &QAction::triggered, this, [this] { RecoverUnsaved(); });
  // One line in the empty strip under the surface; no control moves.
  recovery_note_ = new QLabel(client_);
  recovery_note_->setObjectName("RecoveryNote");
  const Geometry& surface = form_.Image1.geometry;
  // The note sits 4 pixels below the surface, as wide as the surface and 20 pixels high.
  recovery_note_->setGeometry(surface.left, surface.top + surface.height + 4, surface.width, 20);
  // The offered files are listed once here; later changes go through KeepUnsaved and
  // RecoverUnsaved.
  offered_ = KeptDrawings(form_.Directory());
  recover_->setEnabled(RecoveryOffered());
  recovery_note_->setVisible(RecoveryOffered());
  refreshers_.push_back([this] {
    const bool japanese = form_.ShownLanguage() == kLanguageJp;
    // Caption and note follow the shown language on every refresh.
    SyncText(recover_, japanese ? kRecoverCaption.jp : kRecoverCaption.en);
    recovery_note_->setText(RecoveryNote());
  });
  // While drawing, the strokes are kept every few seconds.
  keep_timer_ = new QTimer(this);
  // Every tick calls KeepUnsaved, which writes nothing while the picture's fingerprint matches
  // kept_.
  keep_timer_->setInterval(kKeepUnsavedMs);
  connect(keep_timer_, &QTimer::timeout, this, [this] { KeepUnsaved(); });
  keep_timer_->start();
}

QString MainWindow::RecoveryNote() const {
  if (!RecoveryOffered()) return {};
  return form_.ShownLanguage() == kLanguageJp ? QString::fromUtf8(kRecoverNoteJp)
                                              : QString::fromUtf8(kRecoverNoteEn);
}

void MainWindow::KeepUnsaved() {
  if (gone_) return;
  const std::string& folder = form_.Directory();
  try {
    // Once saved, only a file this session wrote (kept_ set) is removed. Earlier sessions' files
    // stay offered.
    if (!form_.SurfaceUnsaved()) {
      // Saved (or cleared): this session's file goes; earlier ones wait.
      if (kept_) DropRecovery(folder);
      kept_.reset();
      return;
    }
    const std::uint64_t picture = PictureFingerprint(form_.Image1.canvas.Picture());
    // An unchanged picture is not written again.
    if (kept_ == picture) return;
    // An earlier session's strokes in the recovery file wait aside.
    const auto earlier = std::find(offered_.begin(), offered_.end(), RecoveryPathFor(folder));
    if (earlier != offered_.end()) {
      const std::string aside = SetRecoveryAside(folder);
      if (aside.empty()) {
        offered_.erase(earlier);
      } else {
        *earlier = aside;
      }
    }
    KeepRecovery(folder, form_.Image1.canvas.Picture());
    // kept_ is set only after a successful write, so a failed write is retried on the next tick.
    kept_ = picture;
  } catch (const std::exception&) {
    // A state folder that cannot be written never stops drawing or closing.
  }
}

void MainWindow::RecoverUnsaved() {
  // With nothing offered there is nothing to recover.
  if (offered_.empty()) return;
  const std::string folder = form_.Directory();
  try {
    // Unsaved strokes on the surface wait in the place of those taken; when
    // they cannot be kept, the surface is not replaced.
    std::string waiting;
    if (form_.SurfaceUnsaved()) {
      KeepUnsaved();
      // Keeping failed when the fingerprint differs; the surface is then left as it is.
      if (kept_ != PictureFingerprint(form_.Image1.canvas.Picture())) return;
      // The strokes just kept are moved aside, and that path joins the front of the offer once the
      // taken entry is removed.
      waiting = SetRecoveryAside(folder);
      kept_.reset();
    }
    // The front entry is the newest.
    const std::string taken = offered_.front();
    offered_.erase(offered_.begin());
    if (!waiting.empty()) offered_.insert(offered_.begin(), waiting);
    bool shown = false;
    // shown stays false when Act does not run the handler to its end, for example while gone_ is
    // set.
    Act([this, &taken, &shown] {
      form_.ShowRecovered(taken);
      shown = true;
    });
    if (shown) {
      // The strokes are this session's now: a Save takes their file away.
      if (taken != RecoveryPathFor(folder)) {
        KeepRecovery(folder, form_.Image1.canvas.Picture());
        std::remove(taken.c_str());
      }
      // Recording the fingerprint stops the timer from rewriting the same picture.
      kept_ = PictureFingerprint(form_.Image1.canvas.Picture());
    } else {
      // The entry goes back to the front, to be offered again.
      offered_.insert(offered_.begin(), taken);
    }
  } catch (const std::exception&) {
    // A state folder that cannot be written: the files stay as they are.
    offered_ = KeptDrawings(folder);
    if (kept_ && !offered_.empty() && offered_.front() == RecoveryPathFor(folder)) {
      offered_.erase(offered_.begin());
    }
  }
  // The menu entry and the note follow whether anything is still offered.
  recover_->setEnabled(RecoveryOffered());
  recovery_note_->setVisible(RecoveryOffered());
  Refresh();
}

}  // namespace kestrin::gui

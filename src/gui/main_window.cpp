// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/main_window.h"

#include <QCloseEvent>
#include <QFrame>
#include <QMenuBar>
#include <QResizeEvent>

#include "gui/export_dialog.h"
#include "gui/player_window.h"

namespace kestrin::gui {

namespace {

constexpr int kClientWidth = 792;
constexpr int kClientHeight = 551;
constexpr int kTabHeight = 21;
constexpr int kPageStackWidth = 144;

QString Q(const std::string& text) { return QString::fromStdString(text); }

void Place(QWidget* widget, const Geometry& g) {
  if (g.width > 0 && g.height > 0) {
    widget->setGeometry(g.left, g.top, g.width, g.height);
  } else {
    widget->move(g.left, g.top);
    widget->adjustSize();
  }
}

// A bevelled plate (raised inner, lowered outer bevel).
QFrame* Plate(QWidget* parent, const Geometry& g) {
  auto* frame = new QFrame(parent);
  frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
  frame->setLineWidth(2);
  Place(frame, g);
  return frame;
}

}  // namespace

MainWindow::MainWindow(TForm1& form) : form_(form) {
  client_ = new QWidget(this);
  client_->installEventFilter(this);
  setCentralWidget(client_);

  surface_ = new SurfaceView(form.Image1, form.Image2, client_);
  Place(surface_, form.Image1.geometry);
  surface_->on_move = [this](int x, int y) {
    if (form_.SurfaceReceivesPointer()) Act([this, x, y] { form_.Image1MouseMove(x, y); });
  };
  surface_->on_press = [this](Qt::MouseButton button) {
    if (!form_.SurfaceReceivesPointer()) return;
    MouseButton which;
    if (button == Qt::LeftButton) {
      which = MouseButton::kLeft;
    } else if (button == Qt::RightButton) {
      which = MouseButton::kRight;
    } else if (button == Qt::MiddleButton) {
      which = MouseButton::kMiddle;
    } else {
      return;
    }
    Act([this, which] { form_.Image1MouseDown(which); });
  };
  named_.emplace_back("Image1", surface_);

  pages_ = new QStackedWidget(client_);
  named_.emplace_back("Notebook1", pages_);
  std::vector<QWidget*> page(4);
  for (int i = 0; i < 4; ++i) {
    page[static_cast<std::size_t>(i)] = new QWidget(pages_);
    pages_->addWidget(page[static_cast<std::size_t>(i)]);
  }

  tabs_ = new QTabBar(client_);
  tabs_->setShape(QTabBar::RoundedSouth);
  tabs_->setDrawBase(true);
  tabs_->setExpanding(false);
  for (const std::string& tab : form.TabSet1.tabs) tabs_->addTab(Q(tab));
  QFont tab_font = font();
  tab_font.setPixelSize(12);
  tabs_->setFont(tab_font);
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    if (!refreshing_) Act([this, index] { form_.TabSet1.SetTabIndex(index); });
  });
  named_.emplace_back("TabSet1", tabs_);

  // Page "main".
  QWidget* main = page[0];
  AddButton(form.Button3, main, "Button3", &TForm1::Button3Click);
  AddButton(form.Button1, main, "Button1", &TForm1::Button1Click);
  AddRadio(form.RadioGroup1, main, "RadioGroup1");
  QFrame* panel4 = Plate(main, form.Panel4.geometry);
  named_.emplace_back("Panel4", panel4);
  tool_pages_ = new QStackedWidget(panel4);
  tool_pages_->setGeometry(2, 2, form.Panel4.geometry.width - 4, form.Panel4.geometry.height - 4);
  named_.emplace_back("Notebook2", tool_pages_);
  AddRadio(form.RadioGroup6, main, "RadioGroup6");
  QFrame* panel2 = Plate(main, form.Panel2.geometry);
  named_.emplace_back("Panel2", panel2);
  AddLabel(form.Label1, panel2, "Label1", false);
  AddSpin(form.SpinEdit1, panel2, "SpinEdit1");
  AddButton(form.Button2, panel2, "Button2", &TForm1::Button2Click);
  AddHoldButton(form.Button6, panel2, "Button6", &TForm1::Button6MouseDown,
                &TForm1::Button6MouseUp);
  AddHoldButton(form.Button7, panel2, "Button7", &TForm1::Button7MouseDown,
                &TForm1::Button7MouseUp);
  AddRadio(form.RadioGroup5, main, "RadioGroup5");
  AddRadio(form.RadioGroup3, main, "RadioGroup3");

  // Tool pages "pen", "erase", "dot".
  auto* pen = new QWidget(tool_pages_);
  auto* erase = new QWidget(tool_pages_);
  auto* dot = new QWidget(tool_pages_);
  for (QWidget* p : {pen, erase, dot}) tool_pages_->addWidget(p);
  AddLabel(form.Label2, pen, "Label2", false);
  AddSpin(form.SpinEdit2, pen, "SpinEdit2");
  AddLabel(form.Label3, pen, "Label3", false);
  AddSpin(form.SpinEdit3, pen, "SpinEdit3");
  AddLabel(form.Label4, pen, "Label4", false);
  AddSpin(form.SpinEdit4, pen, "SpinEdit4");
  AddLabel(form.Label5, pen, "Label5", false);
  AddSpin(form.SpinEdit5, pen, "SpinEdit5");
  AddRadio(form.RadioGroup2, pen, "RadioGroup2");
  preview_ = new PictureView(form.Image3, erase);
  Place(preview_, form.Image3.geometry);
  named_.emplace_back("Image3", preview_);
  AddLabel(form.Label9, erase, "Label9", false);
  AddSpin(form.SpinEdit9, erase, "SpinEdit9");
  AddLabel(form.Label6, dot, "Label6", false);
  AddSpin(form.SpinEdit6, dot, "SpinEdit6");
  AddLabel(form.Label7, dot, "Label7", false);
  AddSpin(form.SpinEdit7, dot, "SpinEdit7");
  AddLabel(form.Label8, dot, "Label8", false);
  AddSpin(form.SpinEdit8, dot, "SpinEdit8");

  // Page "file".
  AddEdit(form.Edit1, page[1], "Edit1");
  QListWidget* files = AddFileList(form.FileListBox1, page[1], "FileListBox1");
  // A double click on a frame opens it, as choosing it and " Open" would.
  connect(files, &QListWidget::itemDoubleClicked, this,
          [this] { Act([this] { form_.Button4Click(); }); });
  AddButton(form.Button4, page[1], "Button4", &TForm1::Button4Click);

  // Page "inbetweening".
  AddFileList(form.FileListBox2, page[2], "FileListBox2");
  AddEdit(form.Edit2, page[2], "Edit2");
  AddButton(form.Button8, page[2], "Button8", &TForm1::Button8Click);
  AddLabel(form.Panel5, page[2], "Panel5", true);
  AddButton(form.Button9, page[2], "Button9", &TForm1::Button9Click);
  AddLabel(form.Panel6, page[2], "Panel6", true);
  AddButton(form.Button10, page[2], "Button10", &TForm1::Button10Click);

  // Page "Setting".
  QLabel* title = AddLabel(form.Panel3, page[3], "Panel3", false);
  title->setFrameStyle(QFrame::Panel | QFrame::Raised);
  title->setLineWidth(2);
  title->setAlignment(Qt::AlignCenter);
  AddRadio(form.RadioGroup4, page[3], "RadioGroup4");
  AddRadio(form.RadioGroup7, page[3], "RadioGroup7");

  BuildMenus();
  form.close_window = [this] { close(); };
  form.open_player = [this] { OpenPlayer(); };
  form.open_export = [this] { OpenExport(); };

  client_->setMinimumSize(1, 1);
  move(190, 151);
  resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
  LayoutClient();
  Refresh();
}

void MainWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu(Q(form_.F1.caption));
  QAction* open = file->addAction(Q(form_.Open1.caption));
  QAction* save = file->addAction(Q(form_.Save1.caption));
  file->addSeparator();
  QAction* exit = file->addAction(Q(form_.eXit2.caption));
  QMenu* edit = menuBar()->addMenu(Q(form_.Edit3.caption));
  QAction* undo = edit->addAction(Q(form_.Undo1.caption));
  QMenu* animation = menuBar()->addMenu(Q(form_.Animation1.caption));
  QAction* play = animation->addAction(Q(form_.Play1.caption));
  QAction* export_ = animation->addAction(Q(form_.Export1.caption));
  connect(open, &QAction::triggered, this, [this] { Act([this] { form_.Open1Click(); }); });
  connect(save, &QAction::triggered, this, [this] { Act([this] { form_.Save1Click(); }); });
  connect(exit, &QAction::triggered, this, [this] { Act([this] { form_.eXit2Click(); }); });
  connect(undo, &QAction::triggered, this, [this] { Act([this] { form_.Undo1Click(); }); });
  connect(play, &QAction::triggered, this, [this] { Act([this] { form_.Play1Click(); }); });
  connect(export_, &QAction::triggered, this, [this] { Act([this] { form_.Export1Click(); }); });
  const std::vector<std::pair<QAction*, const MenuItem*>> items = {
      {file->menuAction(), &form_.F1},
      {open, &form_.Open1},
      {save, &form_.Save1},
      {exit, &form_.eXit2},
      {edit->menuAction(), &form_.Edit3},
      {undo, &form_.Undo1},
      {animation->menuAction(), &form_.Animation1},
      {play, &form_.Play1},
      {export_, &form_.Export1}};
  for (const auto& entry : items) {
    refreshers_.push_back([action = entry.first, item = entry.second] {
      const QString text = Q(item->caption);
      if (action->text() != text) action->setText(text);
    });
  }
}

void MainWindow::OpenPlayer() {
  if (!player_) player_ = new PlayerWindow(QString::fromStdString(form_.Directory()), this);
  player_->show();
  player_->raise();
  player_->activateWindow();
}

void MainWindow::OpenExport() {
  if (!export_) export_ = new ExportDialog(QString::fromStdString(form_.Directory()), this);
  export_->Prepare();
  export_->show();
  export_->raise();
  export_->activateWindow();
}

MainWindow::~MainWindow() {
  // Focus leaves the fields while the window is destroyed; by then no
  // handler may run any more.
  gone_ = true;
  for (SpinLineEdit* field : findChildren<SpinLineEdit*>()) {
    field->on_focus_lost = nullptr;
    field->on_step = nullptr;
  }
}

void MainWindow::Act(const std::function<void()>& handler) {
  if (gone_) return;
  form_.Run(handler);
  Refresh();
}

void MainWindow::Invoke(void (TForm1::*handler)()) {
  TForm1& form = form_;
  Act([&form, handler] { (form.*handler)(); });
}

void MainWindow::Refresh() {
  refreshing_ = true;
  const QString caption = Q(form_.Caption);
  if (windowTitle() != caption) setWindowTitle(caption);
  for (int i = 0; i < tabs_->count(); ++i) {
    const QString text = Q(form_.TabSet1.tabs[static_cast<std::size_t>(i)]);
    if (tabs_->tabText(i) != text) tabs_->setTabText(i, text);
  }
  if (tabs_->currentIndex() != form_.TabSet1.TabIndex()) {
    tabs_->setCurrentIndex(form_.TabSet1.TabIndex());
  }
  if (pages_->currentIndex() != form_.Notebook1.page_index) {
    pages_->setCurrentIndex(form_.Notebook1.page_index);
  }
  if (tool_pages_->currentIndex() != form_.Notebook2.page_index) {
    tool_pages_->setCurrentIndex(form_.Notebook2.page_index);
  }
  for (const auto& refresh : refreshers_) refresh();
  surface_->Sync();
  preview_->Sync();
  refreshing_ = false;
}

QWidget* MainWindow::Find(const std::string& name) const {
  for (const auto& [n, widget] : named_) {
    if (n == name) return widget;
  }
  return nullptr;
}

QPushButton* MainWindow::AddButton(Captioned& model, QWidget* parent, const std::string& name,
                                   void (TForm1::*handler)()) {
  auto* button = new QPushButton(Q(model.caption), parent);
  Place(button, model.geometry);
  button->setAutoDefault(false);
  connect(button, &QPushButton::clicked, this, [this, handler] { Invoke(handler); });
  refreshers_.push_back([button, &model] {
    const QString text = Q(model.caption);
    if (button->text() != text) button->setText(text);
  });
  named_.emplace_back(name, button);
  return button;
}

HoldButton* MainWindow::AddHoldButton(Captioned& model, QWidget* parent, const std::string& name,
                                      void (TForm1::*down)(), void (TForm1::*up)()) {
  auto* button = new HoldButton(Q(model.caption), parent);
  Place(button, model.geometry);
  button->on_down = [this, down] { Invoke(down); };
  button->on_up = [this, up] { Invoke(up); };
  refreshers_.push_back([button, &model] {
    const QString text = Q(model.caption);
    if (button->text() != text) button->setText(text);
  });
  named_.emplace_back(name, button);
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
  const bool fixed = model.geometry.width > 0;
  refreshers_.push_back([label, &model, fixed] {
    const QString text = Q(model.caption);
    if (label->text() != text) {
      label->setText(text);
      if (!fixed) label->adjustSize();
    }
  });
  named_.emplace_back(name, label);
  return label;
}

SpinView* MainWindow::AddSpin(SpinEdit& model, QWidget* parent, const std::string& name) {
  auto* spin = new SpinView(model, parent, [this](const std::function<void()>& f) { Act(f); });
  refreshers_.push_back([spin] { spin->Refresh(); });
  named_.emplace_back(name, spin);
  return spin;
}

RadioGroupView* MainWindow::AddRadio(RadioGroup& model, QWidget* parent, const std::string& name) {
  auto* group =
      new RadioGroupView(model, parent, [this](const std::function<void()>& f) { Act(f); });
  refreshers_.push_back([group] { group->Refresh(); });
  named_.emplace_back(name, group);
  return group;
}

QLineEdit* MainWindow::AddEdit(Edit& model, QWidget* parent, const std::string& name) {
  auto* edit = new QLineEdit(Q(model.Text()), parent);
  Place(edit, model.geometry);
  connect(edit, &QLineEdit::textEdited, this, [this, &model](const QString& text) {
    Act([&model, text] { model.SetText(text.toStdString()); });
  });
  refreshers_.push_back([edit, &model] {
    const QString text = Q(model.Text());
    if (edit->text() != text) edit->setText(text);
    if (model.all_selected) {
      edit->selectAll();
      model.all_selected = false;
    }
  });
  named_.emplace_back(name, edit);
  return edit;
}

QListWidget* MainWindow::AddFileList(FileListBox& model, QWidget* parent, const std::string& name) {
  auto* list = new QListWidget(parent);
  Place(list, model.geometry);
  connect(list, &QListWidget::currentRowChanged, this, [this, &model](int row) {
    if (!refreshing_ && row >= 0) Act([&model, row] { model.Choose(row); });
  });
  // A click on the entry already chosen chooses it again: its name returns
  // to the joined edit when the edit was changed since.
  connect(list, &QListWidget::itemClicked, this, [this, list, &model](QListWidgetItem* item) {
    const int row = list->row(item);
    if (!refreshing_ && row >= 0) Act([&model, row] { model.Choose(row); });
  });
  refreshers_.push_back([list, &model] {
    const auto& items = model.Items();
    bool same = list->count() == static_cast<int>(items.size());
    for (int i = 0; same && i < list->count(); ++i) {
      same = list->item(i)->text() == Q(items[static_cast<std::size_t>(i)]);
    }
    if (!same) {
      list->clear();
      for (const std::string& item : items) list->addItem(Q(item));
    }
    if (list->currentRow() != model.ItemIndex()) list->setCurrentRow(model.ItemIndex());
  });
  named_.emplace_back(name, list);
  return list;
}

void MainWindow::LayoutClient() {
  // The page stack keeps to the right edge and the tab strip to the bottom;
  // the surface stays where it is.
  const int w = client_->width();
  const int h = client_->height();
  tabs_->setGeometry(0, h - kTabHeight, w, kTabHeight);
  pages_->setGeometry(w - kPageStackWidth, 0, kPageStackWidth, h - kTabHeight);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == client_ && event->type() == QEvent::Resize) LayoutClient();
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The settings are written at every close; when that fails the window
  // stays open and a later close tries again.
  if (form_.FormClose()) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace kestrin::gui

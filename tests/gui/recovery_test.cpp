// SPDX-License-Identifier: GPL-3.0-or-later
// Unsaved strokes in the real window, offscreen: kept while drawing and at
// close with no question, offered at the next start in the File menu and
// one line, and shown on the surface by Recover, never saved over a frame.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <memory>

#include "app/recovery.h"
#include "gui/program.h"
#include "support/gui_frames.h"
#include "support/menus.h"

using kestrin::Raster;
using kestrin::gui::MainWindow;
using kestrin::gui::Program;

class RecoveryTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QTemporaryDir state_;
  std::vector<std::string> errors_;

  std::unique_ptr<Program> Start() {
    return std::make_unique<Program>(dir_.path().toStdString(), "kestrin",
                                     [this](const std::string& m) { errors_.push_back(m); });
  }
  std::string Folder() const { return dir_.path().toStdString(); }

  // Two clicks of the pen, as the surface hands them to the form.
  static void Draw(MainWindow& w) {
    kestrin::TForm1& form = w.Form();
    for (const auto& [x, y] : {std::pair{100, 100}, std::pair{300, 200}}) {
      w.Act([&form, x, y] {
        form.Image1MouseMove(x, y);
        form.Image1MouseDown(kestrin::MouseButton::kLeft);
      });
    }
  }

 private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    qputenv("XDG_STATE_HOME", state_.path().toLocal8Bit());
  }

  void init() {
    QVERIFY(kestrin::testing::EmptyFolder(dir_));
    for (const std::string& kept : kestrin::KeptDrawings(Folder())) std::remove(kept.c_str());
    errors_.clear();
    QSettings("Kestrin", "Kestrin").clear();
  }

  // Kept while drawing (what the window's timer does), then the program
  // ends without its close, as a kill would end it.
  void StrokesLeftByACrashAreOfferedAndRecovered() {
    Raster drawn;
    {
      auto program = Start();
      MainWindow& w = program->Window();
      QVERIFY(!w.RecoveryOffered());
      Draw(w);
      w.KeepUnsaved();
      QVERIFY(kestrin::HasRecovery(Folder()));
      drawn = program->Form().Image1.canvas.Picture();
    }
    auto program = Start();
    MainWindow& w = program->Window();
    QVERIFY(w.RecoveryOffered());
    auto* note = w.findChild<QLabel*>("RecoveryNote");
    QVERIFY(note != nullptr && note->isVisibleTo(&w));
    QCOMPARE(note->text(),
             QStringLiteral("Strokes left unsaved last time are kept: File → Recover Unsaved "
                            "Drawing shows them."));
    // A new session's keeping never writes over what is offered.
    w.KeepUnsaved();
    QAction* recover = kestrin::testing::MenuAction(w, "&Recover Unsaved Drawing");
    QVERIFY(recover != nullptr && recover->isEnabled());
    recover->trigger();
    QCOMPARE(program->Form().Image1.canvas.Picture(), drawn);
    QVERIFY(!w.RecoveryOffered());
    QVERIFY(!recover->isEnabled());
    QVERIFY(!note->isVisibleTo(&w));
    // Shown, not saved over a frame.
    QVERIFY(QDir(dir_.path()).entryList({"*.bmp"}).isEmpty());
    // Once saved, the recovery file goes.
    w.Invoke(&kestrin::TForm1::Button2Click);
    w.KeepUnsaved();
    QVERIFY(!kestrin::HasRecovery(Folder()));
    QVERIFY(errors_.empty());
  }

  // Strokes of an earlier session are never written over: drawing anew
  // sets them aside, and each is offered in turn, the newest first; what
  // the surface held when one is recovered waits in its place.
  void EveryUnsavedDrawingWaitsItsTurn() {
    Raster earlier, later;
    {
      auto program = Start();
      Draw(program->Window());
      program->Window().close();
      earlier = program->Form().Image1.canvas.Picture();
    }
    {
      auto program = Start();
      MainWindow& w = program->Window();
      QVERIFY(w.RecoveryOffered());
      // Not recovered: other strokes, kept while drawing and at close.
      for (const auto& [x, y] : {std::pair{400, 300}, std::pair{600, 400}}) {
        w.Act([&form = program->Form(), x, y] {
          form.Image1MouseMove(x, y);
          form.Image1MouseDown(kestrin::MouseButton::kLeft);
        });
      }
      w.KeepUnsaved();
      w.close();
      later = program->Form().Image1.canvas.Picture();
    }
    QVERIFY(!(earlier == later));
    QCOMPARE(kestrin::KeptDrawings(Folder()).size(), std::size_t{2});
    auto program = Start();
    MainWindow& w = program->Window();
    QAction* recover = kestrin::testing::MenuAction(w, "&Recover Unsaved Drawing");
    QVERIFY(recover != nullptr && recover->isEnabled());
    recover->trigger();
    QCOMPARE(program->Form().Image1.canvas.Picture(), later);
    QVERIFY(recover->isEnabled());
    // The next is the earlier one; the later strokes, unsaved on the
    // surface, wait in its place.
    recover->trigger();
    QCOMPARE(program->Form().Image1.canvas.Picture(), earlier);
    recover->trigger();
    QCOMPARE(program->Form().Image1.canvas.Picture(), later);
    QVERIFY(recover->isEnabled());
    // Saved, it goes; the other still waits.
    w.Invoke(&kestrin::TForm1::Button2Click);
    w.KeepUnsaved();
    QCOMPARE(kestrin::KeptDrawings(Folder()).size(), std::size_t{1});
    QVERIFY(w.RecoveryOffered());
    recover->trigger();
    QCOMPARE(program->Form().Image1.canvas.Picture(), earlier);
    QVERIFY(!w.RecoveryOffered());
    QVERIFY(!recover->isEnabled());
    QVERIFY(errors_.empty());
  }

  // The close keeps the strokes without asking anything; the menu and the
  // line follow the window's language.
  void TheCloseKeepsThemWithNoQuestion() {
    {
      auto program = Start();
      Draw(program->Window());
      QVERIFY(!kestrin::HasRecovery(Folder()));
      program->Window().close();
      QVERIFY(kestrin::HasRecovery(Folder()));
    }
    auto program = Start();
    MainWindow& w = program->Window();
    w.Act([&] { program->Form().Action2Execute(); });
    QVERIFY(kestrin::testing::MenuAction(w, QString::fromUtf8("保存されていない絵を復元(&R)")));
    QVERIFY(w.RecoveryNote().startsWith(QString::fromUtf8("前回保存されなかった絵があります")));
    QVERIFY(errors_.empty());
  }
};

QTEST_MAIN(RecoveryTest)
#include "recovery_test.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// Freehand drawing in the real window, offscreen: the Draw menu, a drag of
// the mouse and of a tablet's pen over the surface, Undo and Redo from the
// keys, the zoomed view, the colour dialog and the choices kept for the
// user.
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QSettings>
#include <QStandardPaths>
#include <QTabletEvent>
#include <QTemporaryDir>
#include <QtTest>

#include "app/draw_tools.h"
#include "gui/draw_view.h"
#include "gui/look.h"
#include "gui/program.h"
#include "render/even_pen.h"
#include "support/gui_frames.h"
#include "support/menus.h"

using kestrin::DrawTools;
using kestrin::gui::DrawView;
using kestrin::gui::MainWindow;
using kestrin::gui::Program;
using kestrin::testing::MenuAction;

namespace {

void SendMouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButton button,
               Qt::MouseButtons held, Qt::KeyboardModifiers keys = Qt::NoModifier) {
  QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, keys);
  QApplication::sendEvent(widget, &event);
}

// A drag through the points with the left button, as the window system
// reports it.
void Drag(QWidget* widget, const std::vector<QPointF>& points,
          Qt::KeyboardModifiers keys = Qt::NoModifier) {
  SendMouse(widget, QEvent::MouseMove, points.front(), Qt::NoButton, Qt::NoButton, keys);
  SendMouse(widget, QEvent::MouseButtonPress, points.front(), Qt::LeftButton, Qt::LeftButton, keys);
  for (const QPointF& p : points) {
    SendMouse(widget, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, keys);
  }
  SendMouse(widget, QEvent::MouseButtonRelease, points.back(), Qt::LeftButton, Qt::NoButton, keys);
}

int CountNot(const QImage& image, QRgb colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != colour;
  }
  return n;
}

int InkedRows(const QImage& image, int x) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) n += image.pixel(x, y) != qRgb(0, 0, 0);
  return n;
}

}  // namespace

class DrawTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::vector<std::string> shown_;

  std::unique_ptr<Program> Start() {
    return std::make_unique<Program>(dir_.path().toStdString(), "kestrin",
                                     [this](const std::string& m) { shown_.push_back(m); });
  }

 private slots:
  // The user's own remembered choices stay out of it.
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

  void init() {
    QVERIFY(kestrin::testing::EmptyFolder(dir_));
    shown_.clear();
    QSettings("Kestrin", "Kestrin").clear();
  }

  // The Draw menu lies between Edit and Animation; everything in it starts
  // off, and the window shows as it always did.
  void TheMenuStartsOff() {
    auto program = Start();
    MainWindow& w = program->Window();
    const QList<QAction*> menus = w.menuBar()->actions();
    QCOMPARE(menus.size(), 4);
    QCOMPARE(menus[1]->text(), QString("&Edit"));
    QCOMPARE(menus[2]->text(), QString("&Draw"));
    QCOMPARE(menus[3]->text(), QString("&Animation"));
    for (const char* entry : {"&Freehand", "&Bucket Fill", "&Eyedropper"}) {
      QAction* action = MenuAction(w, entry);
      QVERIFY2(action != nullptr, entry);
      QVERIFY(action->isCheckable());
      QVERIFY(!action->isChecked());
    }
    QVERIFY(w.Draw()->Tools().View().Plain());
    QCOMPARE(w.Surface()->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(MenuAction(w, "&Freehand")->shortcut(), QKeySequence(Qt::Key_B));
  }

  // A drag draws one line; Ctrl+Z takes it away whole and Ctrl+Shift+Z
  // brings it back pixel for pixel.
  void DragDrawsAndTheKeysUndoAndRedoIt() {
    auto program = Start();
    MainWindow& w = program->Window();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    MenuAction(w, "&Freehand")->trigger();
    QVERIFY(MenuAction(w, "&Freehand")->isChecked());
    QCOMPARE(w.Surface()->cursor().shape(), Qt::CrossCursor);
    std::vector<QPointF> points;
    for (int i = 0; i <= 200; ++i) points.push_back(QPointF(100 + 2 * i, 100 + i));
    Drag(w.Surface(), points);
    QCOMPARE(program->Form().Memo2.lines.size(), std::size_t{1});
    const QImage drawn = w.Surface()->grab().toImage();
    QVERIFY(CountNot(drawn, qRgb(0, 0, 0)) > 1500);
    QCOMPARE(drawn.pixel(300, 200), qRgb(255, 255, 255));
    w.Surface()->setFocus();
    QTest::keyClick(w.Surface(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(CountNot(w.Surface()->grab().toImage(), qRgb(0, 0, 0)), 0);
    QTest::keyClick(w.Surface(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(w.Surface()->grab().toImage(), drawn);
    QVERIFY(shown_.empty());
  }

  // What is drawn shows, however many refreshes come before the window
  // paints (a click's stroke between its press and its release).
  void ChangesShowWhenRefreshedTwiceBeforeAPaint() {
    auto program = Start();
    MainWindow& w = program->Window();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    (void)w.Surface()->grab();
    w.Act([&] {
      program->Form().Image1MouseMove(100, 100);
      program->Form().Image1MouseDown(kestrin::MouseButton::kLeft);
      program->Form().Image1MouseMove(300, 200);
      program->Form().Image1MouseDown(kestrin::MouseButton::kLeft);
    });
    w.Refresh();
    QVERIFY(CountNot(w.Surface()->grab().toImage(), qRgb(0, 0, 0)) > 100);
  }

  // A tablet's pen pressing harder as it goes draws a line that widens.
  void RisingPressureWidensTheLine() {
    auto program = Start();
    MainWindow& w = program->Window();
    DrawTools& tools = w.Draw()->Tools();
    kestrin::DrawChoices choices = tools.Choices();
    choices.pen = {20, 2, 0, kestrin::Stabiliser::kOff};
    choices.smooth = false;
    tools.SetChoices(choices);
    MenuAction(w, "&Freehand")->trigger();
    const QPointingDevice pen(
        "stylus", 1001, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    auto send = [&](QEvent::Type type, double x, double pressure, Qt::MouseButton button,
                    Qt::MouseButtons held) {
      const QPointF at(x, 240);
      QTabletEvent event(type, &pen, at, w.Surface()->mapToGlobal(at), pressure, 0, 0, 0, 0, 0,
                         Qt::NoModifier, button, held);
      QApplication::sendEvent(w.Surface(), &event);
      QVERIFY(event.isAccepted());
    };
    send(QEvent::TabletPress, 40, 0, Qt::LeftButton, Qt::LeftButton);
    for (int x = 42; x <= 600; x += 3) {
      send(QEvent::TabletMove, x, (x - 40) / 560.0, Qt::NoButton, Qt::LeftButton);
    }
    send(QEvent::TabletRelease, 600, 1, Qt::LeftButton, Qt::NoButton);
    const QImage drawn = w.Surface()->Composed();
    int previous = 0;
    for (int x = 60; x <= 580; x += 40) {
      QVERIFY2(InkedRows(drawn, x) >= previous, qPrintable(QString::number(x)));
      previous = InkedRows(drawn, x);
    }
    QVERIFY(InkedRows(drawn, 60) <= 4);
    QVERIFY(InkedRows(drawn, 580) >= 19);
    QCOMPARE(program->Form().Memo2.lines.size(), std::size_t{1});
  }

  // Ctrl+wheel zooms around the pointer: at 400 % one surface pixel shows
  // as a 4 x 4 block, the onion skin with it; back at 100 % the view is as
  // it was, pixel for pixel.
  void WheelZoomsAroundThePointer() {
    kestrin::testing::WriteFramePicture(dir_.filePath("001.bmp"),
                                        kestrin::testing::FramePicture(640, 480, 0, 300));
    auto program = Start();
    MainWindow& w = program->Window();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    kestrin::TForm1& form = program->Form();
    w.Act([&] {
      form.Image1.canvas.Picture().SetPixel(320, 240, 0x0000FF);
      form.Image1.canvas.Touch({320, 240, 321, 241});
    });
    const QImage plain = w.Surface()->Composed();
    const QPointF at(320, 240);
    for (int notch = 0; notch < 4; ++notch) {  // 150, 200, 300, 400 %
      QWheelEvent wheel(at, w.Surface()->mapToGlobal(at), {}, {0, 120}, Qt::NoButton,
                        Qt::ControlModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(w.Surface(), &wheel);
    }
    QCOMPARE(w.Draw()->Tools().View().Zoom(), 4.0);
    // The pixel's middle stays under the pointer: its block is 318 to 321.
    const QImage zoomed = w.Surface()->grab().toImage();
    for (int dy = 0; dy < 4; ++dy) {
      for (int dx = 0; dx < 4; ++dx) QCOMPARE(zoomed.pixel(318 + dx, 238 + dy), qRgb(255, 0, 0));
    }
    QCOMPARE(zoomed.pixel(317, 240), qRgb(0, 0, 0));
    QCOMPARE(zoomed.pixel(322, 240), qRgb(0, 0, 0));
    QCOMPARE(zoomed.pixel(320, 237), qRgb(0, 0, 0));
    // "Next" shows frame 001 zoomed: its square at (300, 100) lies above
    // the view at 400 % around (320, 240); the middle button pans to it.
    SendMouse(w.Surface(), QEvent::MouseButtonPress, {300, 60}, Qt::MiddleButton, Qt::MiddleButton);
    SendMouse(w.Surface(), QEvent::MouseMove, {300, 460}, Qt::NoButton, Qt::MiddleButton);
    SendMouse(w.Surface(), QEvent::MouseButtonRelease, {300, 460}, Qt::MiddleButton, Qt::NoButton);
    QCOMPARE(w.Draw()->Tools().View().Top(), 240.5 - 240.5 * 4 + 400);
    QTest::mousePress(w.Find("Button7"), Qt::LeftButton);
    QVERIFY(form.Image2.visible);
    const QImage onion = w.Surface()->grab().toImage();
    QCOMPARE(onion.pixel(250, 100), qRgb(255, 255, 255));
    QCOMPARE(onion.pixel(250, 130), qRgb(0, 0, 0));
    QTest::mouseRelease(w.Find("Button7"), Qt::LeftButton);
    QVERIFY(form.Memo2.lines.empty());
    QCOMPARE(w.Draw()->Tools().View().Zoom(), 4.0);
    MenuAction(w, "&100 %")->trigger();
    QVERIFY(w.Draw()->Tools().View().Plain());
    QCOMPARE(w.Surface()->grab().toImage(), plain);
    // The eraser preview follows the zoom: a disc of radius 20 shows 30
    // across at 150 %.
    w.Act([&] { form.SpinEdit9.SetValue(20); });
    QWidget* preview = w.Find("Image3");
    const QRgb page = preview->grab().toImage().pixel(64 + 25, 64);
    QVERIFY(page != qRgb(0, 0, 0));
    MenuAction(w, "Zoom &In")->trigger();
    QCOMPARE(w.Draw()->Tools().View().Zoom(), 1.5);
    QCOMPARE(preview->grab().toImage().pixel(64 + 25, 64), qRgb(0, 0, 0));
    QCOMPARE(preview->grab().toImage().pixel(64 + 33, 64), page);
    QVERIFY(shown_.empty());
  }

  // The colour dialog sets the pen's colour, which leads the recent ones
  // and is kept for the next start with the other choices.
  void ColourDialogAndRecentColoursAreKept() {
    {
      auto program = Start();
      MainWindow& w = program->Window();
      MenuAction(w, "&Colour…")->trigger();
      QColorDialog* dialog = w.Draw()->ColourDialog();
      QVERIFY(dialog != nullptr && dialog->isVisible());
      dialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
      dialog->accept();
      QCOMPARE(w.Draw()->Tools().Choices().colour, kestrin::RgbWord(0x12, 0x34, 0x56));
      QAction* smooth = MenuAction(w, "&Smoothed Edges");
      QVERIFY(smooth->isChecked());
      smooth->trigger();
      QVERIFY(!w.Draw()->Tools().Choices().smooth);
      MenuAction(w, "Drawin&g Settings…")->trigger();
      QVERIFY(w.Draw()->SettingsWindow()->isVisible());
    }
    auto program = Start();
    MainWindow& w = program->Window();
    const kestrin::DrawChoices& kept = w.Draw()->Tools().Choices();
    QCOMPARE(kept.colour, kestrin::RgbWord(0x12, 0x34, 0x56));
    QCOMPARE(kept.recent.size(), std::size_t{1});
    QVERIFY(!kept.smooth);
    QVERIFY(!MenuAction(w, "&Smoothed Edges")->isChecked());
    // The switch itself is a mode and starts off again.
    QVERIFY(!w.Draw()->Tools().Freehand());
    // Kestrin.ini holds none of it.
    QFile ini(dir_.filePath("Kestrin.ini"));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QCOMPARE(ini.size(), 50);
  }

  // A frame drawn with smoothed edges shown by "Next" lies over the drawing
  // by its edges' share: no ring of its black background round its lines.
  // The light table shows through the smoothed edges of the drawing the
  // same way.
  void SeeThroughLeavesNoRingOfTheBackground() {
    kestrin::Raster line = kestrin::testing::FramePicture(640, 480, 0);
    kestrin::PenStroke stroke;
    kestrin::PaintPenStroke(line, stroke, {{1600, 1600, 40}, {8000, 4800, 40}}, 0xFFFFFF, true);
    kestrin::testing::WriteFramePicture(dir_.filePath("001.bmp"), line);
    kestrin::testing::WriteFramePicture(dir_.filePath("000.bmp"),
                                        kestrin::testing::FramePicture(640, 480, 0, 200));
    auto program = Start();
    MainWindow& w = program->Window();
    kestrin::TForm1& form = program->Form();
    const QRgb grey = qRgb(0x80, 0x80, 0x80);
    w.Act([&] {
      kestrin::Raster& r = form.Image1.canvas.Picture();
      for (int y = 0; y < 300; ++y) r.FillSpan(y, 0, 640, 0x808080);
      form.Image1.canvas.Touch({0, 0, 640, 300});
    });
    QTest::mousePress(w.Find("Button7"), Qt::LeftButton);
    const QImage onion = w.Surface()->Composed();
    QTest::mouseRelease(w.Find("Button7"), Qt::LeftButton);
    for (int y = 80; y < 300; ++y) {
      for (int x = 80; x < 520; ++x) {
        const QRgb p = onion.pixel(x, y);
        QVERIFY2(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && qRed(p) >= qRed(grey),
                 qPrintable(QString("%1,%2").arg(x).arg(y)));
      }
    }
    // The light table: frame 000's square under a smoothed red line.
    w.Act([&] {
      kestrin::Raster& r = form.Image1.canvas.Picture();
      for (int y = 0; y < 480; ++y) r.FillSpan(y, 0, 640, 0);
      kestrin::PaintPenStroke(r, stroke, {{3040, 1520, 24}, {3520, 1840, 24}}, 0x0000FF, true);
      form.Image1.canvas.Touch({0, 0, 640, 480});
      form.SpinEdit1.SetValue(1);
    });
    MenuAction(w, "&Light Table")->trigger();
    const QImage lit = w.Surface()->Composed();
    const QRgb tint = lit.pixel(209, 101);  // far from the line
    QVERIFY(tint != qRgb(0, 0, 0));
    for (int y = 100; y < 110; ++y) {
      for (int x = 200; x < 210; ++x) {
        // On the way from the tint to red: green and blue fall together.
        const QRgb p = lit.pixel(x, y);
        const double share = 1 - static_cast<double>(qGreen(p)) / qGreen(tint);
        QVERIFY2(std::abs(qBlue(p) - qBlue(tint) * (1 - share)) <= 2,
                 qPrintable(QString("%1,%2").arg(x).arg(y)));
        QVERIFY2(std::abs(qRed(p) - (qRed(tint) * (1 - share) + 255 * share)) <= 2,
                 qPrintable(QString("%1,%2").arg(x).arg(y)));
      }
    }
    // Zoomed to 200 % at the corner, each pixel shows as a 2 x 2 block of
    // the same colour as at 100 %: one rule at every zoom. The corner
    // pixel's middle stays under the pointer, so pixel x shows at 2x - 1
    // and 2x.
    const QPointF corner(0, 0);
    for (int notch = 0; notch < 2; ++notch) {  // 150, 200 %
      QWheelEvent wheel(corner, w.Surface()->mapToGlobal(corner), {}, {0, 120}, Qt::NoButton,
                        Qt::ControlModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(w.Surface(), &wheel);
    }
    QCOMPARE(w.Draw()->Tools().View().Zoom(), 2.0);
    QCOMPARE(w.Draw()->Tools().View().Left(), -0.5);
    const QImage zoomed = w.Surface()->Composed();
    for (int y = 95; y < 115; ++y) {
      for (int x = 195; x < 215; ++x) {
        for (int d = 0; d < 4; ++d) {
          QVERIFY2(zoomed.pixel(2 * x - 1 + d % 2, 2 * y - 1 + d / 2) == lit.pixel(x, y),
                   qPrintable(QString("%1,%2").arg(x).arg(y)));
        }
      }
    }
  }

  // In Japanese the Draw menu and its window speak Japanese.
  void JapaneseTexts() {
    {
      auto program = Start();
      program->Form().RadioGroup4.SetItemIndex(kestrin::kLanguageJp);
      QVERIFY(program->Window().close());
    }
    auto program = Start();
    MainWindow& w = program->Window();
    QCOMPARE(w.menuBar()->actions()[2]->text(), QString("描画(&D)"));
    QVERIFY(MenuAction(w, "フリーハンド(&F)") != nullptr);
    MenuAction(w, "描画の設定(&G)…")->trigger();
    QCOMPARE(w.Draw()->SettingsWindow()->windowTitle(), QString("描画の設定"));
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kestrin::gui::ApplyLook(app);
  DrawTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "draw_test.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The planes under the drawing in the real window, offscreen: a background
// held under every frame, a reference folder frame by frame, the light
// table's tints over them, the drawing on top, and nothing of them saved.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <fstream>
#include <functional>
#include <numbers>

#include "animation/animation_settings.h"
#include "gui/light_table_view.h"
#include "gui/look.h"
#include "gui/planes_view.h"
#include "gui/player_window.h"
#include "gui/program.h"
#include "gui/widgets.h"
#include "render/even_pen.h"
#include "render/surface.h"
#include "support/gui_frames.h"
#include "support/menus.h"

using kestrin::gui::MainWindow;
using kestrin::gui::Program;
using kestrin::testing::FramePicture;
using kestrin::testing::MenuAction;
using kestrin::testing::WriteFramePicture;

namespace {

constexpr QRgb kBlack = qRgb(0, 0, 0);
constexpr QRgb kWhite = qRgb(255, 255, 255);

// A 320 x 240 background: green above, grey below (it is fitted into the
// surface at twice its size).
kestrin::Raster Background() {
  kestrin::Raster r(320, 240);
  for (int y = 0; y < 240; ++y) r.FillSpan(y, 0, 320, y < 120 ? 0x00A000 : 0x808080);
  return r;
}

// A smoothed ring about (cx, cy), of radii rx and ry, as pen points.
std::vector<kestrin::PenPoint> Ring(double cx, double cy, double rx, double ry, int step,
                                    std::int32_t width) {
  std::vector<kestrin::PenPoint> ring;
  for (int a = 0; a <= 360; a += step) {
    ring.push_back(
        {static_cast<std::int32_t>((cx + rx * std::cos(a * std::numbers::pi / 180)) * 16),
         static_cast<std::int32_t>((cy + ry * std::sin(a * std::numbers::pi / 180)) * 16), width});
  }
  return ring;
}

// A layer of paper shading down, under a drawing on black.
kestrin::animation::UnderLayer PaperUnder(int width, int height) {
  kestrin::animation::UnderLayer layer = kestrin::animation::BareUnder(0x000000, width, height);
  kestrin::animation::PlanePicture paper{kestrin::Raster(width, height), 0, 0, width, height};
  for (int y = 0; y < height; ++y) {
    paper.picture.FillSpan(y, 0, width, kestrin::RgbWord(40, y / 2, 90));
  }
  kestrin::animation::LayPlane(layer, paper, 100);
  return layer;
}

}  // namespace

class PlanesTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::vector<std::string> shown_;

  std::unique_ptr<Program> Start() {
    return std::make_unique<Program>(dir_.path().toStdString(), "kestrin",
                                     [this](const std::string& m) { shown_.push_back(m); });
  }
  QImage Screen(MainWindow& w) { return w.Surface()->grab().toImage(); }

 private slots:
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

  void init() {
    QVERIFY(kestrin::testing::EmptyFolder(dir_));
    shown_.clear();
    QSettings("Kestrin", "Kestrin").clear();
  }

  void TheBackgroundLiesUnderEveryFrameAndIsNeverSaved() {
    for (int n = 0; n <= 10; ++n) {
      WriteFramePicture(dir_.filePath(QString::asprintf("%03d.bmp", n)),
                        FramePicture(640, 480, 0, 20 + 50 * n));
    }
    WriteFramePicture(dir_.filePath("paper.bmp"), Background());
    auto program = Start();
    MainWindow& w = program->Window();
    kestrin::TForm1& form = program->Form();
    w.show();
    QVERIFY(MenuAction(w, "&Background Picture…") != nullptr);
    QVERIFY(!w.Planes()->ShowBackgroundEntry()->isEnabled());
    QCOMPARE(Screen(w).pixel(300, 300), kBlack);
    w.Planes()->SetBackground("paper.bmp");
    // Kept with the frames, relative to their folder.
    QCOMPARE(kestrin::animation::LoadAnimationSettings(dir_.path().toStdString())
                 .settings.background.path,
             std::string("paper.bmp"));
    QVERIFY(w.Planes()->ShowBackgroundEntry()->isChecked());
    // Under every frame opened, the frame's own square on top.
    w.Act([&] { form.RadioGroup5.SetItemIndex(kestrin::kOverwriteYes); });
    for (int n : {4, 10, 2}) {
      w.Act([&] { form.SpinEdit1.SetValue(n); });
      const QImage shown = Screen(w);
      QCOMPARE(shown.pixel(300, 50), qRgb(0, 0xA0, 0));
      QCOMPARE(shown.pixel(300, 400), qRgb(0x80, 0x80, 0x80));
      QCOMPARE(shown.pixel(20 + 50 * n + 5, 105), kWhite);
    }
    // A stroke drawn and saved: the file holds the strokes on the frame's
    // own black, never the background.
    QTest::mouseClick(w.Surface(), Qt::LeftButton, Qt::NoModifier, {100, 300});
    QTest::mouseClick(w.Surface(), Qt::LeftButton, Qt::NoModifier, {200, 310});
    w.Invoke(&kestrin::TForm1::Button2Click);
    const QImage saved(dir_.filePath("002.bmp"));
    QCOMPARE(saved.pixel(300, 50), kBlack);
    QCOMPARE(saved.pixel(20 + 50 * 2 + 5, 105), kWhite);
    QCOMPARE(saved.pixel(300, 400), kBlack);
    // The player shows the frames over it alike.
    MenuAction(w, "&Play…")->trigger();
    kestrin::gui::PlayerWindow* player = w.Player();
    QVERIFY(player != nullptr);
    player->WaitForFrames();
    for (int step = 0; step < 3; ++step) {
      const QImage frame = player->Canvas()->Frame();
      const long long n = player->ShownNumber();
      QCOMPARE(frame.pixel(300, 50), qRgb(0, 0xA0, 0));
      QCOMPARE(frame.pixel(20 + 50 * static_cast<int>(n) + 5, 105), kWhite);
      QTest::keyClick(player, Qt::Key_Right);
    }
    player->close();
    // Hidden from the menu: the frame's black again.
    w.Planes()->ShowBackgroundEntry()->trigger();
    QCOMPARE(Screen(w).pixel(300, 50), kBlack);
    QVERIFY(shown_.empty());
  }

  void TheReferenceShowsFrameByFrameAndHidesWhilePreIsHeld() {
    for (int n : {0, 1, 2}) {
      WriteFramePicture(dir_.filePath(QString::asprintf("%03d.bmp", n)),
                        FramePicture(640, 480, 0, 20 + 50 * n));
    }
    QVERIFY(QDir(dir_.path()).mkdir("reference"));
    // Reference pictures 000 and 002, each a grey of its own; 001 holds 000.
    for (int n : {0, 2}) {
      WriteFramePicture(dir_.filePath(QString::asprintf("reference/%03d.bmp", n)),
                        FramePicture(640, 480, n == 0 ? 0x404040 : 0xC0C0C0));
    }
    // Under hold timing 001 holds the reference's 000.
    kestrin::animation::AnimationSettings settings;
    settings.timing = kestrin::animation::Timing::kHold;
    kestrin::animation::SaveAnimationSettings(dir_.path().toStdString(), settings);
    auto program = Start();
    MainWindow& w = program->Window();
    kestrin::TForm1& form = program->Form();
    w.show();
    w.Act([&] { form.SpinEdit1.SetValue(1); });
    // Half its grey over the drawing's black (the reference's opacity).
    QCOMPARE(Screen(w).pixel(300, 300), qRgb(0x20, 0x20, 0x20));
    w.Act([&] { form.SpinEdit1.SetValue(2); });
    QCOMPARE(Screen(w).pixel(300, 300), qRgb(0x60, 0x60, 0x60));
    QTest::mousePress(w.Find("Button6"), Qt::LeftButton);
    QCOMPARE(Screen(w).pixel(300, 300), kBlack);
    QTest::mouseRelease(w.Find("Button6"), Qt::LeftButton);
    QCOMPARE(Screen(w).pixel(300, 300), qRgb(0x60, 0x60, 0x60));
    w.Planes()->ShowReferenceEntry()->trigger();
    QCOMPARE(Screen(w).pixel(300, 300), kBlack);
    QVERIFY(shown_.empty());
  }

  void AStrokeDrawnOverThePlanesShowsAsAWholeRepaintWould() {
    WriteFramePicture(dir_.filePath("paper.bmp"), Background());
    auto program = Start();
    MainWindow& w = program->Window();
    w.show();
    w.Planes()->SetBackground("paper.bmp");
    MenuAction(w, "&Freehand")->trigger();
    // There and back over itself, painted move by move: the edges of the
    // way there are covered on the way back.
    const auto send = [&w](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
      QMouseEvent event(type, at, w.Surface()->mapToGlobal(at),
                        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                        Qt::NoModifier);
      QApplication::sendEvent(w.Surface(), &event);
      (void)w.Surface()->grab();
    };
    send(QEvent::MouseMove, {100, 200}, Qt::NoButton);
    send(QEvent::MouseButtonPress, {100, 200}, Qt::LeftButton);
    for (int x = 110; x <= 300; x += 10)
      send(QEvent::MouseMove, QPointF(x, 200 + x / 40.0), Qt::LeftButton);
    for (int x = 300; x >= 100; x -= 10)
      send(QEvent::MouseMove, QPointF(x, 201 + x / 40.0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {100, 203}, Qt::NoButton);
    kestrin::gui::SurfaceView fresh(program->Form().Image1, program->Form().Image2, nullptr);
    fresh.resize(w.Surface()->size());
    fresh.SetLight(w.Surface()->Light());
    QVERIFY(w.Surface()->Light() != nullptr);
    const QImage shown = w.Surface()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown, fresh.Composed().convertToFormat(QImage::Format_RGB32));
  }

  // Drawing that reaches the view without its box (a click pen's strokes,
  // a rectangle): the edges it changes are looked at again, the rest kept.
  // A view that composed the drawing before shows it after each change
  // exactly as a view composing it for the first time.
  void AChangeOfTheDrawingOrOfTheLayerShowsAsAFreshViewWould() {
    const kestrin::Geometry geometry{4, 4, 640, 480};
    kestrin::Image surface{640, 480, geometry};
    kestrin::Image hidden{640, 480, geometry, /*visible=*/false};
    kestrin::Canvas& canvas = surface.canvas;
    canvas.SetPen(0x000000);
    canvas.SetBrush(0x000000);
    canvas.Rectangle(0, 0, 640, 480);
    // A smoothed ring: its edges are shares of white over the black.
    kestrin::PenStroke stroke;
    kestrin::PaintPenStroke(canvas.Picture(), stroke, Ring(320, 240, 150, 150, 3, 40), 0xFFFFFF,
                            true);
    kestrin::animation::UnderLayer layer = PaperUnder(640, 480);
    kestrin::gui::SurfaceView view(surface, hidden, nullptr);
    view.resize(640, 480);
    kestrin::animation::UnderLayer other = kestrin::animation::BareUnder(0x000000, 640, 480);
    kestrin::animation::PlanePicture green{kestrin::Raster(640, 480), 0, 0, 640, 480};
    for (int y = 0; y < 480; ++y)
      green.picture.FillSpan(y, 0, 640, kestrin::RgbWord(0, 160, y / 3));
    kestrin::animation::LayPlane(other, green, 100);
    const kestrin::animation::UnderLayer* shown = &layer;
    view.SetLight(shown);
    (void)view.Composed();
    const std::vector<std::function<void()>> changes = {
        // Half the ring covered, its cut ends now beside the black.
        [&] { canvas.Rectangle(320, 0, 640, 480); },
        // A line across what is left, and a box of white over an edge.
        [&] {
          canvas.SetPen(0xFFFFFF);
          canvas.MoveTo(100, 100);
          canvas.LineTo(330, 400);
        },
        [&] {
          canvas.SetBrush(0xFFFFFF);
          canvas.Rectangle(160, 220, 200, 260);
        },
        // Two rows of white just over the ring's top edge: that edge no
        // longer touches the black, though its own pixels did not change
        // and the row next to it changed within the reach of the row above.
        [&] { canvas.Rectangle(300, 86, 318, 88); },
        // A sketch of many smoothed strokes in the left half: rows of many
        // edges.
        [&] {
          for (int i = 0; i < 40; ++i) {
            std::vector<kestrin::PenPoint> line;
            for (int k = 0; k < 12; ++k) {
              line.push_back(
                  {(10 + i * 7 + k * 3) * 16, (20 + k * 37 + i % 5) * 16, 12 + i % 3 * 8});
            }
            kestrin::PaintPenStroke(canvas.Picture(), stroke, line, 0x3080F0u + i, true);
          }
          canvas.Touch({0, 0, 640, 480});
        },
        // Another layer under the same drawing, then this one laid again in
        // its place: each edge mixes with what lies under it now.
        [&] { shown = &other; },
        [&] {
          kestrin::animation::PlanePicture red{kestrin::Raster(640, 480), 0, 0, 640, 480};
          for (int y = 0; y < 480; ++y)
            red.picture.FillSpan(y, 0, 640, kestrin::RgbWord(200, 0, y / 2));
          kestrin::animation::LayPlane(other, red, 50);
        },
        [&] { shown = nullptr; },
        [&] { shown = &layer; },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
      changes[i]();
      view.SetLight(shown);
      kestrin::gui::SurfaceView fresh(surface, hidden, nullptr);
      fresh.resize(640, 480);
      fresh.SetLight(shown);
      QVERIFY2(view.Composed() == fresh.Composed(), qPrintable(QString("change %1").arg(i)));
      // And as the player composes a frame, pixel by pixel.
      kestrin::Raster player = canvas.Picture();
      if (shown != nullptr) kestrin::animation::ComposeOver(player, *shown);
      QVERIFY2(view.Composed() ==
                   kestrin::gui::RasterImage(player).convertToFormat(QImage::Format_RGB32),
               qPrintable(QString("change %1, as the player shows it").arg(i)));
    }
  }

  // A frame smaller than the view (a picture read at its own size): its
  // first compose over a layer laid at its size, when every row is looked
  // at anew and the rows are shared between the cores, and the next, from
  // the rows' lists, show it as the player does; the view's rows below it
  // are left to the window's colour.
  void APictureSmallerThanTheViewShowsAsThePlayerShowsIt() {
    const kestrin::Geometry geometry{4, 4, 640, 480};
    kestrin::Image surface{640, 480, geometry};
    kestrin::Image hidden{640, 480, geometry, /*visible=*/false};
    kestrin::Raster small(200, 300);
    for (int y = 0; y < 300; ++y) small.FillSpan(y, 0, 200, 0x000000);
    kestrin::PenStroke stroke;
    kestrin::PaintPenStroke(small, stroke, Ring(100, 150, 80, 120, 5, 30), 0xFFFFFF, true);
    surface.canvas.ReplacePicture(small);
    const kestrin::animation::UnderLayer layer = PaperUnder(200, 300);
    kestrin::gui::SurfaceView view(surface, hidden, nullptr);
    view.resize(640, 480);
    view.SetLight(&layer);
    kestrin::Raster player = small;
    kestrin::animation::ComposeOver(player, layer);
    const QImage expected = kestrin::gui::RasterImage(player).convertToFormat(QImage::Format_RGB32);
    for (const char* compose : {"first", "second"}) {
      const QImage shown = view.Composed();
      QCOMPARE(shown.size(), QSize(640, 480));
      QVERIFY2(shown.copy(0, 0, 200, 300) == expected, compose);
      const QRgb bare = view.palette().color(QPalette::Window).rgb();
      QCOMPARE(shown.pixel(100, 400), bare);
      QCOMPARE(shown.pixel(400, 100), bare);
    }
  }

  void TheLightTableLiesOverThePlanes() {
    for (int n : {0, 1, 2}) {
      WriteFramePicture(dir_.filePath(QString::asprintf("%03d.bmp", n)),
                        FramePicture(640, 480, 0, 20 + 50 * n));
    }
    WriteFramePicture(dir_.filePath("paper.bmp"), Background());
    auto program = Start();
    MainWindow& w = program->Window();
    w.show();
    w.Planes()->SetBackground("paper.bmp");
    w.LightTable()->SetSettings({true, 1, 1, 100});
    w.Act([&] { program->Form().SpinEdit1.SetValue(1); });
    const QImage shown = Screen(w);
    // The drawing before in its whole tint over the green; the green round it.
    QCOMPARE(shown.pixel(25, 105) & 0xFFFFFFu, kestrin::animation::kBeforeTint);
    QCOMPARE(shown.pixel(300, 50), qRgb(0, 0xA0, 0));
    w.LightTable()->SetOn(false);
    QCOMPARE(Screen(w).pixel(25, 105), qRgb(0, 0xA0, 0));
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kestrin::gui::ApplyLook(app);
  PlanesTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "planes_test.moc"

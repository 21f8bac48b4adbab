// SPDX-License-Identifier: GPL-3.0-or-later
// The light table in the real window, offscreen: tinted neighbours under
// the drawing, hidden while the overlay is the user's, never saved.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>

#include "gui/light_table_view.h"
#include "gui/look.h"
#include "gui/program.h"
#include "platform/bmp.h"
#include "platform/files.h"
#include "support/gui_frames.h"
#include "support/menus.h"

using kestrin::Raster;
using kestrin::gui::MainWindow;
using kestrin::gui::Program;
using kestrin::testing::MenuAction;

namespace {

// A black frame with a 10 x 10 white square at (x, 100).
void WriteFrame(const QString& path, int x) {
  kestrin::testing::WriteFramePicture(path, kestrin::testing::FramePicture(640, 480, 0, x));
}

}  // namespace

class LightTableTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::vector<std::string> shown_;

  std::unique_ptr<Program> Start() {
    return std::make_unique<Program>(dir_.path().toStdString(), "kestrin",
                                     [this](const std::string& m) { shown_.push_back(m); });
  }

 private slots:
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

  void init() {
    QVERIFY(kestrin::testing::EmptyFolder(dir_));
    shown_.clear();
    QSettings("Kestrin", "Kestrin").clear();
  }

  void ShowsTintedNeighboursUnderTheDrawingAndNeverSavesThem() {
    WriteFrame(dir_.filePath("000.bmp"), 100);
    WriteFrame(dir_.filePath("002.bmp"), 300);
    auto program = Start();
    MainWindow& w = program->Window();
    kestrin::TForm1& form = program->Form();
    w.Act([&] { form.SpinEdit1.SetValue(1); });
    QAction* toggle = MenuAction(w, "&Light Table");
    QVERIFY(toggle != nullptr);
    toggle->trigger();
    QVERIFY(w.LightTable()->Settings().on);
    QImage shown = w.Surface()->Composed();
    // The nearest drawing before at the full tint of the opacity, the one after in its own.
    const int opacity = w.LightTable()->Settings().opacity;
    const auto tinted = [opacity](std::uint32_t tint) {
      const std::uint32_t a = 256 * opacity / 100;
      const auto c = [a](std::uint32_t v) { return (v * a) >> 8; };
      return qRgb(c(tint >> 16), c((tint >> 8) & 0xFF), c(tint & 0xFF));
    };
    QCOMPARE(shown.pixel(105, 105), tinted(kestrin::animation::kBeforeTint));
    QCOMPARE(shown.pixel(305, 105), tinted(kestrin::animation::kAfterTint));
    QCOMPARE(shown.pixel(200, 300), qRgb(0, 0, 0));
    // A stroke drawn over it stays on top.
    QTest::mouseMove(w.Surface(), {80, 104});
    QTest::mouseClick(w.Surface(), Qt::LeftButton, Qt::NoModifier, {80, 104});
    QTest::mouseMove(w.Surface(), {140, 106});
    QTest::mouseClick(w.Surface(), Qt::LeftButton, Qt::NoModifier, {140, 106});
    QCOMPARE(form.Memo2.lines.size(), std::size_t{2});
    shown = w.Surface()->Composed();
    const QImage surface(form.Image1.canvas.Picture().Data(), 640, 480,
                         form.Image1.canvas.Picture().Stride(), QImage::Format_BGR888);
    int on_top = 0;
    for (int y = 95; y < 115; ++y) {
      for (int x = 80; x < 140; ++x) {
        if (surface.pixel(x, y) != qRgb(0, 0, 0)) {
          QCOMPARE(shown.pixel(x, y), surface.pixel(x, y));
          ++on_top;
        }
      }
    }
    QVERIFY(on_top > 0);
    // Hidden while "Next" is held.
    QTest::mousePress(w.Find("Button7"), Qt::LeftButton);
    QCOMPARE(w.Surface()->Composed().pixel(305, 105), qRgb(255, 255, 255));  // 002 itself
    QCOMPARE(w.Surface()->Composed().pixel(105, 105), qRgb(0, 0, 0));
    QTest::mouseRelease(w.Find("Button7"), Qt::LeftButton);
    QCOMPARE(w.Surface()->Composed().pixel(305, 105), tinted(kestrin::animation::kAfterTint));
    // Saved: the surface only.
    w.Invoke(&kestrin::TForm1::Button2Click);
    QVERIFY(shown_.empty());
    const QImage saved(dir_.filePath("001.bmp"));
    QCOMPARE(saved.pixel(305, 105), qRgb(0, 0, 0));
    QCOMPARE(saved.pixel(200, 300), qRgb(0, 0, 0));
    // Ctrl+L switches it off.
    toggle->trigger();
    QCOMPARE(w.Surface()->Composed().pixel(305, 105), qRgb(0, 0, 0));
  }

  void SettingsFollowTheLanguageAndAreKept() {
    {
      auto program = Start();
      MainWindow& w = program->Window();
      kestrin::animation::LightTableSettings settings = w.LightTable()->Settings();
      settings.before = 9;  // clamped
      settings.after = 1;
      settings.opacity = 40;
      w.LightTable()->SetSettings(settings);
    }
    auto program = Start();
    MainWindow& w = program->Window();
    QCOMPARE(w.LightTable()->Settings().before, 5);
    QCOMPARE(w.LightTable()->Settings().after, 1);
    QCOMPARE(w.LightTable()->Settings().opacity, 40);
    // Japanese captions from the form's language.
    w.Act([&] { program->Form().Action2Execute(); });
    QVERIFY(MenuAction(w, "ライトテーブル(&L)") != nullptr);
    MenuAction(w, "ライトテーブルの設定(&S)…")->trigger();
    QVERIFY(w.LightTable()->SettingsWindow()->isVisible());
    QCOMPARE(w.LightTable()->SettingsWindow()->windowTitle(), QString("ライトテーブルの設定(S)"));
    // Kestrin.ini holds none of it.
    w.close();
    std::ifstream in(dir_.filePath("Kestrin.ini").toStdString(), std::ios::binary);
    const std::string ini{std::istreambuf_iterator<char>(in), {}};
    QCOMPARE(std::count(ini.begin(), ini.end(), '\n'), 15L);
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kestrin::gui::ApplyLook(app);
  LightTableTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "light_table_test.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The player and export windows of the Animation menu, offscreen: they
// play and step through the folder's frames, follow the folder, and leave
// the drawing window as it was.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>

#include "animation/dialogue.h"
#include "gui/export_dialog.h"
#include "gui/look.h"
#include "gui/player_window.h"
#include "gui/program.h"
#include "platform/bmp.h"
#include "support/gui_frames.h"
#include "support/menus.h"

using kestrin::ColorWord;
using kestrin::Raster;
using kestrin::gui::MainWindow;
using kestrin::gui::Program;
using kestrin::testing::MenuAction;

namespace {

void WriteFrame(const QString& path, int width, int height, ColorWord fill) {
  kestrin::testing::WriteFramePicture(path, kestrin::testing::FramePicture(width, height, fill));
}

// What of the drawing window the animation windows must never change.
struct FormState {
  std::uint32_t seed;
  std::vector<std::string> log;
  std::string frame_number;
  Raster surface;
  bool operator==(const FormState&) const = default;
};

FormState StateOf(kestrin::TForm1& form) {
  return {form.Rand.Seed(), form.Memo2.lines, form.SpinEdit1.Text(), form.Image1.canvas.Picture()};
}

}  // namespace

class PlayerTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::vector<std::string> shown_;

  QString P(const QString& name) const { return dir_.path() + "/" + name; }
  std::unique_ptr<Program> Start() {
    return std::make_unique<Program>(dir_.path().toStdString(), "kestrin",
                                     [this](const std::string& m) { shown_.push_back(m); });
  }

 private slots:
  // The user's own remembered choices (the light table's) stay out of it.
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

  void init() {
    QVERIFY(kestrin::testing::EmptyFolder(dir_));
    shown_.clear();
  }

  void PlaysStepsAndFollowsTheFolder() {
    WriteFrame(P("000.bmp"), 640, 480, 0x0000FF);
    WriteFrame(P("001.bmp"), 640, 480, 0x00FF00);
    WriteFrame(P("003.bmp"), 640, 480, 0xFF0000);
    WriteFrame(P("004.bmp"), 320, 240, 0xFFFFFF);  // smaller than the first
    auto program = Start();
    MainWindow& w = program->Window();
    kestrin::TForm1& form = program->Form();
    // Something drawn, so that a change would show.
    form.Run([&form] {
      form.Image1MouseMove(10, 10);
      form.Image1MouseDown(kestrin::MouseButton::kLeft);
      form.Image1MouseMove(200, 100);
      form.Image1MouseDown(kestrin::MouseButton::kLeft);
    });
    const FormState before = StateOf(form);

    QAction* play = MenuAction(w, "&Play…");
    QVERIFY(play);
    play->trigger();
    kestrin::gui::PlayerWindow* player = w.Player();
    QVERIFY(player && player->isVisible());
    player->WaitForFrames();
    QCOMPARE(player->Run().size(), std::size_t{4});
    QCOMPARE(player->ShownNumber(), 0LL);

    // Right skips the missing 002; past the end it wraps round (loop is on).
    const long long right[] = {1, 3, 4, 0};
    for (long long expected : right) {
      QTest::keyClick(player, Qt::Key_Right);
      QCOMPARE(player->ShownNumber(), expected);
    }
    QTest::keyClick(player, Qt::Key_Left);
    QCOMPARE(player->ShownNumber(), 4LL);
    // The smaller frame sits at the top left of the first frame's size, on black.
    const QImage shown = player->Canvas()->Frame();
    QCOMPARE(shown.size(), QSize(640, 480));
    QCOMPARE(shown.pixel(0, 0), qRgb(255, 255, 255));
    QCOMPARE(shown.pixel(319, 239), qRgb(255, 255, 255));
    QCOMPARE(shown.pixel(320, 0), qRgb(0, 0, 0));
    QCOMPARE(shown.pixel(0, 240), qRgb(0, 0, 0));
    QTest::keyClick(player, Qt::Key_Home);
    QCOMPARE(player->ShownNumber(), 0LL);
    QCOMPARE(player->Canvas()->Frame().pixel(5, 5), qRgb(255, 0, 0));
    QTest::keyClick(player, Qt::Key_End);
    QCOMPARE(player->ShownNumber(), 4LL);

    // Space plays: the frames move on by themselves, round to the first
    // and on; Space again pauses.
    player->findChild<QSpinBox*>("fps")->setValue(4);
    QTest::keyClick(player, Qt::Key_Space);
    QVERIFY(player->Playing());
    QTRY_COMPARE_WITH_TIMEOUT(player->ShownNumber(), 0LL, 2000);
    QTRY_COMPARE_WITH_TIMEOUT(player->ShownNumber(), 1LL, 2000);
    QTest::keyClick(player, Qt::Key_Space);
    QVERIFY(!player->Playing());
    QVERIFY(shown_.empty());
    QVERIFY(StateOf(form) == before);

    // A frame saved in the drawing window shows up in the player.
    form.Run([&form] { form.Button2Click(); });
    QVERIFY(QFile::exists(P("002.bmp")));
    QTRY_COMPARE_WITH_TIMEOUT(player->Run().size(), std::size_t{5}, 3000);
    player->WaitForFrames();
    QTest::keyClick(player, Qt::Key_Home);
    QTest::keyClick(player, Qt::Key_Right);
    QTest::keyClick(player, Qt::Key_Right);
    QCOMPARE(player->ShownNumber(), 2LL);
    // ...and a removed one goes; when it is the one shown, the next one
    // shows, or the one before when it was the last.
    QTest::keyClick(player, Qt::Key_Right);
    QCOMPARE(player->ShownNumber(), 3LL);
    QFile::remove(P("003.bmp"));
    QTRY_COMPARE_WITH_TIMEOUT(player->Run().size(), std::size_t{4}, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(player->ShownNumber(), 4LL, 3000);
    QFile::remove(P("004.bmp"));
    QTRY_COMPARE_WITH_TIMEOUT(player->ShownNumber(), 2LL, 3000);

    // Closing the player leaves the drawing window open and working.
    player->close();
    QVERIFY(w.isVisible());
    QVERIFY(shown_.empty());
  }

  void ExportWritesAsksBeforeReplacingAndNamesABrokenFrame() {
    WriteFrame(P("000.bmp"), 64, 48, 0x0000FF);
    WriteFrame(P("001.bmp"), 64, 48, 0x00FF00);
    WriteFrame(P("002.bmp"), 64, 48, 0xFF0000);
    auto program = Start();
    MainWindow& w = program->Window();
    const FormState before = StateOf(program->Form());
    QAction* export_action = MenuAction(w, "&Export…");
    QVERIFY(export_action);
    export_action->trigger();
    kestrin::gui::ExportDialog* dialog = w.Export();
    QVERIFY(dialog && dialog->isVisible());
    std::vector<QString> asked;
    std::vector<QString> errors;
    bool replace = false;
    dialog->confirm_replace = [&](const QString& path) {
      asked.push_back(path);
      return replace;
    };
    dialog->show_error = [&](const QString& message) { errors.push_back(message); };

    // The format follows the extension typed, and the other way round.
    dialog->Output()->clear();
    QTest::keyClicks(dialog->Output(), P("walk.webp"));
    QCOMPARE(dialog->Format()->currentIndex(), 1);
    dialog->Format()->setCurrentIndex(0);
    QCOMPARE(dialog->Output()->text(), P("walk.gif"));

    dialog->Start();
    dialog->WaitForEnd();
    QVERIFY(!dialog->Running());
    QVERIFY(errors.empty());
    QImageReader gif(P("walk.gif"));
    QCOMPARE(gif.imageCount(), 3);
    QCOMPARE(gif.read().pixel(5, 5), qRgb(255, 0, 0));

    // An existing file is kept unless the user says to replace it.
    auto bytes = [this](const QString& name) {
      QFile f(P(name));
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray first = bytes("walk.gif");
    QFile::remove(P("002.bmp"));
    dialog->Start();
    dialog->WaitForEnd();
    QCOMPARE(asked.size(), std::size_t{1});
    QCOMPARE(bytes("walk.gif"), first);
    replace = true;
    dialog->Start();
    dialog->WaitForEnd();
    QCOMPARE(QImageReader(P("walk.gif")).imageCount(), 2);

    // A broken frame is named, and nothing is written.
    {
      QFile broken(P("001.bmp"));
      QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
      broken.write("BM");
    }
    dialog->Output()->setText(P("other.mp4"));
    dialog->Start();
    dialog->WaitForEnd();
    QCOMPARE(errors.size(), std::size_t{1});
    QVERIFY2(errors[0].contains("001.bmp"), qPrintable(errors[0]));
    QVERIFY(!QFile::exists(P("other.mp4")));
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).filter("other").size(), 0);
    QVERIFY(StateOf(program->Form()) == before);
    QVERIFY(shown_.empty());
  }

  void ABrokenFrameIsNamedInTheWindowsLanguage() {
    WriteFrame(P("000.bmp"), 64, 48, 0x0000FF);
    {
      QFile broken(P("001.bmp"));
      QVERIFY(broken.open(QIODevice::WriteOnly));
      broken.write("BM");
    }
    for (const bool japanese : {false, true}) {
      auto program = Start();
      if (japanese) program->Form().Action2Execute();
      program->Form().Play1Click();
      kestrin::gui::PlayerWindow* player = program->Window().Player();
      player->WaitForFrames();
      QTest::keyClick(player, Qt::Key_Right);
      const QString message = player->Canvas()->Message();
      QVERIFY2(message.startsWith("001.bmp: "), qPrintable(message));
      QCOMPARE(message.contains(QString::fromUtf8(kestrin::kBmpInvalid)) ||
                   message.contains(QString::fromUtf8(kestrin::kStreamReadError)),
               japanese);
      QCOMPARE(message.contains("BMP picture") || message.contains("file ends"), !japanese);
    }
  }

  // The player and the export window speak as the drawing window does, and
  // a drawing window in English after one in Japanese gets English again.
  void ThePlayerAndTheExportWindowSpeakTheDrawingWindowsLanguage() {
    WriteFrame(P("000.bmp"), 64, 48, 0x0000FF);
    const struct {
      bool japanese;
      const char* player;
      const char* exporter;
      const char* counted;
    } cases[] = {
        {true, "Kestrin プレーヤー", "アニメーションの書き出し", "フォルダに 1 フレームあります。"},
        {false, "Kestrin Player", "Export Animation", "1 frame(s) in the folder."}};
    for (const auto& c : cases) {
      auto program = Start();
      if (c.japanese) program->Form().Action2Execute();
      program->Form().Play1Click();
      QCOMPARE(program->Window().Player()->windowTitle(), QString::fromUtf8(c.player));
      program->Form().Export1Click();
      kestrin::gui::ExportDialog* dialog = program->Window().Export();
      QCOMPARE(dialog->windowTitle(), QString::fromUtf8(c.exporter));
      bool counted = false;
      for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        counted = counted || label->text() == QString::fromUtf8(c.counted);
      }
      QVERIFY2(counted, c.counted);
    }
  }

  void RunningOutOfMemoryOnAFrameNamesIt() {
    WriteFrame(P("000.bmp"), 64, 48, 0x0000FF);
    WriteFrame(P("001.bmp"), 64, 48, 0x00FF00);
    WriteFrame(P("002.bmp"), 64, 48, 0xFF0000);
    {
      // Colours changing at every pixel: kept, and shown, as the picture.
      Raster checkered(64, 48);
      for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) checkered.SetPixel(x, y, (x + y) % 2 ? 0xFFFFFF : 0x00FF00);
      }
      const auto bytes = kestrin::EncodeBmp(checkered, kestrin::DefaultBmpLayout());
      std::ofstream(P("003.bmp").toStdString(), std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
    }
    kestrin::animation::PlayerModel::Options options;
    options.cache.read = [](const std::string& directory, const std::string& name) {
      if (name == "001.bmp") throw std::bad_alloc();
      return kestrin::ReadFrameFile(directory, name);
    };
    kestrin::gui::PlayerWindow player(dir_.path(), nullptr, options);
    player.show();
    player.WaitForFrames();
    QTest::keyClick(&player, Qt::Key_Right);
    QCOMPARE(player.ShownNumber(), 1LL);
    QCOMPARE(player.Canvas()->Message(), QString("001.bmp: not enough memory to read it"));
    // The frames around it show as ever.
    QTest::keyClick(&player, Qt::Key_Right);
    QCOMPARE(player.Canvas()->Message(), QString());
    QCOMPARE(player.Canvas()->Frame().pixel(5, 5), qRgb(0, 0, 255));
    QTest::keyClick(&player, Qt::Key_Right);
    QVERIFY(player.Model().ShownPicture()->Raw());
    QCOMPARE(player.Canvas()->Frame().pixel(5, 5), qRgb(0, 255, 0));
    QCOMPARE(player.Canvas()->Frame().pixel(6, 5), qRgb(255, 255, 255));
    QTest::keyClick(&player, Qt::Key_Right);
    QCOMPARE(player.Canvas()->Frame().pixel(5, 5), qRgb(255, 0, 0));
  }

  // After a rate is typed and taken with Enter the rate box keeps the
  // focus; the player's keys still play and step, while the box still
  // takes its digits and Up.
  void ThePlayersKeysWorkWhicheverControlHasTheFocus() {
    WriteFrame(P("000.bmp"), 64, 48, 0x0000FF);
    WriteFrame(P("001.bmp"), 64, 48, 0x00FF00);
    WriteFrame(P("002.bmp"), 64, 48, 0xFF0000);
    kestrin::gui::PlayerWindow player(dir_.path(), nullptr);
    player.show();
    QVERIFY(QTest::qWaitForWindowExposed(&player));
    player.WaitForFrames();
    auto* fps = player.findChild<QSpinBox*>("fps");
    fps->setFocus();
    QTRY_VERIFY(fps->hasFocus());
    fps->selectAll();
    QTest::keyClicks(fps, "24");
    QTest::keyClick(fps, Qt::Key_Return);
    QCOMPARE(fps->value(), 24);
    QCOMPARE(player.Model().Fps(), 24);
    QTest::keyClick(fps, Qt::Key_Up);
    QCOMPARE(player.Model().Fps(), 25);
    QVERIFY(fps->hasFocus());
    QTest::keyClick(fps, Qt::Key_Right);
    QCOMPARE(player.ShownNumber(), 1LL);
    QTest::keyClick(fps, Qt::Key_Left);
    QCOMPARE(player.ShownNumber(), 0LL);
    QTest::keyClick(fps, Qt::Key_End);
    QCOMPARE(player.ShownNumber(), 2LL);
    QTest::keyClick(fps, Qt::Key_Home);
    QCOMPARE(player.ShownNumber(), 0LL);
    QTest::keyClick(fps, Qt::Key_Space);
    QVERIFY(player.Playing());
    QTest::keyClick(fps, Qt::Key_Space);
    QVERIFY(!player.Playing());
    QCOMPARE(fps->value(), 25);
    // The timing choice too.
    auto* timing = player.findChild<QComboBox*>("timing");
    timing->setFocus();
    QTest::keyClick(timing, Qt::Key_Right);
    QCOMPARE(player.ShownNumber(), 1LL);
    QTest::keyClick(timing, Qt::Key_Escape);
    QVERIFY(!player.isVisible());
  }

  // The folder's Kestrin-animation.ini is where the player starts; what
  // the user changes is kept there, and a damaged file is said once in
  // the window, not in a box.
  void ThePlayerStartsFromAndKeepsTheFoldersSettings() {
    WriteFrame(P("000.bmp"), 64, 48, 0x0000FF);
    WriteFrame(P("002.bmp"), 64, 48, 0x00FF00);
    WriteFrame(P("005.bmp"), 64, 48, 0xFF0000);
    { std::ofstream(P("Kestrin-animation.ini").toStdString()) << "rate=24\ntiming=hold\n"; }
    {
      kestrin::gui::PlayerWindow player(dir_.path(), nullptr);
      player.show();
      player.WaitForFrames();
      QCOMPARE(player.Model().Fps(), 24);
      QCOMPARE(player.Model().TimingUsed(), kestrin::animation::Timing::kHold);
      QCOMPARE(player.Model().Times().Length(), 6LL);
      QTest::keyClick(&player, Qt::Key_Right);
      QCOMPARE(player.ShownNumber(), 2LL);
      player.findChild<QSpinBox*>("fps")->setValue(8);
      auto* timing = player.findChild<QComboBox*>("timing");
      timing->setCurrentIndex(timing->findText("Skip"));
      QCOMPARE(player.Model().Times().Length(), 3LL);
      QCOMPARE(player.ShownNumber(), 2LL);
    }
    const auto loaded = kestrin::animation::LoadAnimationSettings(dir_.path().toStdString());
    QVERIFY(loaded.problem.empty());
    QCOMPARE(loaded.settings.fps, 8);
    QCOMPARE(loaded.settings.timing, kestrin::animation::Timing::kSkip);
    QCOMPARE(loaded.settings.to, -1LL);
    QVERIFY(!QFile::exists(P("Kestrin.ini")));

    { std::ofstream(P("Kestrin-animation.ini").toStdString()) << "rate=99\ntiming=hold\n"; }
    kestrin::gui::PlayerWindow player(dir_.path(), nullptr);
    player.show();
    player.WaitForFrames();
    QCOMPARE(player.Model().Fps(), kestrin::animation::kDefaultFps);
    QCOMPARE(player.Model().TimingUsed(), kestrin::animation::Timing::kHold);
    bool said = false;
    for (QLabel* label : player.findChildren<QLabel*>()) {
      said = said || (label->isVisible() && label->text().contains("Kestrin-animation.ini"));
    }
    QVERIFY(said);
  }

  // The last drawing holds to the scene length the sheet keeps in the
  // settings, read at the start and followed when it changes; the player's
  // own keeping writes its fields and leaves the scene length as it is.
  void ThePlayerHoldsTheLastDrawingToTheSceneLength() {
    WriteFrame(P("000.bmp"), 64, 48, 0x0000FF);
    WriteFrame(P("002.bmp"), 64, 48, 0x00FF00);
    { std::ofstream(P("Kestrin-animation.ini").toStdString()) << "scene_length=10\n"; }
    kestrin::gui::PlayerWindow player(dir_.path(), nullptr);
    player.show();
    player.WaitForFrames();
    QCOMPARE(player.Model().TimingUsed(), kestrin::animation::Timing::kHold);
    QCOMPARE(player.Model().Times().Length(), 10LL);
    QTest::keyClick(&player, Qt::Key_End);
    QCOMPARE(player.ShownNumber(), 2LL);
    kestrin::animation::UpdateAnimationSettings(
        dir_.path().toStdString(),
        [](kestrin::animation::AnimationSettings& s) { s.scene_length = 16; });
    QTRY_COMPARE_WITH_TIMEOUT(player.Model().Times().Length(), 16LL, 3000);
    player.findChild<QSpinBox*>("fps")->setValue(8);
    const auto loaded = kestrin::animation::LoadAnimationSettings(dir_.path().toStdString());
    QCOMPARE(loaded.settings.fps, 8);
    QCOMPARE(loaded.settings.scene_length, 16LL);
  }

  // The sheet's dialogue shows under the picture at its frame time, as
  // plain text, and follows the file.
  void ThePlayerShowsTheDialogue() {
    WriteFrame(P("000.bmp"), 64, 48, 0x0000FF);
    WriteFrame(P("002.bmp"), 64, 48, 0x00FF00);
    WriteFrame(P("004.bmp"), 64, 48, 0xFF0000);
    const std::string folder = dir_.path().toStdString();
    {
      kestrin::gui::PlayerWindow player(dir_.path(), nullptr);
      player.show();
      player.WaitForFrames();
      QVERIFY(player.findChild<QLabel*>("PlayerDialogue")->isHidden());
    }
    kestrin::animation::SetDialogueLine(folder, 0, "ah");
    kestrin::animation::SetDialogueLine(folder, 4, "oh <b>no</b>");
    kestrin::gui::PlayerWindow player(dir_.path(), nullptr);
    player.show();
    player.WaitForFrames();
    QCOMPARE(player.DialogueShown(), QStringLiteral("ah"));
    QTest::keyClick(&player, Qt::Key_Right);
    QCOMPARE(player.ShownNumber(), 2LL);
    QCOMPARE(player.DialogueShown(), QString());
    QTest::keyClick(&player, Qt::Key_Right);
    QCOMPARE(player.DialogueShown(), QStringLiteral("oh <b>no</b>"));
    QCOMPARE(player.findChild<QLabel*>("PlayerDialogue")->textFormat(), Qt::PlainText);
    kestrin::animation::SetDialogueLine(folder, 4, "oh");
    QTRY_COMPARE_WITH_TIMEOUT(player.DialogueShown(), QStringLiteral("oh"), 3000);
  }

  void ThePlayerOfAnEmptyFolderSaysSo() {
    auto program = Start();
    MenuAction(program->Window(), "&Play…")->trigger();
    kestrin::gui::PlayerWindow* player = program->Window().Player();
    QCOMPARE(player->ShownNumber(), -1LL);
    QTest::keyClick(player, Qt::Key_Space);
    QVERIFY(!player->Playing());
    QTest::keyClick(player, Qt::Key_Right);
    QCOMPARE(player->ShownNumber(), -1LL);
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kestrin::gui::ApplyLook(app);
  PlayerTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "player_test.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The sound track in the real windows, offscreen: its waveform on the
// exposure sheet, its window from the Animation menu, and a sound file
// that is missing or no sound (one line, and the player plays silent).
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include "animation/animation_settings.h"
#include "gui/language.h"
#include "gui/player_window.h"
#include "gui/program.h"
#include "gui/sheet_window.h"
#include "gui/sound_dialog.h"
#include "platform/bmp.h"
#include "support/menus.h"
#include "support/sound_file.h"

using kestrin::gui::MainWindow;
using kestrin::gui::PlayerWindow;
using kestrin::gui::Program;
using kestrin::gui::SheetWindow;
using kestrin::gui::SoundDialog;

// Each slot builds its own windows over dir_, which init empties, and clears the Qt settings, so
// no choice carries from one test to the next.
class SoundWindowTest : public QObject {
  Q_OBJECT

 private:
  // Holds the frames, both sound files and the animation settings; init deletes it and makes it
  // again before each test.
  QTemporaryDir dir_;

  // Both message callbacks do nothing, so the tests read what went wrong from the sheet's status,
  // the player's note or the dialog's status instead.
  std::unique_ptr<Program> Start() {
    return std::make_unique<Program>(
        dir_.path().toStdString(), "kestrin", [](const std::string&) {}, [](const std::string&) {});
  }
  // The unnamed stream is closed at the end of the statement, so the file is whole on disk before
  // any window reads it.
  void WriteBytes(const QString& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(dir_.filePath(name).toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // Frames 000-005, and at 12 fps a sound from frame 2: 0.25 s of silence
  // (frames 2-4), then 0.5 s of a half-loud tone (frames 5-10).
  void WriteFolder(const std::string& sound) {
    // One blank 64 x 48 picture serves for every frame: only the numbers 000 to 005 matter here,
    // not what is drawn.
    kestrin::Raster r(64, 48);
    for (int n = 0; n <= 5; ++n) {
      WriteBytes(QString::asprintf("%03d.bmp", n),
                 kestrin::EncodeBmp(r, kestrin::DefaultBmpLayout()));
    }
    // Both sounds are written whatever `sound` names, so a test can choose either in the Sound
    // window. Worked numbers: 0.25 s at 48000 Hz is 12000 samples, and one frame at 12 fps is
    // 4000, so the silence spans three frames.
    WriteBytes("tone.wav", kestrin::testing::WavBytes(
                               48000, 1, kestrin::testing::SilenceThenTone(48000, 1, 0.25, 0.5)));
    // A RIFF tag followed by three bytes and nothing more: too short to read as a sound, so
    // reading it fails.
    WriteBytes("broken.wav", {'R', 'I', 'F', 'F', 1, 2, 3});
    kestrin::animation::AnimationSettings settings;
    settings.fps = 12;
    settings.sound = sound;
    // The offset puts the sound's first sample at frame 2, so frames 0 and 1 come before the sound
    // and also show no waveform.
    settings.sound_offset = 2;
    kestrin::animation::SaveAnimationSettings(dir_.path().toStdString(), settings);
  }
  // The entry is looked up by its English title, so this is called only while the window speaks
  // English.
  static SheetWindow* OpenSheet(MainWindow& w) {
    kestrin::testing::MenuAction(w, QStringLiteral("E&xposure Sheet…"))->trigger();
    return w.Sheet();
  }

 private slots:
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
  void init() {
    // removeRecursively takes the folder itself away, so mkpath makes it again before anything is
    // written into it.
    QDir(dir_.path()).removeRecursively();
    QDir().mkpath(dir_.path());
    QSettings("Kestrin", "Kestrin").clear();
  }

  void TheSheetShowsTheSoundUnderItsFrames() {
    WriteFolder("tone.wav");
    auto program = Start();
    SheetWindow* sheet = OpenSheet(program->Window());
    QVERIFY(sheet != nullptr);
    // The sound is read off the window's thread, so the test waits for the waveform rather than
    // checking it at once.
    QTRY_VERIFY(sheet->ShowsSound());
    for (long long n = 0; n <= 4; ++n) {
      QCOMPARE(sheet->SliceAt(n).high, 0.0F);
      QCOMPARE(sheet->SliceAt(n).low, 0.0F);
    }
    // A half-loud tone peaks near +0.5 and dips near -0.5, checked within 0.01 of each.
    QVERIFY(std::abs(sheet->SliceAt(5).high - 0.5F) < 0.01F);
    QVERIFY(std::abs(sheet->SliceAt(5).low + 0.5F) < 0.01F);
    QVERIFY(sheet->Status().isEmpty());
    // The column is painted beside the rows.
    sheet->show();
    // Grabbing the viewport makes it paint, so this runs the waveform column's painting at least
    // once.
    const QImage shot = sheet->Rows()->viewport()->grab().toImage();
    QVERIFY(!shot.isNull());
  }

  void AMissingOrBrokenSoundIsOneLineAndThePlayerPlaysSilent() {
    // none.wav is never written, so it is missing; broken.wav is too short. A new program is
    // started for each because WriteFolder rewrites the settings.
    for (const char* name : {"none.wav", "broken.wav"}) {
      WriteFolder(name);
      auto program = Start();
      SheetWindow* sheet = OpenSheet(program->Window());
      QTRY_VERIFY(!sheet->ReadingSound());
      QVERIFY(!sheet->ShowsSound());
      QVERIFY2(sheet->Status().contains(QString::fromUtf8(name)), qPrintable(sheet->Status()));
      QVERIFY(!sheet->Status().contains('\n'));
      for (const bool english : {true, false}) {
        // The language switch is global, so it is set before each player is built and set back to
        // English after the loop for the tests that follow.
        kestrin::gui::UseJapaneseTexts(!english);
        PlayerWindow player(dir_.path(), nullptr);
        QTRY_VERIFY(!player.ReadingSound());
        QVERIFY(player.Sound() == nullptr);
        const QString note = player.Note();
        QVERIFY2(note.contains(QString::fromUtf8(name)), qPrintable(note));
        QVERIFY2(note.contains(english ? QStringLiteral("silent") : QStringLiteral("音なし")),
                 qPrintable(note));
        // Playing and stepping must still work while Sound() is null.
        player.TogglePlay();
        QVERIFY(player.Playing());
        player.Step(1);
      }
      kestrin::gui::UseJapaneseTexts(false);
    }
  }

  void ThePlayerPlaysWithTheSoundOrSilentWithoutAnOutput() {
    WriteFolder("tone.wav");
    // The player runs on its own, with no Program and no parent window.
    PlayerWindow player(dir_.path(), nullptr);
    QTRY_VERIFY(player.Sound() != nullptr);
    QVERIFY(player.Note().isEmpty());
    player.TogglePlay();
    QTest::qWait(200);
    QVERIFY(player.Playing());
    player.TogglePlay();
    player.Step(1);  // plays the frame's slice where there is an output
    player.GoTo(4);
    QCOMPARE(player.ShownIndex(), 4);
  }

  void AFifoAsTheSoundNeverHangsAWindow() {
    WriteFolder("pipe.wav");
    // WriteFolder writes no pipe.wav, so mkfifo makes the name fresh; it fails if the name already
    // exists.
    QVERIFY(mkfifo(dir_.filePath("pipe.wav").toLocal8Bit().constData(), 0644) == 0);
    // Opening it to read would wait for a writer: a wait ends the test
    // here, as a failure, rather than hanging it.
    alarm(60);
    const QString why = QStringLiteral("pipe.wav: it is not a regular file");
    {
      auto program = Start();
      SheetWindow* sheet = OpenSheet(program->Window());
      QTRY_VERIFY(!sheet->ReadingSound());
      QVERIFY2(sheet->Status().contains(why), qPrintable(sheet->Status()));
      // The same reason must reach three readers of the one sound: the sheet, the Sound window and
      // the player.
      kestrin::testing::MenuAction(program->Window(), QStringLiteral("So&und…"))->trigger();
      SoundDialog* dialog = program->Window().SoundWindow();
      QTRY_VERIFY(!dialog->Checking());
      QVERIFY2(dialog->Status().contains(why), qPrintable(dialog->Status()));
      PlayerWindow player(dir_.path(), nullptr);
      QTRY_VERIFY(!player.ReadingSound());
      QVERIFY2(player.Note().contains(why), qPrintable(player.Note()));
      player.TogglePlay();
      QVERIFY(player.Playing());
      // The program's own reason is said whole in Japanese too.
      kestrin::gui::UseJapaneseTexts(true);
      PlayerWindow japanese(dir_.path(), nullptr);
      QTRY_VERIFY(!japanese.ReadingSound());
      QCOMPARE(japanese.Note(), QStringLiteral("サウンド pipe.wav を読めません: "
                                               "通常のファイルではありません。音なしで再生します"));
      kestrin::gui::UseJapaneseTexts(false);
    }  // every window closed, every thread of theirs ended
    alarm(0);
  }

  void ASoundIsReadOffTheWindowsThreadAndSaidToBeRead() {
    WriteFolder("tone.wav");
    for (const bool english : {true, false}) {
      kestrin::gui::UseJapaneseTexts(!english);
      PlayerWindow player(dir_.path(), nullptr);
      // The window is there before the sound is read through.
      QVERIFY(player.Sound() == nullptr);
      // Checked straight after the window is built, so this holds only if the read is still under
      // way on another thread.
      QCOMPARE(player.Note(), english ? QStringLiteral("reading the sound tone.wav…")
                                      : QStringLiteral("サウンド tone.wav を読み込んでいます…"));
      player.TogglePlay();  // the frames play meanwhile
      QVERIFY(player.Playing());
      QTRY_VERIFY(player.Sound() != nullptr);
      QVERIFY(player.Note().isEmpty());
    }
    kestrin::gui::UseJapaneseTexts(false);
    auto program = Start();
    kestrin::testing::MenuAction(program->Window(), QStringLiteral("So&und…"))->trigger();
    SoundDialog* dialog = program->Window().SoundWindow();
    QTRY_VERIFY(!dialog->Checking());
    // Choosing starts a read of its own, so Checking turns true at once and Keep refuses until the
    // read ends.
    dialog->Choose(dir_.filePath("broken.wav"));
    QVERIFY(dialog->Checking());
    QCOMPARE(dialog->Status(),
             QStringLiteral("reading the sound %1…").arg(dir_.filePath("broken.wav")));
    QVERIFY(!dialog->Keep());  // nothing is kept while a file is read
    QTRY_VERIFY(!dialog->Checking());
    QVERIFY(dialog->Status().contains(QStringLiteral("broken.wav")));
  }

  void TheSoundWindowChoosesKeepsAndRemoves() {
    // An empty name saves settings with no sound, so the window starts with nothing chosen.
    WriteFolder("");
    auto program = Start();
    kestrin::testing::MenuAction(program->Window(), QStringLiteral("So&und…"))->trigger();
    SoundDialog* dialog = program->Window().SoundWindow();
    QVERIFY(dialog != nullptr);
    dialog->Choose(dir_.filePath("broken.wav"));
    QTRY_VERIFY(!dialog->Checking());
    QVERIFY(dialog->Status().contains(QStringLiteral("broken.wav")));
    QVERIFY(dialog->Chosen().isEmpty());
    dialog->Choose(dir_.filePath("tone.wav"));
    QTRY_VERIFY(!dialog->Checking());
    QCOMPARE(dialog->Chosen(), QStringLiteral("tone.wav"));
    QVERIFY(dialog->Keep());
    auto kept = kestrin::animation::LoadAnimationSettings(dir_.path().toStdString()).settings;
    QCOMPARE(kept.sound, std::string("tone.wav"));
    QCOMPARE(kept.fps, 12);  // the other settings stay
    // Choosing an empty path clears the choice, and Keep then saves the settings with no sound.
    dialog->Choose(QString());
    QVERIFY(dialog->Keep());
    kept = kestrin::animation::LoadAnimationSettings(dir_.path().toStdString()).settings;
    QVERIFY(kept.sound.empty());
  }
};

QTEST_MAIN(SoundWindowTest)
#include "sound_window_test.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The exposure sheet in the real window, offscreen: its rows over a folder
// with holds, its operations through its buttons and keys, the trash, open
// on the surface, and an operation cut short finished at the next start.
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "frames/frame_folder.h"
#include "frames/sheet.h"
#include "gui/player_window.h"
#include "gui/program.h"
#include "gui/sheet_window.h"
#include "platform/bmp.h"
#include "support/gui_frames.h"
#include "support/menus.h"
#include "support/sound_file.h"

using kestrin::Raster;
using kestrin::gui::MainWindow;
using kestrin::gui::Program;
using kestrin::gui::SheetWindow;

namespace {

// A black frame with a 10 x 10 white square at (20 * number, 100), so the
// drawing on the surface tells which file it came from.
void WriteFrame(const QString& path, int number) {
  kestrin::testing::WriteFramePicture(path,
                                      kestrin::testing::FramePicture(640, 480, 0, 20 * number));
}

constexpr int kDrawingRole = Qt::UserRole + 1;

}  // namespace

class SheetTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QTemporaryDir data_home_;
  std::vector<std::string> errors_;
  std::vector<std::string> notices_;

  std::unique_ptr<Program> Start() {
    return std::make_unique<Program>(
        dir_.path().toStdString(), "kestrin",
        [this](const std::string& m) { errors_.push_back(m); },
        [this](const std::string& m) { notices_.push_back(m); });
  }

  // Frames numbered as given, each drawn at its own place.
  void Write(std::initializer_list<int> numbers) {
    for (int n : numbers) WriteFrame(dir_.filePath(QString::asprintf("%03d.bmp", n)), n);
  }

  std::vector<long long> Numbers() const {
    std::vector<long long> numbers;
    for (const auto& f : kestrin::ListFrames(dir_.path().toStdString())) {
      numbers.push_back(f.number);
    }
    return numbers;
  }

  SheetWindow* OpenSheet(MainWindow& w) {
    QAction* entry = kestrin::testing::MenuAction(w, QStringLiteral("E&xposure Sheet…"));
    if (entry == nullptr)
      entry = kestrin::testing::MenuAction(w, QString::fromUtf8("タイムシート(&X)…"));
    if (entry == nullptr) return nullptr;
    entry->trigger();
    SheetWindow* sheet = w.Sheet();
    if (sheet != nullptr) {
      sheet->activateWindow();
      // Keys reach it only once it is active; a test that needs them checks.
      (void)QTest::qWaitForWindowActive(sheet);
    }
    return sheet;
  }

  static QPushButton* Button(SheetWindow* sheet, const QString& text) {
    for (QPushButton* b : sheet->findChildren<QPushButton*>()) {
      if (b->text() == text) return b;
    }
    return nullptr;
  }

  static void SelectNumber(SheetWindow* sheet, long long number) { sheet->Select(number); }

 private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    // The user's own trash is never touched.
    qputenv("XDG_DATA_HOME", data_home_.path().toLocal8Bit());
  }

  void init() {
    QVERIFY(kestrin::testing::EmptyFolder(dir_));
    QDir(data_home_.path() + "/Trash").removeRecursively();
    errors_.clear();
    notices_.clear();
    QSettings("Kestrin", "Kestrin").clear();
  }

  void ListsEveryNumberWithTheHeldOnesUnderTheirDrawing() {
    Write({0, 1, 4, 6});
    auto program = Start();
    SheetWindow* sheet = OpenSheet(program->Window());
    QVERIFY(sheet != nullptr);
    QListWidget* rows = sheet->Rows();
    QCOMPARE(rows->count(), 7);
    // Number by number, the drawing shown or held there.
    const long long drawing_at[] = {0, 1, 1, 1, 4, 4, 6};
    for (int i = 0; i < 7; ++i) {
      QCOMPARE(rows->item(i)->data(Qt::UserRole).toLongLong(), i);
      QCOMPARE(rows->item(i)->data(kDrawingRole).toLongLong(), drawing_at[i]);
      const bool held = drawing_at[i] != i;
      QCOMPARE(rows->item(i)->text().contains(QStringLiteral("│")), held);
    }
    // The thumbnails arrive: a black frame's picture, its square in white.
    QTRY_COMPARE(sheet->PendingThumbnails(), 0);
    const QImage thumb = rows->item(4)->icon().pixmap(64, 48).toImage();
    QCOMPARE(QColor(thumb.pixel(1, 1)), QColor(Qt::black));
    // The folder is followed: a new drawing in a held number shows up.
    Write({2});
    QTRY_COMPARE(rows->item(2)->data(kDrawingRole).toLongLong(), 2LL);
  }

  void HoldLongerThenUndoThroughTheButtonAndKeys() {
    Write({0, 1, 4, 6});
    auto program = Start();
    SheetWindow* sheet = OpenSheet(program->Window());
    QVERIFY(sheet != nullptr);
    SelectNumber(sheet, 3);  // held by 001: acts on 001
    QPushButton* longer = Button(sheet, "Hold longer");
    QVERIFY(longer != nullptr);
    longer->click();
    QCOMPARE(Numbers(), (std::vector<long long>{0, 1, 5, 7}));
    QTest::keyClick(sheet->Rows(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Numbers(), (std::vector<long long>{0, 1, 4, 6}));
    // The files came back as they were: 004 is still 004's drawing.
    QTRY_COMPARE(sheet->Rows()->count(), 7);
    SelectNumber(sheet, 4);
    QTest::keyClick(sheet->Rows(), Qt::Key_Minus);
    QCOMPARE(Numbers(), (std::vector<long long>{0, 1, 4, 5}));
    QVERIFY(sheet->Status().isEmpty());
    // A second undo has nothing left.
    QTest::keyClick(sheet->Rows(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(sheet->Rows(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Numbers(), (std::vector<long long>{0, 1, 4, 6}));
    QCOMPARE(sheet->Status(), QStringLiteral("Nothing to undo in the sheet"));
  }

  void AFailureShowsItsLineAndChangesNothing() {
    Write({0, 1, 2});
    auto program = Start();
    SheetWindow* sheet = OpenSheet(program->Window());
    QVERIFY(sheet != nullptr);
    SelectNumber(sheet, 0);
    QTest::keyClick(sheet->Rows(), Qt::Key_Up, Qt::AltModifier);
    QVERIFY2(sheet->Status().contains("first drawing"), qPrintable(sheet->Status()));
    SelectNumber(sheet, 1);
    QTest::keyClick(sheet->Rows(), Qt::Key_Minus);
    QVERIFY2(sheet->Status().contains("one frame"), qPrintable(sheet->Status()));
    QCOMPARE(Numbers(), (std::vector<long long>{0, 1, 2}));
    QVERIFY(errors_.empty());
  }

  void MovesAndDuplicatesKeepTheDrawingSelected() {
    Write({0, 1, 4});
    auto program = Start();
    SheetWindow* sheet = OpenSheet(program->Window());
    QVERIFY(sheet != nullptr);
    SelectNumber(sheet, 4);
    QTest::keyClick(sheet->Rows(), Qt::Key_Up, Qt::AltModifier);
    // 004's drawing now starts at 001 and stays chosen.
    QCOMPARE(sheet->Rows()->currentItem()->data(kDrawingRole).toLongLong(), 1LL);
    QTest::keyClick(sheet->Rows(), Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(Numbers().size(), std::size_t{4});
    QVERIFY(sheet->Status().isEmpty());
  }

  void DeleteGoesToTheTrashAndUndoBringsItBack() {
    Write({0, 1, 4});
    auto program = Start();
    SheetWindow* sheet = OpenSheet(program->Window());
    QVERIFY(sheet != nullptr);
    SelectNumber(sheet, 4);
    QTest::keyClick(sheet->Rows(), Qt::Key_Delete);
    QCOMPARE(Numbers(), (std::vector<long long>{0, 1}));
    const QString trashed = data_home_.path() + "/Trash/files/004.bmp";
    QVERIFY(QFileInfo::exists(trashed));
    QVERIFY(QFileInfo::exists(data_home_.path() + "/Trash/info/004.bmp.trashinfo"));
    QTest::keyClick(sheet->Rows(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Numbers(), (std::vector<long long>{0, 1, 4}));
    QVERIFY(!QFileInfo::exists(trashed));
  }

  void OpenOnTheSurfaceSetsFileNoAndShowsTheDrawing() {
    Write({0, 1, 4});
    auto program = Start();
    kestrin::TForm1& form = program->Form();
    SheetWindow* sheet = OpenSheet(program->Window());
    QVERIFY(sheet != nullptr);
    // As " Open" does by hand: under "File Over Write" "No" the next
    // number is the one Save will write.
    const struct {
      int overwrite;
      int file_no;
    } cases[] = {{kestrin::kOverwriteYes, 4}, {kestrin::kOverwriteNo, 5}};
    for (const auto& c : cases) {
      program->Window().Act([&] { form.RadioGroup5.SetItemIndex(c.overwrite); });
      program->Window().Act([&] { form.Button1Click(); });
      SelectNumber(sheet, 5);  // held by 004
      QPushButton* open = Button(sheet, "Open on surface");
      QVERIFY(open != nullptr);
      open->click();
      QCOMPARE(form.SpinEdit1.Value(), c.file_no);
      QCOMPARE(form.Notebook1.page_index, kestrin::kPageDraw);
      const Raster& shown = form.Image1.canvas.Picture();
      QCOMPARE(shown.Pixel(85, 105), kestrin::ColorWord{0xFFFFFF});
      QCOMPARE(shown.Pixel(25, 105), kestrin::ColorWord{0x000000});
    }
    QVERIFY(errors_.empty());
  }

  void FollowsThePlayersFrameWhileThePlayerIsOpen() {
    Write({0, 1, 4});
    auto program = Start();
    SheetWindow* sheet = OpenSheet(program->Window());
    QVERIFY(sheet != nullptr);
    QCOMPARE(sheet->PlayerRow(), -1);
    program->Window().Invoke(&kestrin::TForm1::Play1Click);
    kestrin::gui::PlayerWindow* player = program->Window().Player();
    QVERIFY(player != nullptr);
    player->GoTo(2);  // 004, the fifth row
    QTRY_COMPARE(sheet->PlayerRow(), 4);
    player->GoTo(1);
    QTRY_COMPARE(sheet->PlayerRow(), 1);
    player->close();
    QTRY_COMPARE(sheet->PlayerRow(), -1);
  }

  void AnOperationCutShortIsFinishedAtStartAndToldOnce() {
    Write({0, 1, 4, 6});
    const std::string folder = dir_.path().toStdString();
    const auto steps =
        kestrin::PlanSheetAction(kestrin::ListFrames(folder), kestrin::SheetAction::kHoldLonger, 1);
    QVERIFY(steps.size() >= 2);
    const pid_t child = fork();
    if (child == 0) {
      kestrin::RunSheetSteps(folder, steps, [](std::size_t step) {
        if (step == 1) _exit(9);
      });
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 9);
    QVERIFY(QFileInfo::exists(dir_.filePath(kestrin::kSheetJournalName)));
    {
      auto program = Start();
      QCOMPARE(notices_.size(), std::size_t{1});
      QVERIFY(!notices_[0].empty());
      QCOMPARE(Numbers(), (std::vector<long long>{0, 1, 5, 7}));
      // The lists saw the folder finished.
      QCOMPARE(program->Form().FileListBox1.Items().size(), std::size_t{4});
    }
    auto again = Start();
    QCOMPARE(notices_.size(), std::size_t{1});
    QVERIFY(errors_.empty());
  }

  std::string Bytes(const QString& name) const {
    std::ifstream in(dir_.filePath(name).toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Every file of the folder (but the settings and the dialogue) and its bytes.
  std::map<std::string, std::string> Contents() const {
    std::map<std::string, std::string> files;
    for (const QString& name : QDir(dir_.path()).entryList(QDir::Files)) {
      if (name.startsWith("Kestrin")) continue;
      files[name.toStdString()] = Bytes(name);
    }
    return files;
  }

  // 002 exposed at 010 and 014 of a 16-frame scene: one file under three
  // numbers, marked on the sheet; an edit of 002 saved once shows in all
  // three; Delete takes 014 alone and Undo brings it back as the same file.
  void ExposesADrawingAtOtherFramesWithoutCopying() {
    Write({0, 2, 5});
    auto program = Start();
    kestrin::TForm1& form = program->Form();
    SheetWindow* sheet = OpenSheet(program->Window());
    QVERIFY(sheet != nullptr);
    sheet->ask_length = [](long long) { return std::optional<long long>(16); };
    QTest::keyClick(sheet->Rows(), Qt::Key_L, Qt::ControlModifier);
    QTRY_COMPARE(sheet->Rows()->count(), 16);
    // The drawing held there is suggested (005, then 010); 002 is typed.
    std::vector<long long> suggested;
    sheet->ask_drawing = [&suggested](long long drawing) {
      suggested.push_back(drawing);
      return std::optional<long long>(2);
    };
    for (long long at : {10, 14}) {
      SelectNumber(sheet, at);
      QTest::keyClick(sheet->Rows(), Qt::Key_E, Qt::ControlModifier);
      QVERIFY2(sheet->Status().isEmpty(), qPrintable(sheet->Status()));
    }
    QCOMPARE(suggested, (std::vector<long long>{5, 10}));
    QTRY_VERIFY(sheet->Rows()->item(14)->text().contains("= 002"));
    QVERIFY(sheet->Rows()->item(10)->text().contains("= 002"));
    QVERIFY(!sheet->Rows()->item(2)->text().contains("="));
    QCOMPARE(Numbers(), (std::vector<long long>{0, 2, 5, 10, 14}));
    // 002 opened, cleared and saved over itself: all three show the edit.
    const std::string before = Bytes("002.bmp");
    program->Window().Act([&] { form.RadioGroup5.SetItemIndex(kestrin::kOverwriteYes); });
    SelectNumber(sheet, 2);
    Button(sheet, "Open on surface")->click();
    QCOMPARE(form.SpinEdit1.Value(), 2);
    program->Window().Act([&] { form.Button1Click(); });
    program->Window().Invoke(&kestrin::TForm1::Button2Click);
    QVERIFY(Bytes("002.bmp") != before);
    QCOMPARE(Bytes("010.bmp"), Bytes("002.bmp"));
    QCOMPARE(Bytes("014.bmp"), Bytes("002.bmp"));
    SelectNumber(sheet, 14);
    QTest::keyClick(sheet->Rows(), Qt::Key_Delete);
    QCOMPARE(Numbers(), (std::vector<long long>{0, 2, 5, 10}));
    QCOMPARE(Bytes("010.bmp"), Bytes("002.bmp"));
    QTest::keyClick(sheet->Rows(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Numbers(), (std::vector<long long>{0, 2, 5, 10, 14}));
    QVERIFY(std::filesystem::equivalent(dir_.filePath("014.bmp").toStdString(),
                                        dir_.filePath("002.bmp").toStdString()));
    // 010 made a file of its own: its mark goes, its picture stays.
    SelectNumber(sheet, 10);
    QTest::keyClick(sheet->Rows(), Qt::Key_I, Qt::ControlModifier);
    QTRY_VERIFY(!sheet->Rows()->item(10)->text().contains("="));
    QVERIFY(!std::filesystem::equivalent(dir_.filePath("010.bmp").toStdString(),
                                         dir_.filePath("002.bmp").toStdString()));
    QCOMPARE(Bytes("010.bmp"), Bytes("002.bmp"));
    QVERIFY(errors_.empty());
  }

  // The sheet's refusals and failures are said in the window's language,
  // with no Japanese in an English window.
  void SaysWhatWentWrongInTheWindowsLanguage() {
    const struct {
      bool japanese;
      QString first;   // a refusal
      QString failed;  // a step that could not be done, taken back
    } cases[] = {
        {false, "000.bmp is the first drawing.",
         "The operation could not change 006.bmp; nothing was changed."},
        {true, QString::fromUtf8("000.bmp は最初の絵です。"),
         QString::fromUtf8("006.bmp を変更できませんでした。何も変更されていません。")},
    };
    for (const auto& c : cases) {
      QVERIFY(kestrin::testing::EmptyFolder(dir_));
      Write({0, 1, 4, 6});
      QVERIFY(QDir(dir_.path()).mkdir("007.bmp"));  // no frame: the shift stops there
      auto program = Start();
      if (c.japanese) program->Window().Act([&] { program->Form().Action2Execute(); });
      SheetWindow* sheet = OpenSheet(program->Window());
      QVERIFY(sheet != nullptr);
      SelectNumber(sheet, 0);
      QTest::keyClick(sheet->Rows(), Qt::Key_Up, Qt::AltModifier);
      QCOMPARE(sheet->Status(), c.first);
      SelectNumber(sheet, 1);
      QTest::keyClick(sheet->Rows(), Qt::Key_Plus);
      QVERIFY2(sheet->Status().startsWith(c.failed), qPrintable(sheet->Status()));
      if (!c.japanese) {
        for (const QChar ch : sheet->Status())
          QVERIFY2(ch.unicode() < 0x3000, qPrintable(sheet->Status()));
      }
      QCOMPARE(Numbers(), (std::vector<long long>{0, 1, 4, 6}));
    }
  }

  // Inbetweening's Execute, then Ctrl+Z in the sheet: the names and the
  // bytes there were before.
  // Execute is taken back whole from the sheet, by its key and by its
  // window's Edit menu.
  void ExecuteIsUndoneFromTheSheet_data() {
    QTest::addColumn<bool>("menu");
    QTest::newRow("Ctrl+Z") << false;
    QTest::newRow("Edit, Undo") << true;
  }
  void ExecuteIsUndoneFromTheSheet() {
    QFETCH(bool, menu);
    Write({10, 11, 12, 13});
    const auto before = Contents();
    auto program = Start();
    kestrin::TForm1& form = program->Form();
    MainWindow& w = program->Window();
    w.Act([&] { form.TabSet1.SetTabIndex(kestrin::kPageInbetweening); });
    w.Act([&] { form.Edit2.SetText("010.bmp"); });
    w.Invoke(&kestrin::TForm1::Button8Click);
    w.Act([&] { form.Edit2.SetText("012.bmp"); });
    w.Invoke(&kestrin::TForm1::Button9Click);
    w.Invoke(&kestrin::TForm1::Button10Click);
    QVERIFY(Contents() != before);
    SheetWindow* sheet = OpenSheet(w);
    QVERIFY(sheet != nullptr);
    if (menu) {
      auto* bar = sheet->findChild<QMenuBar*>();
      QVERIFY(bar != nullptr);
      QMenu* edit = bar->actions().front()->menu();
      QCOMPARE(edit->title(), QString::fromStdString(form.Edit3.caption));
      QCOMPARE(edit->actions().size(), 1);
      QCOMPARE(edit->actions().front()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
      edit->actions().front()->trigger();
    } else {
      QTest::keyClick(sheet->Rows(), Qt::Key_Z, Qt::ControlModifier);
    }
    QVERIFY2(sheet->Status().isEmpty(), qPrintable(sheet->Status()));
    QCOMPARE(Contents(), before);
    // The Inbetweening page's list shows the names back.
    QCOMPARE(form.FileListBox2.Items(),
             (std::vector<std::string>{"010.bmp", "011.bmp", "012.bmp", "013.bmp"}));
    QVERIFY(errors_.empty());
  }

  // The row size chosen is the one the sheet opens with next time.
  void TheRowSizeIsRemembered() {
    Write({0});
    {
      auto program = Start();
      SheetWindow* sheet = OpenSheet(program->Window());
      QVERIFY(sheet != nullptr);
      QCOMPARE(sheet->Rows()->iconSize(), QSize(64, 48));
      sheet->findChild<QComboBox*>("SheetRowSize")->setCurrentIndex(2);
      QCOMPARE(sheet->Rows()->iconSize(), QSize(192, 144));
    }
    auto program = Start();
    SheetWindow* sheet = OpenSheet(program->Window());
    QVERIFY(sheet != nullptr);
    QCOMPARE(sheet->findChild<QComboBox*>("SheetRowSize")->currentIndex(), 2);
    QCOMPARE(sheet->Rows()->iconSize(), QSize(192, 144));
  }

  // A folder with no drawings and a 2 s sound: 24 rows at 12 fps, the
  // sound's waveform under them.
  void ASoundIsReadBeforeAnythingIsDrawn() {
    const auto wav =
        kestrin::testing::WavBytes(48000, 1, kestrin::testing::SilenceThenTone(48000, 1, 1.0, 1.0));
    {
      std::ofstream out(dir_.filePath("voice.wav").toStdString(), std::ios::binary);
      out.write(reinterpret_cast<const char*>(wav.data()),
                static_cast<std::streamsize>(wav.size()));
      std::ofstream settings(dir_.filePath("Kestrin-animation.ini").toStdString());
      settings << "rate=12\nsound=voice.wav\n";
    }
    auto program = Start();
    SheetWindow* sheet = OpenSheet(program->Window());
    QVERIFY(sheet != nullptr);
    QTRY_VERIFY(sheet->ShowsSound());
    QCOMPARE(sheet->Rows()->count(), 24);
    QCOMPARE(sheet->Rows()->item(23)->data(Qt::UserRole).toLongLong(), 23LL);
    QCOMPARE(sheet->SliceAt(3).loudness, 0.0F);
    QVERIFY(sheet->SliceAt(18).loudness > 0.1F);
    // The scene made as long as the sound is kept in the settings.
    QVERIFY(sheet->SceneAsLongAsSound());
    QVERIFY(Bytes("Kestrin-animation.ini").find("scene_length=24") != std::string::npos);
  }

  // Dialogue typed at frames 3 to 7 is there after closing and opening again.
  void DialogueIsKeptInTheFolder() {
    Write({0});
    const QStringList sounds = {"a", "i", "u", QString::fromUtf8("え"), "o\tx"};
    {
      auto program = Start();
      SheetWindow* sheet = OpenSheet(program->Window());
      QVERIFY(sheet != nullptr);
      sheet->ask_length = [](long long) { return std::optional<long long>(8); };
      QTest::keyClick(sheet->Rows(), Qt::Key_L, Qt::ControlModifier);
      QTRY_COMPARE(sheet->Rows()->count(), 8);
      for (int i = 0; i < 5; ++i) {
        SelectNumber(sheet, 3 + i);
        const QString typed = sounds[i];
        sheet->ask_dialogue = [typed](const QString&) { return std::optional<QString>(typed); };
        QTest::keyClick(sheet->Rows(), Qt::Key_T, Qt::ControlModifier);
      }
    }
    auto program = Start();
    SheetWindow* sheet = OpenSheet(program->Window());
    QVERIFY(sheet != nullptr);
    QCOMPARE(sheet->Rows()->count(), 8);
    for (int i = 0; i < 5; ++i) {
      // Shown with its control characters escaped.
      const QString shown = sheet->Rows()->item(3 + i)->data(Qt::UserRole + 2).toString();
      QCOMPARE(shown, i == 4 ? QStringLiteral("o\\x09x") : sounds[i]);
    }
    QVERIFY(sheet->Rows()->item(2)->data(Qt::UserRole + 2).toString().isEmpty());
  }
};

QTEST_MAIN(SheetTest)
#include "sheet_test.moc"

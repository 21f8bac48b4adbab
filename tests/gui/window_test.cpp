// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the real window offscreen: clicks on the tab strip, the surface,
// buttons and menus, and checks what the window shows.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <fstream>

#include "frames/frames.h"
#include "gui/look.h"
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

// Moves the pointer over a widget the way the window system reports it.
void MoveOver(QWidget* widget, QPoint at, Qt::MouseButtons held = Qt::NoButton) {
  // The event carries both the local point and its global position from mapToGlobal, plus the
  // buttons held, so a handler reading either one sees the same pointer; no button changes state
  // in a move.
  QMouseEvent move(QEvent::MouseMove, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::NoButton,
                   held, Qt::NoModifier);
  // sendEvent delivers synchronously, so the widget has handled the move before the caller goes
  // on.
  QApplication::sendEvent(widget, &move);
}

// Moves first and clicks after, so code that follows the pointer through move events sees it at
// the clicked point before the press arrives.
void ClickOn(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  MoveOver(widget, at);
  QTest::mouseClick(widget, button, Qt::NoModifier, at);
}

// Scans every row and column; 0 means the image is wholly `background`, as a cleared surface is in
// the checks below.
int CountNot(const QImage& image, QRgb background) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    // The comparison gives a bool, so each differing pixel adds exactly 1.
    for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != background;
  }
  return n;
}

// Every frame is 640 x 480; stroke_x and 0x00FFFF go to FramePicture as given, and the tests below
// read the stroke back as qRgb(255, 255, 0) at column stroke_x + 5, row 105 (505 for 500, 205 for
// 200).
void WriteFrame(const QString& path, ColorWord fill, int stroke_x) {
  kestrin::testing::WriteFramePicture(
      path, kestrin::testing::FramePicture(640, 480, fill, stroke_x, 0x00FFFF));
}

}  // namespace

// Each slot builds its own Program over the same temporary folder; init empties that folder and
// the message list before every slot, so files and settings written by one slot never reach the
// next.
class WindowTest : public QObject {
  Q_OBJECT

 private:
  // Working folder handed to every Program: saved frames such as 000.bmp and Kestrin.ini are
  // written here.
  QTemporaryDir dir_;
  // The callback in Start appends every message the program shows; most slots end by checking that
  // it is still empty.
  std::vector<std::string> shown_;

  // The returned pointer owns the program, so leaving a slot, or the inner block some slots use,
  // destroys it and runs its shutdown.
  std::unique_ptr<Program> Start() {
    return std::make_unique<Program>(dir_.path().toStdString(), "kestrin",
                                     [this](const std::string& m) { shown_.push_back(m); });
  }

 private slots:
  // The user's own remembered choices (the light table's) stay out of it.
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

  // Runs before each slot.
  void init() {
    // QVERIFY returns from init on failure, so a slot never runs in a folder still holding an
    // earlier slot's files.
    QVERIFY(kestrin::testing::EmptyFolder(dir_));
    shown_.clear();
  }

  void TabsSwitchPagesAndTheOverlay() {
    auto program = Start();
    MainWindow& w = program->Window();
    // These are the texts before any setting is changed; SettingsSurviveARestart shows the title
    // and tab texts following the language choice.
    QCOMPARE(w.windowTitle(), QString("Kestrin Drawing Tool"));
    QCOMPARE(w.Tabs()->count(), 4);
    QCOMPARE(w.Tabs()->tabText(3), QString("Initalize"));
    QCOMPARE(static_cast<QPushButton*>(w.Find("Button4"))->text(), QString(" Open"));
    QCOMPARE(static_cast<QLabel*>(w.Find("Panel3"))->text(), QString("Initialize"));
    // The central widget's starting size; the resize below checks how its children follow it.
    QCOMPARE(w.centralWidget()->size(), QSize(792, 551));
    // Tabs are clicked out of order so that each switch starts from a different page; the centre
    // of tabRect(tab) always lands on that tab.
    for (int tab : {2, 1, 3, 0}) {
      QTest::mouseClick(w.Tabs(), Qt::LeftButton, Qt::NoModifier, w.Tabs()->tabRect(tab).center());
      QCOMPARE(w.Pages()->currentIndex(), tab);
      // Image2 is visible only while tab 2 is current, and switching to any other tab hides it
      // again.
      QCOMPARE(program->Form().Image2.visible, tab == 2);
    }
    // Resizing keeps the page stack at the right edge and the surface in place.
    w.resize(1000, w.height() + 100);
    // Handles the pending resize and layout events so the geometries read below are current.
    QApplication::processEvents();
    // QRect::right() is x + width - 1, so this puts the page stack flush with the central widget's
    // right edge.
    QCOMPARE(w.Pages()->geometry().right(), w.centralWidget()->width() - 1);
    // The surface keeps its 4-pixel margin and its 640 x 480 size whatever the window size.
    QCOMPARE(w.Surface()->geometry(), QRect(4, 4, 640, 480));
    // Likewise bottom() is y + height - 1: the tab strip reaches the bottom edge.
    QCOMPARE(w.Tabs()->geometry().bottom(), w.centralWidget()->height() - 1);
  }

  void DrawUndoAndClsWithThePointer() {
    auto program = Start();
    MainWindow& w = program->Window();
    QWidget* surface = w.Surface();
    // Two left clicks draw one line from the first point to the second.
    ClickOn(surface, {100, 100});
    ClickOn(surface, {300, 200});
    const QImage drawn = w.Surface()->Composed();
    // More than 100 non-black pixels rules out marking only the two end points.
    QVERIFY(CountNot(drawn, qRgb(0, 0, 0)) > 100);
    // Pixels change along the way between the two points.
    int near_middle = 0;
    // A 31 x 31 box around (200, 150), the midpoint of the clicks, must hold a drawn pixel, so the
    // stroke joins the points.
    for (int dx = -15; dx <= 15; ++dx) {
      for (int dy = -15; dy <= 15; ++dy)
        near_middle += drawn.pixel(200 + dx, 150 + dy) != qRgb(0, 0, 0);
    }
    QVERIFY(near_middle > 0);
    // One Memo2 line per click: two clicks, two lines.
    QCOMPARE(program->Form().Memo2.lines.size(), std::size_t{2});
    // MenuAction finds the menu entry by its text, mnemonic included; trigger() runs it as a menu
    // choice would.
    MenuAction(w, "&Undo")->trigger();
    // One undo takes away the whole drawn line, leaving the surface all black, while Memo2 drops
    // only one of its two lines.
    QCOMPARE(CountNot(w.Surface()->Composed(), qRgb(0, 0, 0)), 0);
    QCOMPARE(program->Form().Memo2.lines.size(), std::size_t{1});
    // A single click after the undo leaves non-black pixels again.
    ClickOn(surface, {400, 300});
    QVERIFY(CountNot(w.Surface()->Composed(), qRgb(0, 0, 0)) > 0);
    // Button1 clears both the surface and Memo2.
    QTest::mouseClick(static_cast<QPushButton*>(w.Find("Button1")), Qt::LeftButton);
    QCOMPARE(CountNot(w.Surface()->Composed(), qRgb(0, 0, 0)), 0);
    QVERIFY(program->Form().Memo2.lines.empty());
    // The right button starts a new line without drawing.
    ClickOn(surface, {50, 50}, Qt::RightButton);
    QCOMPARE(program->Form().Line.LineState, 1);
    QCOMPARE(CountNot(w.Surface()->Composed(), qRgb(0, 0, 0)), 0);
    // No message was shown during the whole slot.
    QVERIFY(shown_.empty());
  }

  // Ctrl+Z, Ctrl+Shift+Z (or Ctrl+Y) and Ctrl+S reach the menu entries
  // wherever the focus is but in a text field, which keeps its own keys.
  void MenuKeys() {
    auto program = Start();
    MainWindow& w = program->Window();
    // Shortcuts reach the window's actions only while it is active, so it is shown, activated and
    // awaited; the wait fails the slot if it never becomes active.
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QWidget* surface = w.Surface();
    ClickOn(surface, {100, 100});
    ClickOn(surface, {300, 200});
    // The focus is on the surface, not a text field, so the keys reach the menu shortcuts.
    surface->setFocus();
    // Ctrl+Z takes away the whole line.
    QTest::keyClick(surface, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(CountNot(w.Surface()->Composed(), qRgb(0, 0, 0)), 0);
    // Ctrl+Shift+Z brings it back: more than 100 non-black pixels again.
    QTest::keyClick(surface, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(CountNot(w.Surface()->Composed(), qRgb(0, 0, 0)) > 100);
    // An undo followed by Ctrl+Y leaves Memo2 with two lines, so Ctrl+Y redoes too.
    QTest::keyClick(surface, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(surface, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(program->Form().Memo2.lines.size(), std::size_t{2});
    // Ctrl+S saves the drawing as 000.bmp in the working folder.
    QTest::keyClick(surface, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(QFileInfo::exists(dir_.filePath("000.bmp")));
    // The Redo entry is still found by, and still shows, its own text "&Redo" after the keys were
    // used.
    QCOMPARE(MenuAction(w, "&Redo")->text(), QString("&Redo"));
    QVERIFY(shown_.empty());
  }

  void ToolGroupAndEraserPreview() {
    auto program = Start();
    MainWindow& w = program->Window();
    auto* group = static_cast<kestrin::gui::RadioGroupView*>(w.Find("RadioGroup6"));
    // Option(1) is the group's second button; choosing it turns ToolPages to page 1 and sets
    // LineState to 1.
    QTest::mouseClick(group->Option(1), Qt::LeftButton);
    QCOMPARE(w.ToolPages()->currentIndex(), 1);
    QCOMPARE(program->Form().Line.LineState, 1);
    // Image3's canvas holds no raster until the size changes.
    QVERIFY(!program->Form().Image3.canvas.HasRaster());
    auto* size = static_cast<kestrin::gui::SpinView*>(w.Find("SpinEdit9"));
    // One click on the up arrow takes SpinEdit9 to 20 and gives Image3's canvas a raster whose
    // pixel (64, 64) is 0.
    QTest::mouseClick(size->UpButton(), Qt::LeftButton);
    QCOMPARE(size->Field()->text(), QString("20"));
    QVERIFY(program->Form().Image3.canvas.HasRaster());
    QCOMPARE(program->Form().Image3.canvas.Picture().Pixel(64, 64), ColorWord{0});
  }

  void SpinnerTakesOnlyNumberKeysAndClampsOnFocusLoss() {
    auto program = Start();
    MainWindow& w = program->Window();
    auto* bend = static_cast<kestrin::gui::SpinView*>(w.Find("SpinEdit5"));
    bend->Field()->setFocus();
    bend->Field()->selectAll();
    // Typed over the selected text, the x is dropped and the two nines stay, giving "99".
    QTest::keyClicks(bend->Field(), "9x9");
    QCOMPARE(program->Form().SpinEdit5.Text(), std::string("99"));
    QCOMPARE(program->Form().SpinEdit5.Value(), 99);  // read as typed until the focus leaves
    // A focus-out with the Tab reason is sent straight to the field, so the check does not depend
    // on the platform moving the focus.
    QFocusEvent focus_out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(bend->Field(), &focus_out);
    // On leaving, 99 is clamped and the field shows 30.
    QCOMPARE(bend->Field()->text(), QString("30"));
  }

  void OpeningAMenuLeavesATypedValueAsTyped() {
    {
      // The program lives in an inner block so that it is destroyed before Kestrin.ini is read
      // below.
      auto program = Start();
      MainWindow& w = program->Window();
      w.show();
      QApplication::setActiveWindow(&w);
      QVERIFY(QTest::qWaitForWindowActive(&w));
      auto* bend = static_cast<kestrin::gui::SpinView*>(w.Find("SpinEdit5"));
      bend->Field()->setFocus();
      // QTRY_VERIFY retries for a while, because the focus can arrive only after the event loop
      // has run.
      QTRY_VERIFY(bend->Field()->hasFocus());
      bend->Field()->selectAll();
      QTest::keyClicks(bend->Field(), "99");
      QMenu* file = w.menuBar()->actions().first()->menu();
      // popup() opens the File menu without blocking, so the checks below run while it is open.
      file->popup(w.mapToGlobal(QPoint(0, 0)));
      QCOMPARE(bend->Field()->text(), QString("99"));
      // The field loses the focus to an open menu or to the menu bar (the
      // offscreen platform may not say so itself): the text stays.
      for (Qt::FocusReason reason : {Qt::PopupFocusReason, Qt::MenuBarFocusReason}) {
        QFocusEvent focus_out(QEvent::FocusOut, reason);
        QApplication::sendEvent(bend->Field(), &focus_out);
        QCOMPARE(bend->Field()->text(), QString("99"));
      }
      // Exit from the menu hides the window; the popup is closed after it.
      MenuAction(w, "e&Xit")->trigger();
      file->close();
      QVERIFY(!w.isVisible());
    }
    // Read in binary so the \r\n line ends stay as written.
    std::ifstream in(dir_.filePath("Kestrin.ini").toStdString(), std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    // value(5) is the sixth line, or an empty string when there are fewer; it must hold 99 as
    // typed, not clamped to 30.
    QCOMPARE(QString::fromStdString(text).split("\r\n").value(5), QString("99"));
  }

  void ClickingTheChosenFileAgainPutsItsNameBack() {
    // Two black frames whose strokes lie at columns 500 and 200.
    WriteFrame(dir_.filePath("001.bmp"), 0x000000, 500);
    WriteFrame(dir_.filePath("002.bmp"), 0x000000, 200);
    auto program = Start();
    MainWindow& w = program->Window();
    // Tab 2 holds FileListBox2 and Edit2.
    QTest::mouseClick(w.Tabs(), Qt::LeftButton, Qt::NoModifier, w.Tabs()->tabRect(2).center());
    auto* list = static_cast<QListWidget*>(w.Find("FileListBox2"));
    auto* edit = static_cast<QLineEdit*>(w.Find("Edit2"));
    // Centre of the first item's rectangle, in viewport coordinates; the click goes to the
    // viewport, which takes the list's mouse input.
    const QPoint first = list->visualItemRect(list->item(0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, first);
    QCOMPARE(edit->text(), QString("001.bmp"));
    // The surface previews the chosen file: its stroke is at column 505.
    QCOMPARE(w.Surface()->Composed().pixel(505, 105), qRgb(255, 255, 0));
    // The user types another name: the preview follows it.
    edit->setFocus();
    edit->selectAll();
    // keyClicks types one character at a time; once the text reads 002.bmp, the preview shows that
    // file's stroke at 205.
    QTest::keyClicks(edit, "002.bmp");
    QCOMPARE(w.Surface()->Composed().pixel(205, 105), qRgb(255, 255, 0));
    // Typing leaves the list's current row where it was.
    QCOMPARE(list->currentRow(), 0);
    // A click on the entry still chosen brings its name and its preview back.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, first);
    QCOMPARE(edit->text(), QString("001.bmp"));
    QCOMPARE(w.Surface()->Composed().pixel(505, 105), qRgb(255, 255, 0));
    // The typed file's stroke is gone from the preview.
    QCOMPARE(w.Surface()->Composed().pixel(205, 105), qRgb(0, 0, 0));
    QVERIFY(shown_.empty());
  }

  // Every file of the writer corpus, chosen in the File page's list and
  // opened with " Open", shows the picture its writer meant.
  void WrittenBmpsOpenInTheWindow() {
    // KESTRIN_TESTS_DIR is a string macro joined to the literal at compile time.
    const QDir files(QString(KESTRIN_TESTS_DIR "/bmp-writers/files"));
    // Sorted by name, so frame i is the i-th name in that order.
    const QStringList names = files.entryList({"*.bmp"}, QDir::Files, QDir::Name);
    // Keeps an empty or misplaced corpus from letting the loop pass with nothing checked.
    QVERIFY(names.size() > 50);
    // As frames, so that Open also takes their numbers.
    auto frame = [](int i) { return QString::fromStdString(kestrin::FrameFileName(i)); };
    for (int i = 0; i < names.size(); ++i) {
      // Copied under frame names so that each file is a numbered frame of the working folder.
      QVERIFY(QFile::copy(files.filePath(names[i]), dir_.filePath(frame(i))));
    }
    auto program = Start();
    MainWindow& w = program->Window();
    auto* list = static_cast<QListWidget*>(w.Find("FileListBox1"));
    for (int i = 0; i < names.size(); ++i) {
      const QString& name = names[i];
      // Tab 1 is chosen on each pass, because Open turns to page 0, as checked below.
      QTest::mouseClick(w.Tabs(), Qt::LeftButton, Qt::NoModifier, w.Tabs()->tabRect(1).center());
      const auto found = list->findItems(frame(i), Qt::MatchExactly);
      QVERIFY(found.size() == 1);
      // Scrolls the item into view; otherwise its rectangle could lie outside the viewport and the
      // click would miss.
      list->scrollToItem(found.front());
      QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                        list->visualItemRect(found.front()).center());
      // Button4 is the " Open" button.
      QTest::mouseClick(static_cast<QPushButton*>(w.Find("Button4")), Qt::LeftButton);
      QCOMPARE(w.Pages()->currentIndex(), 0);
      // SpinEdit1 shows the opened frame's number plus one: frame 0 shows 1.
      QCOMPARE(program->Form().SpinEdit1.Value(), i + 1);
      // The size part of the name: after its last '-' and before its first '.', so a name ending
      // in -32x32.bmp gives 32x32.
      const QString size = name.section('-', -1).section('.', 0, 0);
      QString source = "src16-";
      // The reference picture is src16- unless the name has 1bit or grey, giving src2-; names
      // starting with gimp-8, gimp-rle8, im-8 or im-rle8 then take src24-, whatever the earlier
      // rules chose.
      if (name.contains("1bit") || name.contains("grey")) source = "src2-";
      if (name.contains(QRegularExpression("^(gimp|im)-(rle)?8"))) source = "src24-";
      const QImage want = QImage(files.filePath(source + size + ".png"));
      const QImage shown = w.Surface()->Composed();
      // Allowed difference per channel: 17 for names with 4444, 8 for those with 55 or 565, none
      // for the rest.
      const int tolerance = name.contains("4444")                         ? 17
                            : name.contains("55") || name.contains("565") ? 8
                                                                          : 0;
      // Only the reference's area is compared; the rest of the surface goes unchecked.
      for (int y = 0; y < want.height(); ++y) {
        for (int x = 0; x < want.width(); ++x) {
          const QRgb a = want.pixel(x, y);
          const QRgb b = shown.pixel(x, y);
          if (std::abs(qRed(a) - qRed(b)) > tolerance ||
              std::abs(qGreen(a) - qGreen(b)) > tolerance ||
              std::abs(qBlue(a) - qBlue(b)) > tolerance) {
            // QFAIL ends the slot at the first differing pixel, naming the file and the point.
            QFAIL(qPrintable(name + QString(" differs at %1,%2").arg(x).arg(y)));
          }
        }
      }
    }
    QVERIFY(shown_.empty());
  }

  void HoldingNextShowsTheNextFrame() {
    WriteFrame(dir_.filePath("001.bmp"), 0x000000, 500);
    auto program = Start();
    MainWindow& w = program->Window();
    QWidget* next = w.Find("Button7");
    // Frame 001.bmp exists, yet the surface starts black at its stroke.
    const QImage before = w.Surface()->Composed();
    QCOMPARE(before.pixel(505, 105), qRgb(0, 0, 0));
    // A press without a release: the next frame shows only while the button is held.
    QTest::mousePress(next, Qt::LeftButton);
    QVERIFY(program->Form().Image2.visible);
    // The next frame's stroke now shows on the surface.
    QCOMPARE(w.Surface()->Composed().pixel(505, 105), qRgb(255, 255, 0));
    QCOMPARE(w.Surface()->Composed().pixel(300, 300), qRgb(0, 0, 0));  // see-through
    // While it is shown, presses on the surface draw nothing.
    ClickOn(w.Surface(), {100, 100});
    QVERIFY(program->Form().Memo2.lines.empty());
    QTest::mouseRelease(next, Qt::LeftButton);
    // Releasing the button hides the frame and its stroke again.
    QVERIFY(!program->Form().Image2.visible);
    QCOMPARE(w.Surface()->Composed().pixel(505, 105), qRgb(0, 0, 0));
    // Any mouse button holds it.
    QTest::mousePress(next, Qt::RightButton);
    QVERIFY(program->Form().Image2.visible);
    QTest::mouseRelease(next, Qt::RightButton);
    QVERIFY(!program->Form().Image2.visible);
  }

  void SettingsSurviveARestart() {
    {
      // Inner block, so this program is destroyed and its settings saved before the second one
      // starts.
      auto program = Start();
      MainWindow& w = program->Window();
      auto* edge = static_cast<kestrin::gui::RadioGroupView*>(w.Find("RadioGroup1"));
      QTest::mouseClick(edge->Option(1), Qt::LeftButton);
      auto* language = static_cast<kestrin::gui::RadioGroupView*>(w.Find("RadioGroup4"));
      // RadioGroup4's second option is the language choice that the checks after the restart read.
      QTest::mouseClick(language->Option(1), Qt::LeftButton);
      auto* dim = static_cast<kestrin::gui::SpinView*>(w.Find("SpinEdit2"));
      // Two clicks on the up arrow; after the restart SpinEdit2 reads 3.
      QTest::mouseClick(dim->UpButton(), Qt::LeftButton);
      QTest::mouseClick(dim->UpButton(), Qt::LeftButton);
      // The title has not yet followed the language choice; it changes only in the restarted
      // program.
      QCOMPARE(w.windowTitle(), QString("Kestrin Drawing Tool"));
      // close() is true when the window accepts closing.
      QVERIFY(w.close());
    }
    auto program = Start();
    MainWindow& w = program->Window();
    QCOMPARE(program->Form().RadioGroup1.ItemIndex(), 1);
    QCOMPARE(program->Form().SpinEdit2.Value(), 3);
    auto* dim = static_cast<kestrin::gui::SpinView*>(w.Find("SpinEdit2"));
    QCOMPARE(dim->Field()->text(), QString("3"));
    QCOMPARE(w.windowTitle(), QString("Kestrin"));
    // The label, a tab and a menu entry all come back in the chosen language after the restart.
    QCOMPARE(static_cast<QLabel*>(w.Find("Label9"))->text(), QString("大きさ"));
    QCOMPARE(w.Tabs()->tabText(2), QString("中割り"));
    QVERIFY(MenuAction(w, "取消(&U)") != nullptr);
    QVERIFY(shown_.empty());
  }

  void AFailedCloseKeepsTheWindowOpen() {
    auto program = Start();
    MainWindow& w = program->Window();
    // Makes a write fail, so the close cannot save and is refused.
    program->Form().write_faults.fail_at_write = 1;
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    // Exactly one message reports the failed write.
    QCOMPARE(shown_.size(), std::size_t{1});
    // Default faults let the next close succeed.
    program->Form().write_faults = {};
    QVERIFY(w.close());
  }
};

int main(int argc, char** argv) {
  // The QApplication must exist before any widget is made.
  QApplication app(argc, argv);
  // The look is applied to the application before any slot builds a window.
  kestrin::gui::ApplyLook(app);
  WindowTest test;
  // qExec runs the slots in declaration order, with init before each, and takes the QtTest options
  // from argc and argv.
  return QTest::qExec(&test, argc, argv);
}

#include "window_test.moc"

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
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <fstream>

#include "frames/frame_folder.h"
#include "gui/light_table_view.h"
#include "gui/look.h"
#include "gui/program.h"
#include "gui/sheet_window.h"
#include "gui/widgets.h"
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
  // A 640 x 480 black frame whose white square sits at x on rows 100 to 109.
  kestrin::testing::WriteFramePicture(path, kestrin::testing::FramePicture(640, 480, 0, x));
}

// Where frame n's square lies in the events' folder.
int SquareX(int n) { return 10 + 55 * n; }

// The x of the white square of a frame file; -1 without one.
int SquareIn(const QString& path) {
  const QImage picture(path);
  for (int x = 0; x < picture.width(); ++x) {
    // Row 105 crosses every square, so the first white column found is the square's left edge;
    // callers read x + 5, its middle. A picture that cannot be read has width 0 and gives -1.
    if (picture.pixel(x, 105) == qRgb(255, 255, 255)) return x;
  }
  return -1;
}

// The nearest drawing's tint at the light table's opacity over `under`.
QRgb Tinted(std::uint32_t tint, int opacity, QRgb under = qRgb(0, 0, 0)) {
  // The opacity goes from percent to a share of 256. At 60 that is 153, and a tint channel of 255
  // over black gives (0 * 103 + 255 * 153) >> 8 = 152.
  const std::uint32_t a = 256 * opacity / 100;
  const auto c = [a](std::uint32_t u, std::uint32_t v) { return (u * (256 - a) + v * a) >> 8; };
  return qRgb(c(qRed(under), tint >> 16), c(qGreen(under), (tint >> 8) & 0xFF),
              c(qBlue(under), tint & 0xFF));
}

// One event of the window, after which the light table must show the
// neighbours of "File No." as the folder holds them.
struct Event {
  const char* name;
  // Compared with the light table's on state before the event runs.
  bool starts_on;  // the table's state before the event
  // Compared with the light table's on state after the event; the neighbours are checked against
  // it.
  bool ends_on;    // and after it
  // Works on the running program, and on the frame folder for events that change the files
  // directly.
  std::function<void(Program&, const QString& folder)> act;
};

kestrin::gui::SpinView* FileNumber(MainWindow& w) {
  // Assumes the widget named "SpinEdit1" is a SpinView; the cast is not checked.
  return static_cast<kestrin::gui::SpinView*>(w.Find("SpinEdit1"));
}

void TypeNumber(MainWindow& w, const char* digits) {
  kestrin::gui::SpinLineEdit* field = FileNumber(w)->Field();
  field->setFocus();
  // Selecting all first makes the typed digits replace the number instead of being added to it.
  field->selectAll();
  QTest::keyClicks(field, digits);
}

void ChooseTab(MainWindow& w, int page) { w.findChild<QTabBar*>("TabSet1")->setCurrentIndex(page); }

void PressCtrlL(MainWindow& w) {
  // The shortcut reaches the window only while it is active, hence the activation and the wait for
  // it.
  w.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&w));
  QTest::keyClick(&w, Qt::Key_L, Qt::ControlModifier);
}

const std::vector<Event>& Events() {
  using kestrin::TForm1;
  // Built once and used by index, both for the data rows and in the test. Each event starts from
  // File No. 5 in a folder of frames 000 to 010.
  static const std::vector<Event> events = {
      {"a typed number", true, true,
       [](Program& p, const QString&) { TypeNumber(p.Window(), "8"); }},
      {"the Up key in File No.", true, true,
       [](Program& p, const QString&) {
         QTest::keyClick(FileNumber(p.Window())->Field(), Qt::Key_Up);
       }},
      {"the down arrow", true, true,
       [](Program& p, const QString&) {
         QTest::mouseClick(FileNumber(p.Window())->DownButton(), Qt::LeftButton);
       }},
      {"Save stepping the number on", true, true,
       [](Program& p, const QString&) {
         // The choice not to overwrite makes Save step the number on, so the neighbours change
         // with it.
         p.Window().Act([&] { p.Form().RadioGroup5.SetItemIndex(kestrin::kOverwriteNo); });
         QTest::mouseClick(p.Window().Find("Button2"), Qt::LeftButton);
       }},
      {"Save+CLS", true, true,
       [](Program& p, const QString&) {
         MainWindow& w = p.Window();
         // Opens 003.bmp first, so the Save that follows starts from a frame other than 5.
         w.Act([&] { p.Form().Edit1.SetText("003.bmp"); });
         w.Invoke(&TForm1::Button4Click);
         w.Act([&] {
           p.Form().RadioGroup5.SetItemIndex(kestrin::kOverwriteNo);
           p.Form().RadioGroup3.SetItemIndex(kestrin::kSaveClsYes);
         });
         QTest::mouseClick(w.Find("Button2"), Qt::LeftButton);
       }},
      {"Open", true, true,
       [](Program& p, const QString&) {
         p.Window().Act([&] { p.Form().Edit1.SetText("009.bmp"); });
         p.Window().Invoke(&TForm1::Button4Click);
       }},
      {"Inbetweening's Execute", true, true,
       [](Program& p, const QString&) {
         MainWindow& w = p.Window();
         ChooseTab(w, kestrin::kPageInbetweening);
         w.Act([&] {
           // The two frame names for inbetweening are set before Button10 runs it; the tab is then
           // put back on the drawing page.
           p.Form().Panel5.caption = "004.bmp";
           p.Form().Panel6.caption = "006.bmp";
         });
         QTest::mouseClick(w.Find("Button10"), Qt::LeftButton);
         ChooseTab(w, kestrin::kPageDraw);
       }},
      {"a sheet operation", true, true,
       [](Program& p, const QString&) {
         MenuAction(p.Window(), "E&xposure Sheet…")->trigger();
         kestrin::gui::SheetWindow* sheet = p.Window().Sheet();
         // Selects entry 4 of the sheet before the hold-longer operation; Run must report success.
         sheet->Select(4);
         QVERIFY(sheet->Run(kestrin::SheetAction::kHoldLonger));
       }},
      {"another program's change", true, true,
       [](Program&, const QString& folder) { QVERIFY(QFile::remove(folder + "/004.bmp")); }},
      {"another program redrawing a neighbour in place", true, true,
       [](Program&, const QString& folder) {
         // Same name, new content: the square moves to SquareX(9), so the check sees whether the
         // neighbour's picture is read again.
         kestrin::testing::WriteFramePicture(
             folder + "/006.bmp", kestrin::testing::FramePicture(640, 480, 0, SquareX(9)));
       }},
      {"cls on another page colour", true, true,
       [](Program& p, const QString&) {
         // Picks the second page colour before Button1 clears the page.
         auto* page = static_cast<kestrin::gui::RadioGroupView*>(p.Window().Find("RadioGroup7"));
         QTest::mouseClick(page->Option(1), Qt::LeftButton);
         QTest::mouseClick(p.Window().Find("Button1"), Qt::LeftButton);
       }},
      {"the menu entry, off", true, false,
       [](Program& p, const QString&) { MenuAction(p.Window(), "&Light Table")->trigger(); }},
      {"the menu entry, on", false, true,
       [](Program& p, const QString&) { MenuAction(p.Window(), "&Light Table")->trigger(); }},
      {"Ctrl+L, off", true, false, [](Program& p, const QString&) { PressCtrlL(p.Window()); }},
      {"Ctrl+L, on", false, true, [](Program& p, const QString&) { PressCtrlL(p.Window()); }},
      {"the File tab and back", true, true,
       [](Program& p, const QString&) {
         ChooseTab(p.Window(), kestrin::kPageFile);
         ChooseTab(p.Window(), kestrin::kPageDraw);
       }},
      {"the Inbetweening tab and back", true, true,
       [](Program& p, const QString&) {
         ChooseTab(p.Window(), kestrin::kPageInbetweening);
         ChooseTab(p.Window(), kestrin::kPageDraw);
       }},
      {"Div Line after a typed number", true, true,
       [](Program& p, const QString&) {
         TypeNumber(p.Window(), "7");
         QTest::mouseClick(p.Window().Find("Button3"), Qt::LeftButton);
       }},
  };
  return events;
}

// What the window shows (painted as on the screen) against what the table
// must show: every frame's square tinted if it is the neighbour before or
// after "File No.", as it is otherwise; the drawing on top. Empty when all
// is right, else what is wrong.
QString WrongNeighbours(MainWindow& w, kestrin::TForm1& form, const QString& folder, bool on) {
  // Shown is the widget as painted. Surface wraps the drawing's raster without copying it, so it
  // is valid only while that raster is unchanged.
  const QImage shown = w.Surface()->grab().toImage();
  const kestrin::Raster& picture = form.Image1.canvas.Picture();
  const QImage surface(picture.Data(), picture.Width(), picture.Height(), picture.Stride(),
                       QImage::Format_BGR888);
  const long long number = form.SpinEdit1.Value();
  const auto frames = kestrin::ListFrames(folder.toStdString());
  std::map<int, QRgb> expected;  // by square
  // The bottom left corner is far from every square, so its colour is taken as the drawing's bare
  // page colour.
  const QRgb key = surface.pixel(0, surface.height() - 1);
  for (const auto& frame : frames) {
    const int x = SquareIn(folder + "/" + QString::fromStdString(frame.name));
    // With no tint, each square's middle should show whatever the drawing itself holds there; the
    // first frame found with a square at a given x sets that entry.
    if (x >= 0 && !expected.contains(x)) expected[x] = surface.pixel(x + 5, 105);
  }
  const int opacity = w.LightTable()->Settings().opacity;
  const kestrin::FrameEntry* before = nullptr;
  const kestrin::FrameEntry* after = nullptr;
  for (const auto& frame : frames) {
    if (frame.number < number) before = &frame;
    // Before ends as the last frame below File No. in list order, and after as the first one above
    // it.
    if (frame.number > number && after == nullptr) after = &frame;
  }
  const std::pair<const kestrin::FrameEntry*, std::uint32_t> sides[] = {
      {before, kestrin::animation::kBeforeTint}, {after, kestrin::animation::kAfterTint}};
  for (const auto& [neighbour, tint] : sides) {
    // With the table off, or no frame on one side, the drawing alone is expected at that side's
    // square.
    if (!on || neighbour == nullptr) continue;
    const int x = SquareIn(folder + "/" + QString::fromStdString(neighbour->name));
    // A tint shows only where the drawing is bare page colour, since the drawing lies on top of
    // the table.
    if (x >= 0 && surface.pixel(x + 5, 105) == key) expected[x] = Tinted(tint, opacity, key);
  }
  QString wrong;
  for (const auto& [x, colour] : expected) {
    if (shown.pixel(x + 5, 105) != colour) {
      wrong += QString("at x %1: %2, not %3; ")
                   .arg(x)
                   .arg(shown.pixel(x + 5, 105), 6, 16)
                   .arg(colour, 6, 16);
    }
  }
  // The number is put in front only when something is wrong, so an empty result still means all is
  // right.
  if (!wrong.isEmpty()) wrong = QString("File No. %1: ").arg(number) + wrong;
  return wrong;
}

}  // namespace

// Each slot starts a Program on dir_; every message the program shows goes into shown_, and each
// test expects it empty.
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
    // Clears the stored settings, so light table settings from an earlier test do not carry over.
    QSettings("Kestrin", "Kestrin").clear();
  }

  void ShowsTintedNeighboursUnderTheDrawingAndNeverSavesThem() {
    // Frames 000 and 002 around File No. 1: the square at 100 is the neighbour before, the one at
    // 300 the neighbour after.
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
    // The same blend as Tinted with black under it, so the (256 - a) part drops out.
    const auto tinted = [opacity](std::uint32_t tint) {
      const std::uint32_t a = 256 * opacity / 100;
      const auto c = [a](std::uint32_t v) { return (v * a) >> 8; };
      return qRgb(c(tint >> 16), c((tint >> 8) & 0xFF), c(tint & 0xFF));
    };
    QCOMPARE(shown.pixel(105, 105), tinted(kestrin::animation::kBeforeTint));
    QCOMPARE(shown.pixel(305, 105), tinted(kestrin::animation::kAfterTint));
    // This pixel lies far from both squares and must stay the frame's black.
    QCOMPARE(shown.pixel(200, 300), qRgb(0, 0, 0));
    // A stroke drawn over it stays on top.
    QTest::mouseMove(w.Surface(), {80, 104});
    QTest::mouseClick(w.Surface(), Qt::LeftButton, Qt::NoModifier, {80, 104});
    QTest::mouseMove(w.Surface(), {140, 106});
    QTest::mouseClick(w.Surface(), Qt::LeftButton, Qt::NoModifier, {140, 106});
    // Each click adds one line to Memo2, so the two clicks gave one stroke between the two points.
    QCOMPARE(form.Memo2.lines.size(), std::size_t{2});
    shown = w.Surface()->Composed();
    const QImage surface(form.Image1.canvas.Picture().Data(), 640, 480,
                         form.Image1.canvas.Picture().Stride(), QImage::Format_BGR888);
    int on_top = 0;
    for (int y = 95; y < 115; ++y) {
      for (int x = 80; x < 140; ++x) {
        if (surface.pixel(x, y) != qRgb(0, 0, 0)) {
          // Every non-black pixel of the drawing in the box must show unchanged, with no tint
          // mixed in.
          QCOMPARE(shown.pixel(x, y), surface.pixel(x, y));
          ++on_top;
        }
      }
    }
    QVERIFY(on_top > 0);
    // Hidden while "Next" is held.
    QTest::mousePress(w.Find("Button7"), Qt::LeftButton);
    // While Next is held the surface shows 002 itself, with its white square and no tints.
    QCOMPARE(w.Surface()->Composed().pixel(305, 105), qRgb(255, 255, 255));  // 002 itself
    QCOMPARE(w.Surface()->Composed().pixel(105, 105), qRgb(0, 0, 0));
    QTest::mouseRelease(w.Find("Button7"), Qt::LeftButton);
    QCOMPARE(w.Surface()->Composed().pixel(305, 105), tinted(kestrin::animation::kAfterTint));
    // Saved: the surface only.
    w.Invoke(&kestrin::TForm1::Button2Click);
    QVERIFY(shown_.empty());
    const QImage saved(dir_.filePath("001.bmp"));
    // The tint at 305 is not in the saved file, only the surface's black.
    QCOMPARE(saved.pixel(305, 105), qRgb(0, 0, 0));
    QCOMPARE(saved.pixel(200, 300), qRgb(0, 0, 0));
    // Ctrl+L switches it off.
    toggle->trigger();
    QCOMPARE(w.Surface()->Composed().pixel(305, 105), qRgb(0, 0, 0));
  }

  void ShowsTheRightNeighboursAtOnceAfterEveryEvent_data() {
    QTest::addColumn<int>("event");
    for (std::size_t i = 0; i < Events().size(); ++i) {
      // One data row for each event, named after it.
      QTest::newRow(Events()[i].name) << static_cast<int>(i);
    }
  }

  void ShowsTheRightNeighboursAtOnceAfterEveryEvent() {
    QFETCH(int, event);
    const Event& e = Events()[static_cast<std::size_t>(event)];
    for (int n = 0; n <= 10; ++n) {
      // Squares at 10 + 55n, from 10 up to 560, so each frame's square has its own column.
      WriteFrame(dir_.filePath(QString::asprintf("%03d.bmp", n)), SquareX(n));
    }
    // Points XDG_DATA_HOME into the temporary folder, so data the program writes under it stays
    // inside the test.
    qputenv("XDG_DATA_HOME", dir_.filePath(".data").toLocal8Bit());
    auto program = Start();
    MainWindow& w = program->Window();
    kestrin::TForm1& form = program->Form();
    w.show();
    w.LightTable()->SetSettings({e.starts_on, 1, 1, 60});
    // File No. 5, so the first neighbours are 004 and 006.
    w.Act([&] { form.SpinEdit1.SetValue(5); });
    // Shown once as it stands, so a layer left over would show.
    QVERIFY2(WrongNeighbours(w, form, dir_.path(), e.starts_on).isEmpty(),
             qPrintable(WrongNeighbours(w, form, dir_.path(), e.starts_on)));
    e.act(*program, dir_.path());
    const bool on = e.ends_on;
    QCOMPARE(w.LightTable()->Settings().on, on);
    if (QString(e.name).startsWith("another program")) {
      // Changes made by another program reach the window later; QTRY keeps checking until the view
      // matches or its time runs out.
      QTRY_VERIFY2(WrongNeighbours(w, form, dir_.path(), on).isEmpty(),
                   qPrintable(WrongNeighbours(w, form, dir_.path(), on)));
    } else {
      QVERIFY2(WrongNeighbours(w, form, dir_.path(), on).isEmpty(),
               qPrintable(WrongNeighbours(w, form, dir_.path(), on)));
    }
    QVERIFY(shown_.empty());
  }

  void SettingsFollowTheLanguageAndAreKept() {
    {
      // The first program is destroyed at the end of this block, and the settings it kept are read
      // back by the second.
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
    // A before count of 9 comes back clamped to 5.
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
  // A QApplication is needed for the widgets, with the program's look applied before the tests
  // run.
  QApplication app(argc, argv);
  kestrin::gui::ApplyLook(app);
  LightTableTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "light_table_test.moc"

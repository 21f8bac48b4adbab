// SPDX-License-Identifier: GPL-3.0-or-later
// The import window from the real window's Animation menu, offscreen: the
// frames it writes show in the file lists and open on the surface through
// " Open"; its texts follow the window's language; a failure is one line
// and writes nothing.
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

#include "gui/import_dialog.h"
#include "gui/look.h"
#include "gui/main_window.h"
#include "gui/program.h"
#include "support/gui_frames.h"
#include "support/menus.h"

using kestrin::gui::ImportDialog;
using kestrin::gui::MainWindow;
using kestrin::gui::Program;
using kestrin::testing::MenuAction;

class ImportDialogTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QTemporaryDir sources_;
  std::vector<std::string> shown_;

  QString P(const QString& name) const { return dir_.path() + "/" + name; }
  std::unique_ptr<Program> Start() {
    return std::make_unique<Program>(dir_.path().toStdString(), "kestrin",
                                     [this](const std::string& m) { shown_.push_back(m); });
  }
  // A still written by Qt's own PNG writer.
  QString Picture(const QString& name, int width, int height, QColor colour) const {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    const QString path = sources_.path() + "/" + name;
    image.save(path);
    return path;
  }

 private slots:
  // The user's own remembered choices (the light table's) stay out of it.
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

  void init() {
    QVERIFY(kestrin::testing::EmptyFolder(dir_));
    shown_.clear();
  }

  // Frame 000.bmp already lies in the folder, so the default "after last" placement numbers the
  // imported frames from 001 on.
  void ImportedFramesOpenOnTheSurface() {
    kestrin::testing::WriteFramePicture(P("000.bmp"), kestrin::testing::FramePicture(640, 480, 0));
    auto program = Start();
    MainWindow& w = program->Window();
    QAction* import = MenuAction(w, "&Import…");
    QVERIFY(import);
    import->trigger();
    ImportDialog* dialog = w.Import();
    QVERIFY(dialog && dialog->isVisible());
    // The placement after the last frame is the choice the window opens with; the expected frame
    // names below rely on it.
    QVERIFY(dialog->AfterLast()->isChecked());
    // The two pictures differ in shape and colour, so the fitting of each on the surface can be
    // told apart.
    dialog->AddSources({Picture("wide.png", 200, 50, QColor(250, 20, 10)),
                        Picture("tall.png", 30, 90, QColor(10, 240, 30))});
    dialog->Start();
    dialog->WaitForEnd();
    // Lets queued notices from the finished import reach the window before its lists and status
    // are read.
    QCoreApplication::processEvents();
    // The two sources become 001.bmp and 002.bmp, in the order they were added.
    QVERIFY2(dialog->Status()->text().startsWith("Imported 2 frame(s): 001.bmp – 002.bmp"),
             qPrintable(dialog->Status()->text()));
    kestrin::TForm1& form = program->Form();
    const auto& items = form.FileListBox1.Items();
    QVERIFY(std::find(items.begin(), items.end(), "002.bmp") != items.end());
    form.Edit1.SetText("001.bmp");
    // Typing a name in Edit1 and running Button4Click is the " Open" path, so the imported file
    // goes through the program's own reading.
    QVERIFY(form.Run([&form] { form.Button4Click(); }));
    const kestrin::Raster& picture = form.Image1.canvas.Picture();
    // 200 x 50 fills the width, 160 rows high in the middle.
    QCOMPARE(picture.Pixel(320, 240), kestrin::RgbWord(250, 20, 10));
    // Scaling 200 x 50 to 640 wide gives a factor of 3.2, so 50 rows become 160, centred as rows
    // 160 to 319; x 0 on row 200 lies inside that band.
    QCOMPARE(picture.Pixel(0, 200), kestrin::RgbWord(250, 20, 10));
    // Row 100 lies above the band that starts at row 160, so it keeps black.
    QCOMPARE(picture.Pixel(320, 100), kestrin::RgbWord(0, 0, 0));
    // Nothing went through the program's message callback during the import or the opening.
    QVERIFY(shown_.empty());
  }

  void TextsFollowTheWindowsLanguageAndAFailureWritesNothing() {
    auto program = Start();
    MainWindow& w = program->Window();
    program->Form().Action2Execute();  // the Japanese captions
    w.Refresh();
    // After the switch and the refresh, the menu entry is found only by its Japanese caption.
    QAction* import = MenuAction(w, "読み込み(&I)…");
    QVERIFY(import);
    import->trigger();
    ImportDialog* dialog = w.Import();
    QCOMPARE(dialog->windowTitle(), QString("フレームの読み込み"));
    std::vector<QString> errors;
    // Replaces the dialog's error display, so each failure is collected here instead of being
    // shown.
    dialog->show_error = [&errors](const QString& message) { errors.push_back(message); };
    const QString missing = sources_.path() + "/missing.mp4";
    // One good picture beside one missing file: the failure must keep even the good one from being
    // written.
    dialog->AddSources({Picture("a.png", 4, 4, Qt::white), missing});
    dialog->Start();
    dialog->WaitForEnd();
    QCOMPARE(errors.size(), std::size_t{1});
    QCOMPARE(errors[0], missing + ": there is no such file");
    // The status line is in the window's language, while the error text above stays in English.
    QCOMPARE(dialog->Status()->text(), QString("何も読み込みませんでした。"));
    // Not one .bmp was written to the frame folder.
    QCOMPARE(QDir(dir_.path()).entryList({"*.bmp"}, QDir::Files).size(), 0);
    // A source's name with terminal controls is shown escaped.
    errors.clear();
    // Empties the source list, so only the next source is imported.
    dialog->Sources()->clear();
    dialog->AddSources({sources_.path() + QString::fromUtf8("/絵\x1b[2J\x07.mp4")});
    dialog->Start();
    dialog->WaitForEnd();
    QCOMPARE(errors.size(), std::size_t{1});
    // The escape and bell bytes are written out as backslash-x hex, while the Japanese character
    // and the printable text stay as they are.
    QCOMPARE(errors[0],
             sources_.path() + QString::fromUtf8("/絵\\x1B[2J\\x07.mp4: there is no such file"));
  }
};

int main(int argc, char** argv) {
  // A QApplication is needed because these tests build widgets; ApplyLook gives them the program's
  // look before any test runs.
  QApplication app(argc, argv);
  kestrin::gui::ApplyLook(app);
  ImportDialogTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "import_dialog_test.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The export window on its own, offscreen: its formats come from the
// format table, "Written: …" goes as soon as a choice changes, and a
// failure is the same one line the command line prints.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>
#include <functional>

#include "animation/animation_settings.h"
#include "export/formats.h"
#include "gui/export_dialog.h"
#include "gui/look.h"
#include "platform/bmp.h"
#include "support/gui_frames.h"
#include "support/sound_file.h"

using kestrin::Raster;
using kestrin::gui::ExportDialog;
namespace animation = kestrin::animation;

namespace {

void WriteFrame(const QString& path, kestrin::ColorWord fill) {
  kestrin::testing::WriteFramePicture(path, kestrin::testing::FramePicture(16, 12, fill));
}

}  // namespace

class ExportDialogTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::vector<QString> errors_;

  QString P(const QString& name) const { return dir_.path() + "/" + name; }
  std::unique_ptr<ExportDialog> Open() {
    auto dialog = std::make_unique<ExportDialog>(dir_.path(), nullptr);
    dialog->confirm_replace = [](const QString&) { return true; };
    dialog->show_error = [this](const QString& message) { errors_.push_back(message); };
    dialog->Prepare();
    return dialog;
  }
  static void Export(ExportDialog& dialog) {
    dialog.Start();
    dialog.WaitForEnd();
  }

 private slots:
  void init() {
    QVERIFY(kestrin::testing::EmptyFolder(dir_));
    errors_.clear();
    WriteFrame(P("000.bmp"), 0x0000FF);
    WriteFrame(P("001.bmp"), 0x00FF00);
  }

  void ListsEveryFormatOfTheTableInItsOrder() {
    auto dialog = Open();
    const auto formats = animation::ExportFormats();
    QCOMPARE(dialog->Format()->count(), static_cast<int>(formats.size()));
    QString chosen;
    const QStringList filters = dialog->Filters(&chosen).split(";;");
    QCOMPARE(filters.size(), static_cast<int>(formats.size()));
    for (int i = 0; i < dialog->Format()->count(); ++i) {
      const animation::ExportFormatInfo& info = formats[static_cast<std::size_t>(i)];
      QVERIFY(dialog->Format()->itemText(i).startsWith(info.label));
      QCOMPARE(filters[i], QString::fromStdString(animation::FileFilter(info)));
      // Choosing the format gives the file its extension, the loop box
      // its state and the file chooser its filter.
      dialog->Format()->setCurrentIndex(i);
      QVERIFY(dialog->Output()->text().endsWith(QString(".") + info.extension));
      QCOMPARE(dialog->Loop()->isEnabled(), info.loops);
      QCOMPARE(dialog->Transparent()->isEnabled(), info.see_through);
      // A sequence's name gets its number field, and loses it again.
      QCOMPARE(dialog->Output()->text().contains("%03d"), info.sequence);
      dialog->Filters(&chosen);
      QCOMPARE(chosen, filters[i]);
    }
  }

  void TheWrittenLineGoesWhenAChoiceChanges() {
    auto dialog = Open();
    const std::pair<const char*, std::function<void(ExportDialog&)>> changes[] = {
        {"format", [](ExportDialog& d) { d.Format()->setCurrentIndex(1); }},
        {"file", [this](ExportDialog& d) { d.Output()->setText(P("other.gif")); }},
        {"file typed", [](ExportDialog& d) { QTest::keyClick(d.Output(), Qt::Key_Backspace); }},
        {"rate", [](ExportDialog& d) { d.Fps()->setValue(d.Fps()->value() + 1); }},
        {"from", [](ExportDialog& d) { d.From()->setValue(1); }},
        {"to", [](ExportDialog& d) { d.To()->setValue(0); }},
        {"loop", [](ExportDialog& d) { d.Loop()->setChecked(!d.Loop()->isChecked()); }},
        {"transparent",
         [](ExportDialog& d) { d.Transparent()->setChecked(!d.Transparent()->isChecked()); }},
        {"scale", [](ExportDialog& d) { d.Scale()->setValue(d.Scale()->value() + 1); }},
    };
    for (const auto& [name, change] : changes) {
      dialog->Format()->setCurrentIndex(0);
      dialog->Output()->setText(P("walk.gif"));
      dialog->From()->setValue(0);
      dialog->To()->setValue(1);
      Export(*dialog);
      QVERIFY2(errors_.empty(), errors_.empty() ? "" : qPrintable(errors_.front()));
      QVERIFY2(dialog->Status()->text().startsWith("Written: "), name);
      change(*dialog);
      QVERIFY2(dialog->Status()->text().isEmpty(), name);
    }
  }

  // A video whose picture (2 frames at 12 fps) ends before its 1 s sound
  // is written and says so in a line under "Written"; the scene length the
  // sheet keeps holds the last drawing to the sound's end and the line goes.
  void AVideoShorterThanItsSoundSaysSo() {
    const auto wav = kestrin::testing::WavBytes(48000, 1, std::vector<std::int16_t>(48000, 1000));
    {
      std::ofstream out(P("voice.wav").toStdString(), std::ios::binary);
      out.write(reinterpret_cast<const char*>(wav.data()),
                static_cast<std::streamsize>(wav.size()));
      std::ofstream(P("Kestrin-animation.ini").toStdString()) << "rate=12\nsound=voice.wav\n";
    }
    auto dialog = Open();
    dialog->Output()->setText(P("a.mp4"));
    Export(*dialog);
    QVERIFY2(errors_.empty(), errors_.empty() ? "" : qPrintable(errors_.front()));
    const QString said = dialog->Status()->text();
    QVERIFY2(said.startsWith("Written: ") &&
                 said.contains("\nThe picture (0.17 s) is shorter than the sound (1.00 s)") &&
                 said.contains("A scene length of 12 frames"),
             qPrintable(said));
    animation::UpdateAnimationSettings(
        dir_.path().toStdString(), [](animation::AnimationSettings& s) { s.scene_length = 12; });
    dialog = Open();
    dialog->Output()->setText(P("b.mp4"));
    Export(*dialog);
    QVERIFY2(!dialog->Status()->text().contains("shorter"), qPrintable(dialog->Status()->text()));
  }

  void AFailureIsTheCommandLinesLine() {
    auto dialog = Open();
    dialog->Output()->setText(P("walk.gif"));
    // Under hold timing 001 holds through 005 and 006.
    dialog->Timing()->setCurrentIndex(
        dialog->Timing()->findData(static_cast<int>(kestrin::animation::Timing::kSkip)));
    dialog->From()->setValue(5);
    dialog->To()->setValue(6);
    Export(*dialog);
    QCOMPARE(errors_.size(), std::size_t{1});
    QCOMPARE(errors_[0], "no frames from 005 to 006 in " + dir_.path() + " (it has 000 to 001)");
    QVERIFY(!QFile::exists(P("walk.gif")));
    QDir().mkdir(P("dir.gif"));
    dialog->Output()->setText(P("dir.gif"));
    dialog->From()->setValue(0);
    Export(*dialog);
    QCOMPARE(errors_.size(), std::size_t{2});
    QCOMPARE(errors_[1], P("dir.gif") + " is a folder; name a file to write");
  }

  // A PNG sequence, transparent and scaled, one file a frame; the window
  // asks before replacing any of its files and keeps its choices.
  void WritesAPngSequenceAndAsksBeforeReplacingItsFiles() {
    auto dialog = Open();
    dialog->Format()->setCurrentIndex(
        dialog->Format()->findData(static_cast<int>(animation::ExportFormat::kPng)));
    QDir().mkdir(P("png"));
    dialog->Output()->setText(P("png/%03d.png"));
    dialog->Transparent()->setChecked(true);
    dialog->Scale()->setValue(2);
    Export(*dialog);
    QVERIFY2(errors_.empty(), errors_.empty() ? "" : qPrintable(errors_.front()));
    QCOMPARE(QDir(P("png")).entryList(QDir::Files), (QStringList{"000.png", "001.png"}));
    const QImage first(P("png/000.png"));
    QCOMPARE(first.size(), QSize(32, 24));
    QCOMPARE(qAlpha(first.pixel(5, 5)), 0);  // a frame of one colour is all background
    const animation::LoadedSettings loaded =
        animation::LoadAnimationSettings(dir_.path().toStdString());
    QVERIFY(loaded.settings.transparent);
    QCOMPARE(loaded.settings.scale, 2);

    QStringList asked;
    bool answer = false;
    dialog->confirm_replace = [&](const QString& path) {
      asked << path;
      return answer;
    };
    dialog->Scale()->setValue(1);
    Export(*dialog);
    QCOMPARE(asked, QStringList{P("png/%03d.png")});
    QCOMPARE(QImage(P("png/000.png")).size(), QSize(32, 24));  // left as it was
    QCOMPARE(dialog->Status()->text(), QString("Nothing was written."));
    answer = true;
    Export(*dialog);  // asks, then runs again replacing
    dialog->WaitForEnd();
    QCOMPARE(asked.size(), 2);
    QCOMPARE(QImage(P("png/000.png")).size(), QSize(16, 12));
    QVERIFY(errors_.empty());
    // MP4 cannot be transparent: the box is greyed out, its tick kept.
    dialog->Format()->setCurrentIndex(
        dialog->Format()->findData(static_cast<int>(animation::ExportFormat::kMp4)));
    QVERIFY(!dialog->Transparent()->isEnabled());
    QVERIFY(!dialog->Output()->text().contains('%'));
  }

  // The folder's Kestrin-animation.ini is where the window starts; what
  // the user changes there is kept in it, and a damaged file is said in
  // the status line.
  void StartsFromAndKeepsTheFoldersSettings() {
    WriteFrame(P("003.bmp"), 0xFF0000);
    { std::ofstream(P("Kestrin-animation.ini").toStdString()) << "rate=10\ntiming=hold\n"; }
    auto dialog = Open();
    QCOMPARE(dialog->Fps()->value(), 10);
    QCOMPARE(dialog->Timing()->currentData().toInt(), static_cast<int>(animation::Timing::kHold));
    QCOMPARE(dialog->From()->value(), 0);
    QCOMPARE(dialog->To()->value(), 3);
    dialog->Output()->setText(P("walk.gif"));
    Export(*dialog);
    QVERIFY2(errors_.empty(), errors_.empty() ? "" : qPrintable(errors_.front()));
    // Each image's delay, from its graphic control block (21 F9 04 ...):
    // 001 is held over the missing 002.
    std::ifstream in(P("walk.gif").toStdString(), std::ios::binary);
    const std::string gif((std::istreambuf_iterator<char>(in)), {});
    std::vector<int> delays;
    for (std::size_t at = gif.find("\x21\xF9\x04"); at != std::string::npos;
         at = gif.find("\x21\xF9\x04", at + 1)) {
      delays.push_back(static_cast<unsigned char>(gif[at + 4]) |
                       (static_cast<unsigned char>(gif[at + 5]) << 8));
    }
    QCOMPARE(delays, (std::vector<int>{10, 20, 10}));

    dialog->Fps()->setValue(15);
    dialog->To()->setValue(1);
    auto loaded = animation::LoadAnimationSettings(dir_.path().toStdString());
    QCOMPARE(loaded.settings.fps, 15);
    QCOMPARE(loaded.settings.timing, animation::Timing::kHold);
    QCOMPARE(loaded.settings.to, 1LL);
    QVERIFY(!QFile::exists(P("Kestrin.ini")));

    { std::ofstream(P("Kestrin-animation.ini").toStdString()) << "rate=10\nloop=perhaps\n"; }
    dialog->Prepare();
    QCOMPARE(dialog->Fps()->value(), 10);
    QVERIFY(dialog->Loop()->isChecked());
    QVERIFY(dialog->Status()->text().contains("Kestrin-animation.ini"));
    QVERIFY(errors_.empty());
  }

  // A settings value with terminal controls in it is shown escaped in the
  // status line, the Japanese beside it as it is.
  void ControlCharactersFromTheFolderAreShownEscaped() {
    WriteFrame(P("000.bmp"), 0xFF0000);
    {
      std::ofstream(P("Kestrin-animation.ini").toStdString())
          << "rate=10\nloop=\x1b]0;\xe7\xb5\xb5\x07\x1b[2J\n";
    }
    auto dialog = Open();
    const QString status = dialog->Status()->text();
    QVERIFY2(status.contains(QString::fromUtf8("'loop=\\x1B]0;\xe7\xb5\xb5\\x07\\x1B[2J'")),
             qPrintable(status));
    for (const QChar c : status) QVERIFY2(c == '\n' || c.unicode() >= 0x20, qPrintable(status));
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kestrin::gui::ApplyLook(app);
  ExportDialogTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "export_dialog_test.moc"

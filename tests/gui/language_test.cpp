// SPDX-License-Identifier: GPL-3.0-or-later
// The windows' language: the program's file messages in English or in its
// own Japanese, and the core's messages worded by the translation.
#include <QCoreApplication>
#include <QtTest>
#include <string>

#include "animation/sound.h"
#include "gui/language.h"
#include "platform/bmp.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace {

// One message as the core gives it, with the text expected for it in English and in Japanese.
struct Case {
  std::string message;
  std::string english;
  std::string japanese;
};

}  // namespace

class LanguageTest : public QObject {
  Q_OBJECT

 private slots:
  // Puts English back after each test, so the language chosen in one test does not carry over into
  // the next.
  void cleanup() { kestrin::gui::UseJapaneseTexts(false); }

  void GivesTheMessageInTheWindowsLanguage() {
    const std::string cannot_open = kestrin::FormatMessage(kestrin::kCannotOpen, "005.bmp");
    // In Japanese the known messages come back exactly as the core words them, while English
    // rewords them; an unknown message passes through unchanged in both languages.
    const Case cases[] = {
        {kestrin::kBmpInvalid, "not a valid BMP picture", kestrin::kBmpInvalid},
        {kestrin::kStreamReadError, "the file ends before its picture does",
         kestrin::kStreamReadError},
        {cannot_open, "cannot be opened", cannot_open},
        {kestrin::kOutOfMemory, "not enough memory to read it", kestrin::kOutOfMemory},
        {"something else", "something else", "something else"},
    };
    for (const Case& c : cases) {
      kestrin::gui::UseJapaneseTexts(false);
      QCOMPARE(kestrin::gui::InWindowLanguage(c.message).toStdString(), c.english);
      kestrin::gui::UseJapaneseTexts(true);
      QCOMPARE(kestrin::gui::InWindowLanguage(c.message).toStdString(), c.japanese);
    }
  }

  void ACoreMessageIsWordedWithItsValues() {
    const kestrin::animation::SoundError missing(kestrin::animation::SoundError::Kind::kMissing,
                                                 "a.wav", "");
    // In English the worded message matches the error's own what() text.
    QCOMPARE(kestrin::gui::Say(missing.Said()).toStdString(), std::string(missing.what()));
    QVERIFY(kestrin::gui::UseJapaneseTexts(true));
    // UseJapaneseTexts returns true only when the choice changes: the same value a second time
    // gives false.
    QVERIFY(!kestrin::gui::UseJapaneseTexts(true));
    QCOMPARE(kestrin::gui::Say(missing.Said()), QString("サウンド a.wav が見つかりません"));
    // PlaysSilent is the same worded message with a note that playing goes on without sound.
    QCOMPARE(kestrin::gui::PlaysSilent(missing.Said()),
             QString("サウンド a.wav が見つかりません。音なしで再生します"));
  }
};

QTEST_GUILESS_MAIN(LanguageTest)
#include "language_test.moc"

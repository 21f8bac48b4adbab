// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/language.h"

#include <QCoreApplication>
#include <QTranslator>
#include <vector>

#include "gui/shown_text.h"

namespace kestrin::gui {

bool UseJapaneseTexts(bool japanese) {
  static QTranslator* texts = nullptr;
  if (japanese == (texts != nullptr)) return false;
  if (japanese) {
    texts = new QTranslator(QCoreApplication::instance());
    // The translation lies in the program's resources (qt_add_translations).
    if (!texts->load(QStringLiteral(":/i18n/kestrin_ja.qm"))) {
      delete texts;
      texts = nullptr;
      return false;
    }
    QCoreApplication::installTranslator(texts);
  } else {
    QCoreApplication::removeTranslator(texts);
    delete texts;
    texts = nullptr;
  }
  return true;
}

QString Say(const animation::Message& message) {
  // The translation may use the values or leave them out (the Japanese of
  // a file message names the file; the English gloss does not).
  const QString text = QCoreApplication::translate(message.context, message.text);
  return ShownText(animation::Fill(text.toStdString(), message.values));
}

QString InWindowLanguage(const std::string& message) {
  const std::optional<animation::Message> gloss = animation::GlossOf(message);
  return gloss ? Say(*gloss) : ShownText(message);
}

QString PlaysSilent(const animation::Message& problem) {
  return QCoreApplication::translate("kestrin::gui::Sound", "%1; the animation plays silent")
      .arg(Say(problem));
}

QString ReadingSoundLine(const std::string& name) {
  return QCoreApplication::translate("kestrin::gui::Sound", "reading the sound %1…")
      .arg(ShownText(name));
}

}  // namespace kestrin::gui

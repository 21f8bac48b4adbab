// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/look.h"

#include <QApplication>
#include <QFontDatabase>

namespace kestrin::gui {

// Takes the first family in the list that the font database reports as installed. When none is,
// the application's current font is kept. Either way the size is forced to 13 pixels.
void ApplyLook(QApplication& app) {
  const QStringList families = QFontDatabase::families();
  QString chosen;
  for (const QString& wanted :
       {QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック"), QStringLiteral("IPAGothic"),
        QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic"),
        QStringLiteral("Droid Sans Fallback")}) {
    if (families.contains(wanted)) {
      chosen = wanted;
      break;
    }
  }
  QFont font = chosen.isEmpty() ? QApplication::font() : QFont(chosen);
  font.setPixelSize(13);
  QApplication::setFont(font);
  // Each group box gets a one-pixel frame. Its title is placed at the top left in the margin, so
  // the caption sits on the frame line instead of inside the box.
  app.setStyleSheet(
      "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
      "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
      " left: 6px; padding: 0 2px; }");
}

}  // namespace kestrin::gui

// SPDX-License-Identifier: GPL-3.0-or-later
// The Japanese of the texts the player, the export window and the Draw menu
// with its windows give to tr(), installed while the drawing window speaks
// Japanese, so that the windows it opens speak as it does. A text without
// an entry stays English.
#pragma once

#include <QTranslator>

namespace kestrin::gui {

class JapaneseTexts : public QTranslator {
 public:
  using QTranslator::QTranslator;
  QString translate(const char* context, const char* source, const char* disambiguation,
                    int n) const override;
  bool isEmpty() const override { return false; }
};

// Installs the Japanese texts in the application when `japanese`, takes
// them out otherwise. Returns whether that changed anything.
bool UseJapaneseTexts(bool japanese);

}  // namespace kestrin::gui

// SPDX-License-Identifier: GPL-3.0-or-later
// A message or a value from below as the window shows it: its control
// characters escaped by the one rule of the command line's too (Printable).
#pragma once

#include <QString>
#include <string>

#include "platform/text.h"

namespace kestrin::gui {

inline QString ShownText(const std::string& text) {
  return QString::fromStdString(Printable(text));
}

}  // namespace kestrin::gui

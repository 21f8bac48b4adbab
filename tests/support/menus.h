// SPDX-License-Identifier: GPL-3.0-or-later
// Finds a menu entry of the real window by its caption, as a user reads it.
#pragma once

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QString>

#include "gui/main_window.h"

namespace kestrin::testing {

inline QAction* MenuAction(gui::MainWindow& window, const QString& text) {
  for (QAction* menu : window.menuBar()->actions()) {
    for (QAction* action : menu->menu()->actions()) {
      if (action->text() == text) return action;
    }
  }
  return nullptr;
}

}  // namespace kestrin::testing

// SPDX-License-Identifier: GPL-3.0-or-later
// The program's start, shared by main() and the window tests: the form in
// its frame folder, errors shown in a modal critical box titled by the
// program's title, an exposure sheet operation cut short finished first
// (told once in an information box), start-up run while the window is
// built, then shown.
#pragma once

#include <QString>
#include <memory>
#include <string>

#include "app/form.h"
#include "gui/main_window.h"

namespace kestrin::gui {

class Program {
 public:
  // `reporter` replaces the error box (tests); empty shows the box.
  // `notice` replaces the information box that tells what a half-done
  // exposure sheet operation's recovery finished (tests).
  Program(std::string directory, QString title, ErrorReporter reporter = {},
          const ErrorReporter& notice = {});
  TForm1& Form() { return *form_; }
  MainWindow& Window() { return *window_; }

 private:
  QString title_;
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace kestrin::gui

// SPDX-License-Identifier: GPL-3.0-or-later
// Realistic drawing for the benchmarks: a log of random presses made
// through the form's own press handler (pen lines of 20 to 80 pixels with
// the default pen, eraser discs and dot sprays), and the fields of a log
// line.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "app/form.h"
#include "platform/text.h"

namespace kestrin::bench {

// Where the presses fall.
struct PressBox {
  int x = 0, y = 0, width = 640, height = 480;
};

// Presses `presses` lines into the form: 70 % pen lines walking from the
// box's centre, 15 % eraser discs and 15 % sprays spread over the box.
inline void MakeLog(TForm1& form, int presses, unsigned seed = 12345, PressBox box = {}) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> pick(0, 99);
  std::uniform_int_distribution<int> len(20, 80);
  std::uniform_real_distribution<double> turn(0, 2 * 3.14159265358979);
  int x = box.x + box.width / 2, y = box.y + box.height / 2;
  for (int i = 0; i < presses; ++i) {
    const int kind = pick(gen);
    if (kind < 70) {
      if (form.RadioGroup6.ItemIndex() != kToolPen) form.RadioGroup6.SetItemIndex(kToolPen);
      const double a = turn(gen);
      const int l = len(gen);
      x = std::clamp(static_cast<int>(x + l * std::cos(a)), box.x, box.x + box.width - 1);
      y = std::clamp(static_cast<int>(y + l * std::sin(a)), box.y, box.y + box.height - 1);
    } else {
      form.RadioGroup6.SetItemIndex(kind < 85 ? kToolErase : kToolDot);
      x = box.x + 20 + pick(gen) * (box.width - 40) / 100;
      y = box.y + 40 + pick(gen) * (box.height - 80) / 100;
    }
    form.Image1MouseMove(x, y);
    form.Image1MouseDown(MouseButton::kLeft);
  }
}

// The integer fields of a log line.
inline std::vector<int> Fields(const std::string& line) {
  std::vector<int> fields;
  std::string rest = line;
  while (!rest.empty()) {
    SplitResult split = SplitFirst(rest, ",");
    if (split.before.empty() && rest.find(',') == std::string::npos) {
      fields.push_back(StrToInt(rest));
      break;
    }
    fields.push_back(StrToInt(split.before));
    rest = split.after;
  }
  return fields;
}

}  // namespace kestrin::bench

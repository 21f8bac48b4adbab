// SPDX-License-Identifier: GPL-3.0-or-later
// The program's look: the interface face (a proportional Japanese gothic so
// Japanese captions show real characters) and group frames whose title sits
// on the frame line.
#pragma once

class QApplication;

namespace kestrin::gui {

void ApplyLook(QApplication& app);

}  // namespace kestrin::gui

// SPDX-License-Identifier: GPL-3.0-or-later
// The language of the windows beyond the drawing window: their texts are
// tr() texts, whose Japanese is in translations/kestrin_ja.ts (compiled
// into the program); it is installed while the drawing window speaks
// Japanese. The core's messages (identities and values) are worded here.
#pragma once

#include <QString>
#include <string>

#include "animation/messages.h"

namespace kestrin::gui {

// Installs the Japanese translation in the application when `japanese`,
// takes it out otherwise. Returns whether that changed anything.
bool UseJapaneseTexts(bool japanese);

// A core message in the windows' language, its values filled in (their
// control characters escaped, as every shown message's are).
QString Say(const animation::Message& message);

// A program message in the windows' language: a file or picture message
// is its English gloss in English and the program's own Japanese text in
// Japanese; any other message stays as it is.
QString InWindowLanguage(const std::string& message);

// Why a folder's sound is not taken, and that the animation plays silent.
QString PlaysSilent(const animation::Message& problem);

// The line a window shows while it reads the sound `name` through.
QString ReadingSoundLine(const std::string& name);

}  // namespace kestrin::gui

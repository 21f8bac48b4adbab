// SPDX-License-Identifier: GPL-3.0-or-later
// The messages of the player and the exporters in the two languages of the
// window. The program's own texts for a file or a picture that cannot be
// read are Japanese (the file, bitmap and error layers'); each has an
// English gloss here.
#pragma once

#include <string>

namespace kestrin::animation {

// A program message in plain English for the command line, with the
// program's own words kept beside it (file and bitmap messages are the
// platform's Japanese texts).
std::string InEnglish(const std::string& message);

// A message in the window's language: in English its gloss alone, in
// Japanese the program's own text. A message with no gloss stays as it is.
std::string InLanguage(const std::string& message, bool english);

}  // namespace kestrin::animation

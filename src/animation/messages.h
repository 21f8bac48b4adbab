// SPDX-License-Identifier: GPL-3.0-or-later
// Messages as the core gives them: an identity and values, which a window
// words in its own language (Qt's translation system, in gui/) and the
// command line in English. The program's own texts for a file or a
// picture that cannot be read are Japanese (the file, bitmap and error
// layers'); each has an English gloss here.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Marks a text for translation: Qt's lupdate lists it for translators (it
// reads this as QT_TRANSLATE_NOOP); here it is the text itself.
#define KESTRIN_TEXT(context, text) text

namespace kestrin::animation {

// "%1", "%2" ... of `text` replaced by the values, in one pass; a mark
// with no value stays as it is.
std::string Fill(const std::string& text, const std::vector<std::string>& values);

// A message: its English text, marked for translation in `context`, with
// "%1", "%2" ... standing for the values.
struct Message {
  const char* context = "";
  const char* text = "";
  std::vector<std::string> values;
  std::string InEnglish() const { return Fill(text, values); }
};

// The gloss of one of the program's own messages: its English text and
// the name it holds as the value ("cannot be opened", {"005.bmp"}); none
// for any other message.
std::optional<Message> GlossOf(const std::string& message);

// A program message in plain English for the command line, with the
// program's own words kept beside it (file and bitmap messages are the
// platform's Japanese texts).
std::string InEnglish(const std::string& message);

}  // namespace kestrin::animation

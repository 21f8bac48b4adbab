// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/messages.h"

#include <gtest/gtest.h>

#include "frames/frames.h"
#include "platform/bmp.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace kestrin::animation {
namespace {

// Known program messages get an English gloss with the original kept in parentheses; text it does
// not know comes back unchanged.
TEST(InEnglishTest, GlossesTheProgramsMessages) {
  EXPECT_EQ(InEnglish(kBmpInvalid), std::string("not a valid BMP picture (") + kBmpInvalid + ")");
  EXPECT_NE(InEnglish(FormatMessage(kCannotOpen, "005.bmp")).find("cannot be opened"),
            std::string::npos);
  EXPECT_EQ(InEnglish("something else"), "something else");
}

// One pass means a value's own %1 stays literal, a placeholder with no value stays as written, and
// so does a lone %.
TEST(FillTest, PutsTheValuesInTheirPlacesInOnePass) {
  EXPECT_EQ(Fill("cannot read the sound %1: %2", {"a.wav", "no %1 here"}),
            "cannot read the sound a.wav: no %1 here");
  EXPECT_EQ(Fill("%2 before %1", {"one", "two"}), "two before one");
  EXPECT_EQ(Fill("no values: %1, 100%", {}), "no values: %1, 100%");
}

}  // namespace
}  // namespace kestrin::animation

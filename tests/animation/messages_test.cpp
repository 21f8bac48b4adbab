// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/messages.h"

#include <gtest/gtest.h>

#include "frames/frames.h"
#include "platform/bmp.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace kestrin::animation {
namespace {

TEST(InEnglishTest, GlossesTheProgramsMessages) {
  EXPECT_EQ(InEnglish(kBmpInvalid), std::string("not a valid BMP picture (") + kBmpInvalid + ")");
  EXPECT_NE(InEnglish(FormatMessage(kCannotOpen, "005.bmp")).find("cannot be opened"),
            std::string::npos);
  EXPECT_EQ(InEnglish("something else"), "something else");
}

TEST(InLanguageTest, GivesTheMessageInTheWindowsLanguage) {
  struct Case {
    std::string message;
    std::string english;
    std::string japanese;
  };
  const std::string cannot_open = FormatMessage(kCannotOpen, "005.bmp");
  const Case cases[] = {
      {kBmpInvalid, "not a valid BMP picture", kBmpInvalid},
      {kStreamReadError, "the file ends before its picture does", kStreamReadError},
      {cannot_open, "cannot be opened", cannot_open},
      {kOutOfMemory, "not enough memory to read it", kOutOfMemory},
      {"something else", "something else", "something else"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InLanguage(c.message, true), c.english) << c.message;
    EXPECT_EQ(InLanguage(c.message, false), c.japanese) << c.message;
  }
}

}  // namespace
}  // namespace kestrin::animation

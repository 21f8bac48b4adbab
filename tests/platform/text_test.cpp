// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text.h"

#include <cstdint>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "platform/errors.h"

namespace kestrin {
namespace {

// The accepted forms are leading blanks, an optional sign, and hex after "$" or "0x". "$FFFFFFFF"
// shows that hex wraps into a signed 32-bit value.
TEST(StrToInt, AcceptsTheIntegerForms) {
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"0", 0},
      {"42", 42},
      {"-7", -7},
      {"+5", 5},
      {"  12", 12},
      {"\t3", 3},
      {"$1F", 31},
      {"0x10", 16},
      {"0XfF", 255},
      {"$FFFFFFFF", -1},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"007", 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
  }
}

// A trailing blank, a fraction, a value outside int, nine hex digits and a prefix with no digits
// are all refused. The message quotes the text as given.
TEST(StrToInt, RefusesOtherTextWithTheProgramsMessage) {
  for (const char* text : {"", " ", "12 ", "1.5", "abc", "2147483648", "-2147483649", "$",
                           "$123456789", "--1", "+", "1e3", "0x"}) {
    try {
      StrToInt(text);
      ADD_FAILURE() << "accepted '" << text << "'";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' は整数ではありません");
    }
  }
}

// The second argument caps the length of the quote: 40 nines followed by "…".
TEST(StrToInt, QuotesOnlyTheStartOfALongText) {
  try {
    StrToInt(std::string(100000, '9') + "x", 40);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "'" + std::string(40, '9') + "…' は整数ではありません");
  }
  // Abbreviate counts whole characters, not bytes. It adds "…" only when it cut something.
  EXPECT_EQ(Abbreviate("abc", 3), "abc");
  EXPECT_EQ(Abbreviate("abcd", 3), "abc…");
  EXPECT_EQ(Abbreviate("ファイル", 2), "ファ…");  // whole characters, never half of one
  EXPECT_EQ(Abbreviate("", 0), "");
}

// This form returns the fallback where StrToInt would throw.
TEST(StrToIntDef, GivesTheFallbackForNonIntegers) {
  EXPECT_EQ(StrToIntDef("x", 9), 9);
  EXPECT_EQ(StrToIntDef("-3", 9), -3);
}

TEST(SplitFirst, SplitsAtTheFirstSeparatorOnly) {
  const struct {
    const char* text;
    const char* before;
    const char* after;
  } cases[] = {
      {"1,2,3", "1", "2,3"}, {"abc", "", "abc"}, {"abc,", "abc", ""},
      {",x", "", "x"},       {"", "", ""},       {"012.old.bmp", "012", "old.bmp"},
  };
  for (const auto& c : cases) {
    // Each case splits on "." if its text contains one, and on "," otherwise. Text without the
    // separator gives an empty before part and the whole text as after.
    const std::string separator = std::string(c.text).find('.') != std::string::npos ? "." : ",";
    const SplitResult r = SplitFirst(c.text, separator);
    EXPECT_EQ(r.before, c.before) << c.text;
    EXPECT_EQ(r.after, c.after) << c.text;
  }
}

// Exact halves go to the even integer, and this holds for negative values too. ±1e300 lies beyond
// the range, and the result is clamped to ±2^62.
TEST(RoundHalfEven, TiesGoToTheEvenNeighbour) {
  const struct {
    double value;
    long long rounded;
  } cases[] = {{2.5, 2}, {3.5, 4},    {-2.5, -2}, {-3.5, -4},         {0.5, 0},
               {1.5, 2}, {2.4999, 2}, {-0.6, -1}, {1e300, 1LL << 62}, {-1e300, -(1LL << 62)}};
  for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.value), c.rounded) << c.value;
}

// What a message shows of a value read from a file: control characters
// and broken UTF-8 as escapes, everything else as it is.
TEST(Printable, EscapesControlsAndBrokenUtf8AndKeepsOtherText) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"rate=24", "rate=24"},
      {"ファイル 000.bmp を作成できません", "ファイル 000.bmp を作成できません"},
      {"café ✓ 😀", "café ✓ 😀"},
      {"a\x1b]0;owned\x07"
       "b",
       "a\\x1B]0;owned\\x07b"},
      {"\x1b[2J\x1b[31mred", "\\x1B[2J\\x1B[31mred"},
      {std::string("nul\0here", 8), "nul\\x00here"},
      {"line\nbreak\r\ttab\x7f", "line\\x0Abreak\\x0D\\x09tab\\x7F"},
      {"c1 \xc2\x9b"
       "2J \xc2\x85 \xc2\xa0",
       "c1 \\u009B2J \\u0085 \xc2\xa0"},
      {"lone \x9b and \xff", "lone \\x9B and \\xFF"},
      {"cut \xe3\x83", "cut \\xE3\\x83"},
      {"overlong \xc0\xaf \xe0\x80\xaf", "overlong \\xC0\\xAF \\xE0\\x80\\xAF"},
      {"surrogate \xed\xa0\x80", "surrogate \\xED\\xA0\\x80"},
      {"beyond \xf4\x90\x80\x80", "beyond \\xF4\\x90\\x80\\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(Printable(c.text), c.shown) << c.shown;
}

// ")" and " " sort below "." and so get no dot. An empty message stays empty.
TEST(ErrorMessages, DotIsAddedUnlessTheLastCharacterIsDotOrBelow) {
  EXPECT_EQ(BoxMessage("'x' は整数ではありません"), "'x' は整数ではありません.");
  EXPECT_EQ(BoxMessage("Done."), "Done.");
  EXPECT_EQ(BoxMessage("I/O エラー (17)"), "I/O エラー (17)");  // ")" sorts below "."
  EXPECT_EQ(BoxMessage("ends with blank "), "ends with blank ");
  EXPECT_EQ(BoxMessage("abc"), "abc.");
  EXPECT_EQ(BoxMessage(""), "");
}

// The title is the name after the last "/" or "\", up to its first dot. As the cases show, its
// first letter is kept and the rest is lowercased.
TEST(ErrorMessages, TitleIsTheProgramFileName) {
  EXPECT_EQ(ProgramTitle("/usr/bin/kestrin"), "kestrin");
  EXPECT_EQ(ProgramTitle("C:\\Tools\\KESTRIN.EXE"), "Kestrin");
  EXPECT_EQ(ProgramTitle("./My.Tool.bin"), "My");
  EXPECT_EQ(ProgramTitle("aBC"), "abc");
}

// Dispatch catches the Error and passes BoxMessage of its text to the reporter. It returns false
// on an error and true when nothing was thrown. "outer." already ends with a dot, so no second dot
// is added.
TEST(Dispatch, ReportsTheBoxTextAndGoesOn) {
  std::vector<std::string> shown;
  const ErrorReporter reporter = [&](const std::string& m) { shown.push_back(m); };
  int steps = 0;
  const bool outer = Dispatch(reporter, [&] {
    ++steps;
    // A nested handler's error is shown there; the outer handler goes on.
    EXPECT_FALSE(Dispatch(reporter, [] { throw Error("inner"); }));
    ++steps;
    throw Error("outer.");
  });
  EXPECT_FALSE(outer);
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(shown, (std::vector<std::string>{"inner.", "outer."}));
  EXPECT_TRUE(Dispatch(reporter, [] {}));
}

TEST(Dispatch, AFailedAllocationSpeaksInTheProgramsWords) {
  std::vector<std::string> shown;
  const ErrorReporter reporter = [&](const std::string& m) { shown.push_back(m); };
  EXPECT_FALSE(Dispatch(reporter, [] { throw std::bad_alloc(); }));
  EXPECT_FALSE(Dispatch(reporter, [] {
    std::vector<std::uint8_t> bytes;
    // reserve beyond max_size() throws std::length_error, not bad_alloc. Both must still be
    // reported as kOutOfMemory with a dot.
    bytes.reserve(bytes.max_size() + 1);  // a size no allocation can hold
  }));
  const std::string message = std::string(kOutOfMemory) + ".";
  EXPECT_EQ(shown, (std::vector<std::string>{message, message}));
}

}  // namespace
}  // namespace kestrin

// SPDX-License-Identifier: GPL-3.0-or-later
#include "animation/dialogue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/errors.h"
#include "support/temp_folder.h"

namespace kestrin::animation {
namespace {

// Reads and writes the dialogue file behind LoadDialogue's back, in binary so no line ending is
// translated, to plant damaged text and check the exact bytes written.
class DialogueTest : public testing::TempFolderTest {
 protected:
  void File(const std::string& text) const {
    std::ofstream(dir_ / kDialogueName, std::ios::binary) << text;
  }
  std::string FileText() const {
    std::ifstream in(dir_ / kDialogueName, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(DialogueTest, TypedLinesAreKeptAndReadBackWhateverTheyHold) {
  // With no file yet, loading gives an empty dialogue.
  EXPECT_EQ(LoadDialogue(Dir()).dialogue, Dialogue());
  SetDialogueLine(Dir(), 3, "Hel-");
  SetDialogueLine(Dir(), 7, "lo!");
  // A tab, a line break, a backslash and an escape character survive.
  SetDialogueLine(Dir(), 1000, "a\tb\nc\\d\x1b[31m");
  // The file keeps lines sorted by number, pads numbers to three digits (1000 keeps its four), and
  // writes tab, line break and backslash as backslash escapes while the escape character goes out
  // as it is.
  EXPECT_EQ(FileText(),
            "# Kestrin: the dialogue, a frame a line: its number, a tab, the text\n"
            "003\tHel-\n007\tlo!\n1000\ta\\tb\\nc\\\\d\x1b[31m\n");
  const LoadedDialogue loaded = LoadDialogue(Dir());
  EXPECT_EQ(loaded.problem, "");
  EXPECT_EQ(loaded.dialogue.lines, (std::map<long long, std::string>{
                                       {3, "Hel-"}, {7, "lo!"}, {1000, "a\tb\nc\\d\x1b[31m"}}));
  // An empty text takes the line away.
  SetDialogueLine(Dir(), 7, "");
  EXPECT_EQ(LoadDialogue(Dir()).dialogue.lines.count(7), 0U);
}

// Each damaged line sits second between two good ones, the first ending in \r\n: no tab, a
// non-number, a number too large, an unknown escape, no number, no text and a repeated 3.
TEST_F(DialogueTest, ADamagedLineIsKeptAsideAndSaidOnceTheRestRead) {
  const struct {
    const char* line;
  } damaged[] = {{"just words"},        {"x12\tno number"},     {"12345678901\ttoo far"},
                 {"5\tbad \\q escape"}, {"\tno number at all"}, {"5\t"},
                 {"3\tagain"}};
  for (const auto& d : damaged) {
    File(std::string("3\tone\r\n") + d.line + "\n9\tnine\n");
    const LoadedDialogue loaded = LoadDialogue(Dir());
    EXPECT_EQ(loaded.dialogue.lines, (std::map<long long, std::string>{{3, "one"}, {9, "nine"}}))
        << d.line;
    EXPECT_EQ(loaded.dialogue.kept, std::vector<std::string>{d.line});
    EXPECT_NE(loaded.problem.find("line 2"), std::string::npos) << loaded.problem;
    EXPECT_TRUE(loaded.writable);
    // A line typed later keeps the damaged one too.
    SetDialogueLine(Dir(), 4, "four");
    EXPECT_NE(FileText().find(std::string(d.line) + "\n"), std::string::npos) << FileText();
    // 3, 4 and 9: the damaged line is kept aside, not read as a line.
    EXPECT_EQ(LoadDialogue(Dir()).dialogue.lines.size(), 3U);
  }
}

TEST_F(DialogueTest, AFileTooLongIsNeverWrittenOver) {
  // 2 << 20 is 2,097,152 bytes, a length the test expects loading to refuse.
  const std::string huge(2 << 20, 'x');
  File(huge);
  const LoadedDialogue loaded = LoadDialogue(Dir());
  EXPECT_FALSE(loaded.writable);
  EXPECT_NE(loaded.problem.find("too long"), std::string::npos);
  EXPECT_THROW(SetDialogueLine(Dir(), 1, "a"), Error);
  EXPECT_EQ(FileText(), huge);
}

}  // namespace
}  // namespace kestrin::animation

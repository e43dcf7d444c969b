// The command stack: splitting a typed line, popping, and handing the rest
// back as one line.
#include "input/command_stack.h"
#include "input/input_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

class CommandStackTest : public ::testing::Test {
 protected:
  void SetUp() override { Input().Commands.Reset(); }
  static std::vector<std::string> PopAll() {
    std::vector<std::string> words;
    while (!StackEmpty()) words.push_back(PopCommandStack());
    return words;
  }
};

TEST_F(CommandStackTest, FirstWordIsOnTopWhateverTheSeparators) {
  // The third line has leading, doubled and trailing separators, none of which may produce an
  // empty word.
  for (const char* line : {"one;two;three", "one two three", "  one,,two :| three ; "}) {
    ParseCommandStack(line);
    EXPECT_EQ(+Input().Commands.CommandPtr, 3) << line;
    EXPECT_EQ(PopAll(), (std::vector<std::string>{"one", "two", "three"})) << line;
  }
}

TEST_F(CommandStackTest, KeepsThirtyWordsOfTwentyCharacters) {
  std::string line;
  for (int i = 1; i <= 35; ++i) line += "w" + std::to_string(i) + " ";
  // Makes 36 words with the long one in front. The first thirty are kept, the L word and w1 to
  // w29, so w29 is popped last; the 25 letters are cut to 20.
  line = std::string(25, 'L') + " " + line;
  ParseCommandStack(line);
  ASSERT_EQ(+Input().Commands.CommandPtr, CommandMax);
  const std::vector<std::string> words = PopAll();
  EXPECT_EQ(words.front(), std::string(20, 'L'));
  EXPECT_EQ(words.back(), "w29");
}

TEST_F(CommandStackTest, PopOfAnEmptyStackIsEmpty) {
  EXPECT_EQ(PopCommandStack(), "");
  EXPECT_EQ(PeekCommandStack(), "");
  ParseCommandStack(" ;; ");
  EXPECT_TRUE(StackEmpty());
}

TEST_F(CommandStackTest, ExtractJoinsInPopOrderAndEmptiesTheStack) {
  ParseCommandStack("a b c");
  EXPECT_EQ(PopCommandStack(), "a");
  // Each word is followed by a blank, the last one included.
  EXPECT_EQ(ExtractCommandStack(), "b c ");
  EXPECT_TRUE(StackEmpty());
  EXPECT_EQ(ExtractCommandStack(), "");
  // Thirty words of twenty characters do not fit one string.
  std::string line;
  for (int i = 0; i < 30; ++i) line += std::string(20, static_cast<char>('A' + i % 26)) + " ";
  ParseCommandStack(line);
  // The thirty words with their blanks come to 30 * 21 = 630 characters. The result stops at 255:
  // twelve whole words (252) and three letters of the thirteenth, with no regard for word ends.
  EXPECT_EQ(ExtractCommandStack(), line.substr(0, 255));
}

}  // namespace
}  // namespace qv

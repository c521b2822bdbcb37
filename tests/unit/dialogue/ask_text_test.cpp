/*
 * Checks how a typed answer is read: the first word of a line is kept and the rest of that line is
 * dropped, so the next question starts on a fresh line. A line without a word leaves the target
 * alone, which lets a preset value survive. Asking a question writes only its text and a line
 * feed.
 */
#include "dialogue/ask_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogue/rest_of_line.h"
#include "sys/output.h"

namespace dialogue {
namespace {

TEST(ReadWord, OneWordPerLine) {
  struct Case {
    std::string input;
    bool has_word;
    std::string word;
    std::string left;  // what the next question reads
  } cases[] = {
      {"demo\nnext", true, "demo", "next"},
      {"  demo  \nnext", true, "demo", "next"},
      {"demo\r\nnext", true, "demo", "next"},
      {"\t demo\t\v\f\r\nnext", true, "demo", "next"},
      {"\nnext", false, "", "next"},
      {" \t \nnext", false, "", "next"},
      {"", false, "", ""},
      {"   ", false, "", ""},
      {"demo", true, "demo", ""},
      {"demo  ", true, "demo", ""},
      {"first second third\nnext", true, "first", "next"},
      {"first second", true, "first", ""},
      // Unicode white space around a word: no-break space, ideographic space, line separator.
      {"\xc2\xa0"
       "demo\xe3\x80\x80\nnext",
       true, "demo", "next"},
      {"de\xe2\x80\xa8mo\nnext", true, "de", "next"},
      {"\xe2\x80\x8a"
       "demo\xc2\x85\nnext",
       true, "demo", "next"},
      // Bytes that are no white space belong to the word, whatever they are.
      {"d\xc3\xa9mo\nnext", true, "d\xc3\xa9mo", "next"},
      {"a\xff\xfe"
       "b\nnext",
       true,
       "a\xff\xfe"
       "b",
       "next"},
      {std::string("a\0b\nnext", 8), true, std::string("a\0b", 3), "next"},
      {"x\xe2\nnext", true, "x\xe2", "next"},
      {"\xe2\x80\nnext", true, "\xe2\x80", "next"},
  };
  // The cut-off sequences \xe2 and \xe2\x80 begin some white space characters but are incomplete,
  // so they stay in the word. The NUL case gives its length, 8, since a plain literal would end at
  // the NUL.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    Input in(c.input);
    // The preset text shows that the target is not touched when there is no word.
    std::string word = "unchanged";
    EXPECT_EQ(ReadWord(in, &word), c.has_word);
    EXPECT_EQ(word, c.has_word ? c.word : "unchanged");
    EXPECT_EQ(RestOfLine(in), c.left);
  }
}

TEST(ReadWord, VeryLongWord) {
  std::string word(5 * 1024 * 1024, 'w');
  Input in(word + "\nnext\n");
  std::string got;
  EXPECT_TRUE(ReadWord(in, &got));
  EXPECT_EQ(got, word);
  EXPECT_TRUE(ReadWord(in, &got));
  EXPECT_EQ(got, "next");
}

TEST(ReadWord, KeepsAtMostTheGivenBytesOfALongWord) {
  Input in(std::string(100, 'w') + " more words\nnext\n");
  std::string got;
  // Of the 100 letters 7 are kept; the other 93 and the words after them are still consumed, so
  // the second read gets "next".
  EXPECT_TRUE(ReadWord(in, &got, 7));
  EXPECT_EQ(got, "wwwwwww");
  EXPECT_TRUE(ReadWord(in, &got, 7));
  EXPECT_EQ(got, "next");
}

TEST(AskText, KeepsTheTargetWithoutAWordAndWritesOnlyTheQuestion) {
  std::string written;
  sys::Output out(&written);
  // Three questions meet two lines: an empty one, then ns, then the end of input, where ns stays.
  Input in(std::string("\nns\n"));
  Console console{in, out};
  std::string target = "before";
  AskText(console, "Please input install namespace", target);
  EXPECT_EQ(target, "before");
  AskText(console, "Q2 ", target);
  EXPECT_EQ(target, "ns");
  AskText(console, "Q3", target);
  EXPECT_EQ(target, "ns");
  EXPECT_EQ(written, "Please input install namespace\nQ2 \nQ3\n");
}

}  // namespace
}  // namespace dialogue

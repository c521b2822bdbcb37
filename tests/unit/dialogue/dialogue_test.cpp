/*
 * Feeds ReadWord, AskText and ChooseOne from strings, files and a pipe, and checks both the answer
 * and where reading stopped. A Console joins the Input with an Output that collects the prompts in
 * a string, so the transcript can be compared too. Where the Input comes from a string, RestOfLine
 * shows what a following question would see; for a descriptor, the file offset or the bytes left
 * in the pipe show it. The rule behind these tests is that a question uses up its one line, line
 * feed included, even when the answer is refused.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "dialogue/ask_text.h"
#include "dialogue/choose_one.h"
#include "sys/fd.h"

namespace dialogue {
namespace {

// What the next question would read: the rest of the current line, without its line feed.
std::string RestOfLine(Input& in) {
  std::string rest;
  // The line feed is looked at but not consumed, so the Input stays on this line. Ensure(1) must
  // come before At(0): at the end of input there is no byte to look at.
  while (in.Ensure(1) && in.At(0) != '\n') {
    rest += static_cast<char>(in.At(0));
    in.Consume(1);
  }
  return rest;
}

// A word is the first run of bytes that are not white space. What follows on its line is dropped:
// "first second third\nnext" gives "first" and leaves "next".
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
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    Input in(c.input);
    // A preset value tells a target left alone from one that was cleared: a line without a word
    // must not touch it.
    std::string word = "unchanged";
    EXPECT_EQ(ReadWord(in, &word), c.has_word);
    EXPECT_EQ(word, c.has_word ? c.word : "unchanged");
    EXPECT_EQ(RestOfLine(in), c.left);
  }
}

// Without a limit argument a word of 5 MiB comes back whole, and the line after it is still found.
TEST(ReadWord, VeryLongWord) {
  std::string word(5 * 1024 * 1024, 'w');
  Input in(word + "\nnext\n");
  std::string got;
  EXPECT_TRUE(ReadWord(in, &got));
  EXPECT_EQ(got, word);
  EXPECT_TRUE(ReadWord(in, &got));
  EXPECT_EQ(got, "next");
}

// The limit cuts what is stored, not what is consumed. Of the 100 bytes 7 are kept; the other 93
// and " more words" are skipped, so the second call starts at "next" and not inside the long word.
TEST(ReadWord, KeepsAtMostTheGivenBytesOfALongWord) {
  Input in(std::string(100, 'w') + " more words\nnext\n");
  std::string got;
  EXPECT_TRUE(ReadWord(in, &got, 7));
  EXPECT_EQ(got, "wwwwwww");
  EXPECT_TRUE(ReadWord(in, &got, 7));
  EXPECT_EQ(got, "next");
}

// A regular file holding the answers and the descriptor reading it, at its start.
sys::Fd AnswerFile(const std::string& content) {
  // mkstemp writes the final name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char path[] = "/tmp/dialogue-test-XXXXXX";
  // The name is removed as soon as the file is open. The file itself lives until the descriptor is
  // closed, so nothing stays in /tmp even when a test fails.
  sys::Fd fd(::mkstemp(path));
  ::unlink(path);
  // The write leaves the offset at the end, and without the seek after it a reader would meet the
  // end of the file at once. An ASSERT is not possible here, as it needs a function returning
  // void.
  EXPECT_FALSE(sys::WriteAll(fd.get(), content, "test file"));
  ::lseek(fd.get(), 0, SEEK_SET);
  return fd;
}

// Input and test share one descriptor, so its offset tells how far the questions have really moved
// it: a program that took it over would go on with the next line.
TEST(Input, AFileIsLeftRightAfterEachAnswer) {
  std::vector<MenuOption> options(3);
  // With a default the bare "\n" among the answers counts as a choice.
  options[0].IsDefault = true;
  auto menu = [&](Console& console) { return ChooseOne(console, "Q", options, [](auto&) {}); };
  // The target starts empty, so it is non-empty afterwards only if a word was read.
  auto text = [](Console& console) {
    std::string target;
    AskText(console, "Q", target);
    return !target.empty();
  };
  struct Answer {
    std::string line;
    bool is_menu;
    bool taken;
  } answers[] = {
      {"  demo  second word\r\n", false, true},
      {" \t \n", false, false},
      {" 02 \r\n", true, true},
      {"x\n", true, false},
      {"\n", true, true},
      {"last word\n", false, true},
  };
  std::string content;
  for (const Answer& a : answers) content += a.line;
  // The long tail gives a reader that fetches ahead something to fetch. If it did not step back
  // after an answer, the offset would lie in the x's or in a later answer.
  sys::Fd file = AnswerFile(content + std::string(100000, 'x'));
  Input in(file.get());
  std::string written;
  sys::Output out(&written);
  Console console{in, out};
  off_t consumed = 0;
  for (const Answer& a : answers) {
    SCOPED_TRACE(testing::PrintToString(a.line));
    EXPECT_EQ(a.is_menu ? menu(console) : text(console), a.taken);
    // The sum counts whole lines with their line ends: 21 bytes after the first answer, 25 after
    // the second, 31 after the third.
    consumed += static_cast<off_t>(a.line.size());
    EXPECT_EQ(::lseek(file.get(), 0, SEEK_CUR), consumed);
  }
}

TEST(Input, AnEndOfInputEndsOnlyTheQuestionThatMetIt) {
  sys::Fd file = AnswerFile("demo\n");
  Input in(file.get());
  std::string word;
  EXPECT_TRUE(ReadWord(in, &word));
  // The five bytes are used up, so this question meets the end of the file and gets no word.
  EXPECT_FALSE(ReadWord(in, &word));
  // More arrives, as a terminal gives more after Ctrl-D: the next question reads it.
  EXPECT_FALSE(sys::WriteAll(file.get(), "later\n", "test file"));
  ::lseek(file.get(), 5, SEEK_SET);
  // Offset 5 is just behind "demo\n", where "later" starts. This fails if the Input remembers the
  // end it met before.
  EXPECT_TRUE(ReadWord(in, &word));
  EXPECT_EQ(word, "later");
}

// A pipe cannot be wound back as a file can, so bytes taken beyond the line feed would be lost to
// the next reader of the descriptor.
TEST(Input, APipeIsReadNoFurtherThanTheAnswer) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  sys::Fd read_end(fds[0]), write_end(fds[1]);
  ASSERT_FALSE(sys::WriteAll(write_end.get(), "demo more\n1 2\nleft\n", "test file"));
  // With the write end closed, a read beyond the data returns 0 instead of waiting forever.
  write_end.reset();
  Input in(read_end.get());
  std::string word;
  EXPECT_TRUE(ReadWord(in, &word));
  std::vector<MenuOption> options(2);
  options[0].IsDefault = true;
  std::string written;
  sys::Output out(&written);
  Console console{in, out};
  // "1 2" is refused although option 1 is the default: only a blank line selects that. The refused
  // line is still used up, which leaves "left\n".
  EXPECT_FALSE(ChooseOne(console, "Q", options, [](auto&) {}));
  char rest[16];
  const ssize_t got = ::read(read_end.get(), rest, sizeof rest);
  // A failed read returns -1, which as a size would be huge; it is turned into an empty string,
  // and the comparison fails cleanly.
  EXPECT_EQ(std::string(rest, got > 0 ? static_cast<size_t>(got) : 0), "left\n");
}

// The three questions meet an empty line, a word and the end of input. Each prompt is written as
// given plus a line feed, so "Q2 " keeps its space, and the answers are not echoed.
TEST(AskText, KeepsTheTargetWithoutAWordAndWritesOnlyTheQuestion) {
  std::string written;
  sys::Output out(&written);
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

// Each answer line through the real reader, on a menu of three options whose default is the
// second.
TEST(ChooseOne, Answers) {
  // No option has this number, so it still stands when the callback was not called. It also
  // differs from 0 and -1, which appear among the refused lines.
  constexpr int64_t kNone = -99;
  // Spaces and carriage returns around the number are dropped, but a tab is not. A plus sign and
  // leading zeros are accepted, and a line with nothing else in it takes the default, 2.
  struct Case {
    // 9223372036854775807 still fits an int64_t and merely names no option; one more overflows and
    // must be refused too, not wrapped or clamped to a valid number.
    std::string line;
    int64_t chosen;
  } cases[] = {
      {"1", 1},
      {"2", 2},
      {"3", 3},
      {"", 2},
      {"   ", 2},
      {"\r", 2},
      {"  2  ", 2},
      {"02", 2},
      {"+2", 2},
      {"0002", 2},
      {"2\r", 2},
      {"\r2\r", 2},
      {"4", kNone},
      {"0", kNone},
      {"-1", kNone},
      {"-0", kNone},
      {"+", kNone},
      {"-", kNone},
      {"1 2", kNone},
      {"\t2", kNone},
      {"2\t", kNone},
      {"two", kNone},
      {"2a", kNone},
      {"1.0", kNone},
      {"0x2", kNone},
      {"++2", kNone},
      {"9223372036854775807", kNone},
      {"9223372036854775808", kNone},
      {"-9223372036854775808", kNone},
      {"-9223372036854775809", kNone},
      {"99999999999999999999999999", kNone},
      {"\xc2\xa0"
       "2",
       kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    std::string written;
    sys::Output out(&written);
    Input in(c.line + "\n");
    Console console{in, out};
    std::vector<MenuOption> options(3);
    options[1].IsDefault = true;
    int64_t chosen = kNone;
    ChooseOne(console, "Q", options, [&](const MenuOption& option) { chosen = option.Number; });
    EXPECT_EQ(chosen, c.chosen);
  }
}

// The menu looks the same in each case, as its text does not depend on the answer. The star marks
// the default, and the double space in the title passes through unchanged.
TEST(ChooseOne, MenuTranscriptAndChoice) {
  // Builds a new menu at each call, so no case sees options that an earlier one has changed.
  auto options = [] {
    std::vector<MenuOption> o(2);
    o[0].Text = "all in vek";
    o[0].Value = std::string("all");
    o[1].Text = "separate deployment";
    o[1].Value = std::string("Separate");
    o[1].IsDefault = true;
    return o;
  };
  struct Case {
    std::string input;
    bool chosen;
    std::string value;
  } cases[] = {
      {"1\n", true, "all"}, {"\n", true, "Separate"}, {" 2 \r\n", true, "Separate"},
      {"3\n", false, ""},   {"1 2\n", false, ""},     {"1", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    std::string written;
    sys::Output out(&written);
    // A case without its own line feed runs into the added text: "1" is read as "1after" and "" as
    // "after". Both are refused, and nothing is left on the line.
    Input in(c.input + "after\n");
    Console console{in, out};
    std::string value;
    int64_t number = 0;
    bool chosen = ChooseOne(console, "Please select  base service mode", options(),
                            [&](const MenuOption& option) {
                              // std::get throws if Value holds another type, so both options store
                              // a std::string.
                              value = std::get<std::string>(option.Value);
                              number = option.Number;
                            });
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(written,
              "Please select  base service mode\n1) all in vek\n2) *separate deployment\n");
    // The number follows from the value, "all" being option 1 and "Separate" option 2; it stays 0
    // when the callback did not run.
    EXPECT_EQ(number, c.chosen ? (c.value == "all" ? 1 : 2) : 0);
    // Each menu reads exactly one line, so the next question starts on the next one.
    bool input_ended_early = c.input.empty() || c.input.back() != '\n';
    EXPECT_EQ(RestOfLine(in), input_ended_early ? "" : "after");
  }
}

}  // namespace
}  // namespace dialogue

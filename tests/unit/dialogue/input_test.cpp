/*
 * Checks how far questions move the descriptor that an Input reads from. Text and menu questions
 * take turns on one Input, and after each the descriptor must stand right behind the answered
 * line. For a file the test asks for the offset; for a pipe, which has none, it reads what is
 * left.
 */
#include "dialogue/input.h"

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

// A regular file holding the answers and the descriptor reading it, at its start.
sys::Fd AnswerFile(const std::string& content) {
  // The array is overwritten with the name that mkstemp picks.
  char path[] = "/tmp/dialogue-test-XXXXXX";
  // Once unlinked, the file is reachable only through this descriptor and disappears when the
  // returned Fd closes it.
  sys::Fd fd(::mkstemp(path));
  ::unlink(path);
  EXPECT_FALSE(sys::WriteAll(fd.get(), content, "test file"));
  ::lseek(fd.get(), 0, SEEK_SET);
  return fd;
}

TEST(Input, AFileIsLeftRightAfterEachAnswer) {
  std::vector<MenuOption> options(3);
  options[0].IsDefault = true;
  // The callback does nothing: only the result, whether an option was chosen, matters here.
  auto menu = [&](Console& console) { return ChooseOne(console, "Q", options, [](auto&) {}); };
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
  // The x's have no line feed and stand behind the last answer, so reading ahead without going
  // back shows as a wrong offset.
  sys::Fd file = AnswerFile(content + std::string(100000, 'x'));
  Input in(file.get());
  std::string written;
  sys::Output out(&written);
  Console console{in, out};
  off_t consumed = 0;
  for (const Answer& a : answers) {
    SCOPED_TRACE(testing::PrintToString(a.line));
    EXPECT_EQ(a.is_menu ? menu(console) : text(console), a.taken);
    consumed += static_cast<off_t>(a.line.size());
    // Refused and blank lines count as well: "x\n" chooses nothing but still moves the offset by
    // 2.
    EXPECT_EQ(::lseek(file.get(), 0, SEEK_CUR), consumed);
  }
}

TEST(Input, AnEndOfInputEndsOnlyTheQuestionThatMetIt) {
  sys::Fd file = AnswerFile("demo\n");
  Input in(file.get());
  std::string word;
  EXPECT_TRUE(ReadWord(in, &word));
  // Meets the end of the file; the question after the second write must not be affected by it.
  EXPECT_FALSE(ReadWord(in, &word));
  // More arrives, as a terminal gives more after Ctrl-D: the next question reads it.
  EXPECT_FALSE(sys::WriteAll(file.get(), "later\n", "test file"));
  ::lseek(file.get(), 5, SEEK_SET);
  EXPECT_TRUE(ReadWord(in, &word));
  EXPECT_EQ(word, "later");
}

TEST(Input, APipeIsReadNoFurtherThanTheAnswer) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  sys::Fd read_end(fds[0]), write_end(fds[1]);
  // These 19 bytes fit into the pipe's buffer, so the write finishes although nobody is reading
  // yet.
  ASSERT_FALSE(sys::WriteAll(write_end.get(), "demo more\n1 2\nleft\n", "test file"));
  write_end.reset();
  Input in(read_end.get());
  std::string word;
  EXPECT_TRUE(ReadWord(in, &word));
  std::vector<MenuOption> options(2);
  options[0].IsDefault = true;
  std::string written;
  sys::Output out(&written);
  Console console{in, out};
  EXPECT_FALSE(ChooseOne(console, "Q", options, [](auto&) {}));
  char rest[16];
  const ssize_t got = ::read(read_end.get(), rest, sizeof rest);
  // The text question took "demo more\n" and the menu "1 2\n", so a direct read must find exactly
  // the third line.
  EXPECT_EQ(std::string(rest, got > 0 ? static_cast<size_t>(got) : 0), "left\n");
}

}  // namespace
}  // namespace dialogue

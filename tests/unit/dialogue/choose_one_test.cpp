/*
 * Checks a numbered menu: the options are printed, one line is read, and the callback gets the
 * chosen option. A blank answer picks the default, and an answer that is not a listed number picks
 * nothing and is not asked for again. Options are numbered from 1 by their place in the list, so
 * callers need not number them.
 */
#include "dialogue/choose_one.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dialogue/rest_of_line.h"
#include "sys/output.h"

namespace dialogue {
namespace {

// Each answer line through the real reader, on a menu of three options whose default is the
// second.
TEST(ChooseOne, Answers) {
  // Outside the range 1 to 3, so it stays only if the callback did not run.
  constexpr int64_t kNone = -99;
  // Blanks and carriage returns around the number are dropped, tabs are not. A plus sign and
  // leading zeros pass, as in +2 and 0002. Numbers at and past the 64-bit limits are turned down,
  // not wrapped to a listed one.
  struct Case {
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

TEST(ChooseOne, MenuTranscriptAndChoice) {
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
    // The added text shows where reading stopped. Without a line feed of its own, 1 becomes
    // 1after, which is no number, and the whole line is used up.
    Input in(c.input + "after\n");
    Console console{in, out};
    std::string value;
    int64_t number = 0;
    bool chosen = ChooseOne(console, "Please select  base service mode", options(),
                            [&](const MenuOption& option) {
                              value = std::get<std::string>(option.Value);
                              number = option.Number;
                            });
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(written,
              "Please select  base service mode\n1) all in vek\n2) *separate deployment\n");
    // The number follows the list order, 1 for all and 2 for Separate, and keeps its 0 when
    // nothing was chosen.
    EXPECT_EQ(number, c.chosen ? (c.value == "all" ? 1 : 2) : 0);
    // Each menu reads exactly one line, so the next question starts on the next one.
    bool input_ended_early = c.input.empty() || c.input.back() != '\n';
    EXPECT_EQ(RestOfLine(in), input_ended_early ? "" : "after");
  }
}

}  // namespace
}  // namespace dialogue

// Menu answers: the input is what the operator types, one answer per line, read by ChooseOne
// through the dialogue's one Input, both from a ready string and from a file descriptor.
//
// Each answer is checked against a second reading of the menu rule: CR and LF bytes are ignored,
// spaces around the answer are trimmed, an empty answer picks the default, and anything else must
// be one decimal number (an optional sign, then digits) between 1 and the number of options.

#include "dialogue/menu_answer.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialogue/choose_one.h"
#include "dialogue/console.h"
#include "dialogue/input.h"
#include "fuzz_support.h"
#include "sys/output.h"

namespace {

using dialogue::MenuOption;

std::optional<int64_t> ExpectedChoice(std::string_view line, int64_t count,
                                      int64_t default_number) {
  std::string answer;
  for (char c : line) {
    if (c != '\r' && c != '\n') answer.push_back(c);
  }
  const size_t first = answer.find_first_not_of(' ');
  if (first == std::string::npos) return default_number;
  std::string_view number =
      std::string_view(answer).substr(first, answer.find_last_not_of(' ') - first + 1);
  bool negative = false;
  if (number[0] == '+' || number[0] == '-') {
    negative = number[0] == '-';
    number.remove_prefix(1);
  }
  if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  // Compared as decimal text, so that no length of digits can overflow here.
  const size_t significant = number.find_first_not_of('0');
  if (significant == std::string_view::npos || negative || count < 1) return std::nullopt;
  number.remove_prefix(significant);
  const std::string most = std::to_string(count);
  if (number.size() > most.size() || (number.size() == most.size() && number > most)) {
    return std::nullopt;
  }
  int64_t value = 0;
  for (char digit : number) value = value * 10 + (digit - '0');
  return value;
}

std::string Shown(const std::optional<int64_t>& choice) {
  return choice ? std::to_string(*choice) : "nothing";
}

struct Menu {
  std::string question;
  std::vector<MenuOption> options;
  std::string text;  // what ChooseOne shows, filled in by Menus()
};

MenuOption Option(std::string text, bool is_default) {
  MenuOption option;
  option.Text = text;
  option.Value = std::move(text);
  option.IsDefault = is_default;
  return option;
}

// Menus like the tool's (the first option the default), and the shapes it never builds but
// ChooseOne still has to handle: no default, a default further down, two marked defaults, none.
std::vector<Menu> Menus() {
  std::vector<Menu> menus = {
      {"Select mode", {Option("standalone", true), Option("cluster", false)}, ""},
      {"Pick one", {Option("a", false), Option("b", true), Option("c", false)}, ""},
      {"No default", {Option("x", false), Option("y", false)}, ""},
      {"Two marked", {Option("first", true), Option("second", true)}, ""},
      {"Nothing to pick", {}, ""},
  };
  for (Menu& menu : menus) {
    menu.text = menu.question + "\n";
    for (size_t i = 0; i < menu.options.size(); ++i) {
      menu.text += std::to_string(i + 1) + ") " + (menu.options[i].IsDefault ? "*" : "") +
                   menu.options[i].Text + "\n";
    }
  }
  return menus;
}

int64_t DefaultNumber(const Menu& menu) {
  for (size_t i = 0; i < menu.options.size(); ++i) {
    if (menu.options[i].IsDefault) return static_cast<int64_t>(i) + 1;
  }
  return 0;
}

// Answers the menus in turn until the input runs out; every answer must pick what the rule says.
void AnswerAll(dialogue::Input& in, std::string_view data, const std::vector<Menu>& menus) {
  size_t at = 0;
  for (size_t question = 0; in.Ensure(1); ++question) {
    const Menu& menu = menus[question % menus.size()];
    const size_t end = data.find('\n', at);
    std::optional<int64_t> expected;
    // A line the input ends before finishing answers nothing.
    if (end != std::string_view::npos) {
      expected = ExpectedChoice(data.substr(at, end - at),
                                static_cast<int64_t>(menu.options.size()), DefaultNumber(menu));
      if (expected == 0) expected.reset();
    }
    at = end == std::string_view::npos ? data.size() : end + 1;

    std::string written;
    sys::Output out(&written);
    dialogue::Console console{in, out};
    std::optional<int64_t> chosen;
    std::string chosen_text;
    const bool picked =
        dialogue::ChooseOne(console, menu.question, menu.options, [&](const MenuOption& option) {
          fuzz::Expect(!chosen, "the action ran twice");
          chosen = option.Number;
          chosen_text = option.Text;
        });
    fuzz::Expect(picked == chosen.has_value(), "ChooseOne's result disagrees with its action");
    if (expected != chosen) {
      fuzz::Fail("the option ChooseOne picked in \"" + menu.question + "\"", Shown(expected),
                 Shown(chosen));
    }
    if (chosen) {
      fuzz::ExpectEqual(menu.options[static_cast<size_t>(*chosen - 1)].Text, chosen_text,
                        "the option handed to the action");
    }
    if (written != menu.text) fuzz::Fail("the menu ChooseOne showed", menu.text, written);
  }
  fuzz::Expect(at == data.size(), "input was left unread after the last answer");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view data(reinterpret_cast<const char*>(bytes), size);

  // Every line against menus of many sizes, the largest ones included.
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  struct Size {
    int64_t count;
    int64_t default_number;
  };
  static constexpr Size kSizes[] = {{0, 0},   {1, 1},   {3, 2},    {9, 0},
                                    {10, 10}, {100, 7}, {kMax, 1}, {kMax - 1, kMax - 1},
                                    {kMax, 0}};
  for (std::string_view line : fuzz::RefLines(data)) {
    for (const Size& s : kSizes) {
      const std::optional<int64_t> expected = ExpectedChoice(line, s.count, s.default_number);
      dialogue::MenuAnswer answer(s.count, s.default_number);
      for (const char byte : line) answer.Add(byte);
      const std::optional<int64_t> actual = answer.Result();
      if (expected != actual) {
        fuzz::Fail("MenuAnswer(\"" + fuzz::Visible(line) + "\", " + std::to_string(s.count) + ", " +
                       std::to_string(s.default_number) + ")",
                   Shown(expected), Shown(actual));
      }
    }
  }

  static const std::vector<Menu> menus = Menus();
  dialogue::Input from_text{std::string(data)};
  AnswerAll(from_text, data, menus);

  const int fd = fuzz::MemoryFile(data);
  dialogue::Input from_fd(fd);
  AnswerAll(from_fd, data, menus);
  close(fd);
  return 0;
}

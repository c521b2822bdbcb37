#include "dialogue/choose_one.h"

#include <limits>

namespace dialogue {
namespace {

constexpr std::string_view kDefaultMarker = "*";

// A decimal integer with an optional sign and nothing else, within 64 bits.
std::optional<int64_t> ParseInt64(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // Accumulate negatively so that the minimum value parses too.
  int64_t value = 0;
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  for (char ch : s) {
    if (ch < '0' || ch > '9') return std::nullopt;
    int digit = ch - '0';
    if (value < (kMin + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == kMin) return std::nullopt;
    value = -value;
  }
  return value;
}

}  // namespace

std::optional<int64_t> ParseChoice(std::string_view line, int64_t count, int64_t default_number) {
  std::string answer;
  for (char ch : line) {
    if (ch != '\r' && ch != '\n') answer.push_back(ch);
  }
  size_t first = answer.find_first_not_of(' ');
  if (first == std::string::npos) return default_number;
  size_t last = answer.find_last_not_of(' ');
  std::string_view trimmed = std::string_view(answer).substr(first, last - first + 1);
  if (trimmed.find(' ') != std::string_view::npos) return std::nullopt;
  std::optional<int64_t> number = ParseInt64(trimmed);
  if (!number || *number < 1 || *number > count) return std::nullopt;
  return number;
}

bool ChooseOne(Console& console, std::string_view question, std::vector<MenuOption> options,
               const std::function<void(const MenuOption&)>& action) {
  console.out.Line(question);
  int64_t default_number = 0;
  for (size_t i = 0; i < options.size(); ++i) {
    MenuOption& option = options[i];
    option.Number = static_cast<int64_t>(i) + 1;
    if (option.IsDefault && default_number == 0) default_number = option.Number;
    std::string line = std::to_string(option.Number) + ") ";
    if (option.IsDefault) line += kDefaultMarker;
    line += option.Text;
    console.out.Line(line);
  }

  std::string line;
  if (!console.in.ReadLine(&line)) return false;
  std::optional<int64_t> number =
      ParseChoice(line, static_cast<int64_t>(options.size()), default_number);
  // A menu without a default has nothing to give for an empty answer.
  if (!number || *number == 0) return false;
  action(options[static_cast<size_t>(*number - 1)]);
  return true;
}

}  // namespace dialogue

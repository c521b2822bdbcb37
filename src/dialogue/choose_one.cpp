#include "dialogue/choose_one.h"

#include "dialogue/menu_answer.h"

namespace dialogue {
namespace {

constexpr std::string_view kDefaultMarker = "*";

// Reads one answer line and decides it on the way, so that no line, however long, is stored.
// Nothing is chosen when the input ends or fails before the line feed.
std::optional<int64_t> ReadChoice(Input& in, int64_t count, int64_t default_number) {
  MenuAnswer answer(count, default_number);
  while (in.Ensure(1)) {
    const char byte = static_cast<char>(in.At(0));
    in.Consume(1);
    if (byte == '\n') return answer.Result();
    answer.Add(byte);
  }
  return std::nullopt;
}

}  // namespace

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

  std::optional<int64_t> number =
      ReadChoice(console.in, static_cast<int64_t>(options.size()), default_number);
  console.in.EndQuestion();
  // A menu without a default has nothing to give for an empty answer.
  if (!number || *number == 0) return false;
  action(options[static_cast<size_t>(*number - 1)]);
  return true;
}

}  // namespace dialogue

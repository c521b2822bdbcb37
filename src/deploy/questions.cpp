/*
 * Builds the option lists that ChooseOne numbers and the store actions read back.
 */
#include "deploy/questions.h"

namespace deploy {

std::vector<dialogue::MenuOption> TextOptions(std::initializer_list<std::string_view> texts) {
  std::vector<dialogue::MenuOption> options;
  for (std::string_view text : texts) {
    dialogue::MenuOption option;
    option.Text = std::string(text);
    option.Value = std::string(text);
    // Read before the push, so it is true for the first text only.
    option.IsDefault = options.empty();
    options.push_back(std::move(option));
  }
  return options;
}

std::vector<dialogue::MenuOption> FlagOptions(bool true_first) {
  std::vector<dialogue::MenuOption> options(2);
  options[0].Text = true_first ? "true" : "false";
  // Must hold a bool: StoreFlag reads it with std::get<bool>, which throws on a string.
  options[0].Value = true_first;
  options[0].IsDefault = true;
  options[1].Text = true_first ? "false" : "true";
  options[1].Value = !true_first;
  return options;
}

}  // namespace deploy

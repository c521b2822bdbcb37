#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dialogue/console.h"

namespace dialogue {

// One option of a selection menu.
struct MenuOption {
  int64_t Number = 0;  // set by ChooseOne: the position in the menu, from 1
  std::string Text;
  std::variant<std::string, bool> Value;
  bool IsDefault = false;
};

// Shows a numbered menu and reads one answer line: an option's number, or an empty line for the
// default. On a choice `action` gets the chosen option and the result is true. An answer that does
// not fit chooses nothing, writes nothing and asks nothing again.
bool ChooseOne(Console& console, std::string_view question, std::vector<MenuOption> options,
               const std::function<void(const MenuOption&)>& action);

}  // namespace dialogue

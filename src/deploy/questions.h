#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "deploy/args.h"
#include "dialogue/ask_text.h"
#include "dialogue/choose_one.h"

namespace deploy {

// Menu options labelled by `texts`, the first of them the default; the value is the text.
std::vector<dialogue::MenuOption> TextOptions(std::initializer_list<std::string_view> texts);

// The two options "true" and "false" (or "false" and "true"), the first of them the default.
std::vector<dialogue::MenuOption> FlagOptions(bool true_first);

// A menu action that stores the chosen option's text.
inline auto StoreText(std::string& field) {
  return [&field](const dialogue::MenuOption& option) { field = option.Text; };
}

// A menu action that stores the chosen option's truth value.
inline auto StoreFlag(bool& field) {
  return [&field](const dialogue::MenuOption& option) { field = std::get<bool>(option.Value); };
}

// The questions that open both the install and the upgrade dialogue, in their order: namespace
// to external domain.
void AskClusterQuestions(dialogue::Console& console, ClusterArgs& args);

}  // namespace deploy

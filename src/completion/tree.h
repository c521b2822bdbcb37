#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "completion/line.h"

namespace completion {

// One level of the command line: the command words that may follow and the flags offered here.
struct CompletionNode {
  std::map<std::string, CompletionNode> Children;
  // None of them takes a value.
  std::set<std::string> FlagWords;
};

// The tool's tree: one child per command word, and the root's flags.
CompletionNode BuildTree(const std::vector<std::string>& command_words);

// What `node` offers for `line`: a command word among the finished words hands the choice to
// its child; otherwise every child's word, and the flags when the word being completed begins
// with "-".
std::vector<std::string> Predict(const CompletionNode& node, const CompletionLine& line);

// The candidates that begin with `prefix`, byte for byte.
std::vector<std::string> KeepMatching(const std::vector<std::string>& candidates,
                                      std::string_view prefix);

}  // namespace completion

/*
 * Finds completion candidates by walking a tree of commands along the finished words. Predict
 * picks the node and lists what it offers without comparing it with the word being typed;
 * narrowing by prefix is left to KeepMatching.
 */
#include "completion/tree.h"

namespace completion {
namespace {

std::vector<std::string> PredictFrom(const CompletionNode& node, const CompletionLine& line,
                                     size_t first) {
  // Words that name no child, such as flags, are passed over: after "-x sub" the walk still enters
  // "sub". It resumes at i + 1, so no word is used twice.
  for (size_t i = first; i < line.FinishedWords.size(); ++i) {
    auto child = node.Children.find(line.FinishedWords[i]);
    if (child != node.Children.end()) return PredictFrom(child->second, line, i + 1);
  }
  std::vector<std::string> candidates;
  for (const auto& [word, child] : node.Children) candidates.push_back(word);
  const bool dashed = line.CurrentWord.starts_with("-");
  for (const std::string& flag : node.FlagWords) {
    // Flags with a dash are held back until the current word starts with one; other flag words are
    // offered regardless.
    if (dashed || !flag.starts_with("-")) candidates.push_back(flag);
  }
  return candidates;
}

}  // namespace

CompletionNode BuildTree(const std::vector<std::string>& command_words) {
  CompletionNode root;
  // Indexing alone inserts an empty node, and a repeated word adds nothing.
  for (const std::string& word : command_words) root.Children[word];
  // Only the one-dash forms are offered; the dispatcher accepts the others too.
  root.FlagWords = {"-autocomplete-install", "-autocomplete-uninstall", "-help", "-version"};
  return root;
}

std::vector<std::string> Predict(const CompletionNode& node, const CompletionLine& line) {
  return PredictFrom(node, line, 0);
}

std::vector<std::string> KeepMatching(const std::vector<std::string>& candidates,
                                      std::string_view prefix) {
  std::vector<std::string> kept;
  for (const std::string& candidate : candidates) {
    // An empty prefix keeps every candidate, in the order given.
    if (std::string_view(candidate).starts_with(prefix)) kept.push_back(candidate);
  }
  return kept;
}

}  // namespace completion

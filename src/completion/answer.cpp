/*
 * Answers a shell's completion request: the line is split, the tree gives the options, those that
 * match the last word are kept and written out. Each step is traced to the debug log.
 */
#include "completion/answer.h"

#include <time.h>

#include <cstdio>
#include <string>
#include <vector>

namespace completion {
namespace {

// {"get", "put"} becomes "[get put]", and an empty list "[]".
std::string ListText(const std::vector<std::string>& words) {
  std::string text = "[";
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += ' ';
    text += words[i];
  }
  return text + "]";
}

}  // namespace

void DebugLog::Line(std::string_view message) const {
  if (out_ == nullptr) return;
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char stamp[64];
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024/01.
  std::snprintf(stamp, sizeof stamp, "complete %04d/%02d/%02d %02d:%02d:%02d ",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec);
  std::string line = stamp;
  line += message;
  line += '\n';
  out_->Write(line);
}

bool Respond(const char* comp_line, const CompletionNode& root, sys::Output* out,
             const DebugLog& debug) {
  // Null must be ruled out before the string_view is built, which would read through the pointer.
  if (comp_line == nullptr || *comp_line == '\0') return false;
  const std::string_view request(comp_line);
  debug.Line("Completing line: " + std::string(request));

  const CompletionLine line = SplitLine(request);
  debug.Line("Completing last field: " + line.CurrentWord);

  const std::vector<std::string> options = Predict(root, line);
  debug.Line("Options: " + ListText(options));

  const std::vector<std::string> matches = KeepMatching(options, line.CurrentWord);
  debug.Line("Matches: " + ListText(matches));

  if (out != nullptr) {
    std::string answer;
    for (const std::string& match : matches) answer += match + "\n";
    // Without a match nothing is written, not even an empty line, yet the request still counts as
    // answered.
    if (!answer.empty()) out->Write(answer);
  }
  return true;
}

bool AnswerCompletion(const char* comp_line, const std::vector<std::string>& command_words,
                      sys::Output& out, const DebugLog& debug) {
  if (!Respond(comp_line, CompletionNode{}, nullptr, debug)) return false;
  // The result can be dropped: it depends on comp_line alone, which the first pass has already
  // accepted.
  Respond(comp_line, BuildTree(command_words), &out, debug);
  return true;
}

}  // namespace completion

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "completion/tree.h"
#include "sys/output.h"

namespace completion {

// The debug lines of completion requests: written to `out` with the date and time in front, or
// dropped when there is no `out`.
class DebugLog {
 public:
  explicit DebugLog(sys::Output* out) : out_(out) {}
  void Line(std::string_view message) const;

 private:
  sys::Output* out_;
};

// Answers the completion request in `comp_line` (the shell's COMP_LINE; null or empty when the
// run is not one) from `root`: the matching candidates, one per line, go to `out` unless it is
// null. True when the run was a request.
bool Respond(const char* comp_line, const CompletionNode& root, sys::Output* out,
             const DebugLog& debug);

// Recognises and answers a completion request for a tool whose commands are `command_words`.
// The tree of commands is built only when the run is one, so an ordinary run pays nothing for it:
// the request is first recognised against an empty tree, which answers nothing, and only then
// answered from the real one. With a debug log both passes write their trace, so every trace line
// comes twice, the first time without candidates; that doubled trace is the tool's output as
// operators have seen it (the unit tests pin it), not a slip to tidy away.
bool AnswerCompletion(const char* comp_line, const std::vector<std::string>& command_words,
                      sys::Output& out, const DebugLog& debug);

}  // namespace completion

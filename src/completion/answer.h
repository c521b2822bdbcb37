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

// Answers the completion request in `comp_line` for a tool whose commands are `command_words`:
// first against an empty tree, which answers nothing, then from the tree of the commands. The
// first pass is there for its debug trace alone: with a debug log both passes write theirs, so
// every trace line comes twice, the first time without candidates. That doubled trace is the
// tool's output as operators have seen it (the unit tests pin it), not a slip to tidy away.
// False, and nothing written, when `comp_line` holds no request.
bool AnswerCompletion(const char* comp_line, const std::vector<std::string>& command_words,
                      sys::Output& out, const DebugLog& debug);

}  // namespace completion

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "sys/error.h"
#include "sys/output.h"

namespace cli {

struct Settings {
  std::string_view name;  // used in the usage line and for completion
  std::string_view version;
};

// What the entry point does once dispatch is over. Dispatch only names the completion work:
// answering a request and editing the start-up files of the real user's home belong to
// `completion`, which `cli` does not depend on, so the entry point, which links both, does it.
enum class Action {
  kExit,              // end with the outcome's status
  kAnswerCompletion,  // answer the completion request, then end with status 0
  kInstallHooks,      // install the completion hooks for the tool's name
  kUninstallHooks,    // remove them
};

// The end of a dispatch: what is left to do, the exit status and, when present, an error for the
// entry point to print.
struct Outcome {
  Action action = Action::kExit;
  int status = 0;
  sys::Error error;
};

// The outcome of finished completion hook work: status 1 with its error, or 0.
Outcome HooksDone(const sys::Error& error);

// Interprets the arguments, answers version and help, and runs the named command; a completion
// request (`completion_request`: the shell set COMP_LINE) and the completion flags are left to
// the entry point through the outcome. The front end's own texts go to `err`.
Outcome Dispatch(const std::vector<std::string>& args, bool completion_request,
                 const Settings& settings, const CommandTable& table, sys::Output& err);

// The usage line and one line per command of the table.
std::string Listing(std::string_view name, const CommandTable& table);

}  // namespace cli

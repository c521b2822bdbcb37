#pragma once

#include <functional>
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

// What the front end asks of shell completion.
struct Completion {
  // Answers a completion request; true when the run was one.
  std::function<bool()> answer;
  // Install or remove the completion hooks for a command name.
  std::function<sys::Error(std::string_view name)> install;
  std::function<sys::Error(std::string_view name)> uninstall;
};

// The end of a run: the exit status and, when present, an error for the entry point to print.
struct Outcome {
  int status = 0;
  sys::Error error;
};

// Interprets the arguments, answers completion, version and help, and runs the named command.
// The front end's own texts go to `err`.
Outcome Dispatch(const std::vector<std::string>& args, const Settings& settings,
                 const CommandTable& table, const Completion& completion, sys::Output& err);

// The usage line and one line per command of the table.
std::string Listing(std::string_view name, const CommandTable& table);

}  // namespace cli

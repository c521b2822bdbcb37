#pragma once

#include <string>
#include <vector>

namespace cli {

// The process arguments as the front end understands them.
struct Arguments {
  bool help = false;
  bool version = false;
  bool completion_install = false;
  bool completion_uninstall = false;
  std::string command;                    // empty when there is none
  std::vector<std::string> command_args;  // everything after the command word, unchanged
  std::vector<std::string> leading_flags;
};

// Interprets the arguments after the program's own path. "--" ends the examination; the help
// and completion flags count anywhere before it; the version flag and other flags only before
// the command word, which is the first non-empty argument that does not begin with "-".
Arguments Interpret(const std::vector<std::string>& args);

}  // namespace cli

/*
 * Sorts the arguments in one pass from left to right; once have_command is set, only help and
 * completion flags still count.
 */
#include "cli/arguments.h"

namespace cli {

Arguments Interpret(const std::vector<std::string>& args) {
  Arguments result;
  bool have_command = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // After the command word this loses nothing, since command_args already holds "--" and what
    // follows; before it, `-- run` leaves command empty.
    if (arg == "--") break;
    if (arg == "-h" || arg == "-help" || arg == "--help") {
      result.help = true;
    } else if (arg == "-autocomplete-install" || arg == "--autocomplete-install") {
      result.completion_install = true;
    } else if (arg == "-autocomplete-uninstall" || arg == "--autocomplete-uninstall") {
      result.completion_uninstall = true;
    } else if (have_command) {
      // After the command word the rest belongs to the command, which already holds it.
    } else if (arg == "-v" || arg == "-version" || arg == "--version") {
      result.version = true;
    } else if (arg.starts_with("-")) {
      result.leading_flags.push_back(arg);
    } else if (!arg.empty()) {
      have_command = true;
      result.command = arg;
      // Copied whole before the scan goes on, so `run -h` both sets help and keeps "-h" here.
      result.command_args.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
    }
  }
  return result;
}

}  // namespace cli

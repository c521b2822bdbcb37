#include "cli/dispatch.h"

#include "cli/arguments.h"

namespace cli {
namespace {

// A command's way to ask for its own help to be shown.
constexpr int kShowHelp = -18511;

constexpr std::string_view kBothCompletionFlags =
    "Either the autocomplete install or uninstall flag may be specified, but not both.";

constexpr std::string_view kInvalidFlags =
    "Invalid flags before the subcommand. If these flags are for\n"
    "the subcommand, please put them after the subcommand.\n\n";

Outcome Status(int status) { return Outcome{Action::kExit, status, {}}; }

Outcome Left(Action action) { return Outcome{action, 0, {}}; }

// Writes one of the front end's texts to `err`, ended by a line feed, and ends with `status`.
Outcome Written(sys::Output& err, const std::string& text, int status) {
  err.Write(text + "\n");
  return Status(status);
}

// The steps once the command word is known: the command's help, flags placed before the word,
// and last the run, whose result becomes the status.
Outcome RunCommand(const Command& command, const Arguments& arguments, sys::Output& err) {
  if (arguments.help) return Written(err, command.Help(), 0);
  if (!arguments.leading_flags.empty()) {
    return Written(err, std::string(kInvalidFlags) + command.Help(), 1);
  }
  const int result = command.Run(arguments.command_args);
  if (result == kShowHelp) return Written(err, command.Help(), 1);
  return Status(result);
}

}  // namespace

Outcome HooksDone(const sys::Error& error) {
  if (error) return Outcome{Action::kExit, 1, error};
  return Status(0);
}

std::string Listing(std::string_view name, const CommandTable& table) {
  std::string text = "Usage: ";
  text += name;
  text += " [--version] [--help] <command> [<args>]\n\nAvailable commands are:\n";
  size_t width = 0;
  for (const auto& [word, command] : table) width = std::max(width, word.size());
  for (const auto& [word, command] : table) {
    text += "    ";
    text += word;
    text.append(width - word.size(), ' ');
    text += "    ";
    text += command.Synopsis();
    text += "\n";
  }
  return text;
}

Outcome Dispatch(const std::vector<std::string>& args, bool completion_request,
                 const Settings& settings, const CommandTable& table, sys::Output& err) {
  if (completion_request) return Left(Action::kAnswerCompletion);
  const Arguments arguments = Interpret(args);

  if (arguments.version) return Written(err, std::string(settings.version), 0);
  if (arguments.help && arguments.command.empty()) {
    return Written(err, Listing(settings.name, table), 0);
  }

  if (arguments.completion_install && arguments.completion_uninstall) {
    return Outcome{Action::kExit, 1, std::string(kBothCompletionFlags)};
  }
  if (arguments.completion_install) return Left(Action::kInstallHooks);
  if (arguments.completion_uninstall) return Left(Action::kUninstallHooks);

  auto entry = table.find(arguments.command);
  if (arguments.command.empty() || entry == table.end()) {
    return Written(err, Listing(settings.name, table), 127);
  }
  return RunCommand(entry->second, arguments, err);
}

}  // namespace cli

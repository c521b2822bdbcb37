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

  if (arguments.version) {
    err.Write(std::string(settings.version) + "\n");
    return Status(0);
  }
  if (arguments.help && arguments.command.empty()) {
    err.Write(Listing(settings.name, table) + "\n");
    return Status(0);
  }

  if (arguments.completion_install && arguments.completion_uninstall) {
    return Outcome{Action::kExit, 1, std::string(kBothCompletionFlags)};
  }
  if (arguments.completion_install) return Left(Action::kInstallHooks);
  if (arguments.completion_uninstall) return Left(Action::kUninstallHooks);

  auto entry = table.find(arguments.command);
  if (arguments.command.empty() || entry == table.end()) {
    err.Write(Listing(settings.name, table) + "\n");
    return Status(127);
  }
  const Command& command = entry->second;

  if (arguments.help) {
    err.Write(command.Help() + "\n");
    return Status(0);
  }
  if (!arguments.leading_flags.empty()) {
    err.Write(std::string(kInvalidFlags) + command.Help() + "\n");
    return Status(1);
  }

  const int result = command.Run(arguments.command_args);
  if (result == kShowHelp) {
    err.Write(command.Help() + "\n");
    return Status(1);
  }
  return Status(result);
}

}  // namespace cli

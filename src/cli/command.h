#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace cli {

// What the front end needs of a command.
struct Command {
  std::function<std::string()> Help;
  std::function<std::string()> Synopsis;
  // Takes the arguments after the command word; the result becomes the exit status.
  std::function<int(const std::vector<std::string>&)> Run;
};

// Makes a new command object. The commands of this tool hold no data, so making one cannot fail.
using CommandFactory = Command (*)();

// Command words to factories, in ascending byte order of the words.
using CommandTable = std::map<std::string, CommandFactory>;

// A factory for any type with Help, Synopsis and Run.
template <typename Type>
Command MakeCommand() {
  Type command;
  return Command{[command] { return command.Help(); }, [command] { return command.Synopsis(); },
                 [command](const std::vector<std::string>& args) { return command.Run(args); }};
}

}  // namespace cli

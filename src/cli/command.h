#pragma once

#include <map>
#include <string>
#include <vector>

namespace cli {

// What the front end needs of a command. The commands of this tool hold no data, so a command is
// its three functions, and a word's entry in the table is all it takes to make one.
struct Command {
  std::string (*Help)();
  std::string (*Synopsis)();
  // Takes the arguments after the command word; the result becomes the exit status.
  int (*Run)(const std::vector<std::string>& args);
};

// Command words to their commands, in ascending byte order of the words.
using CommandTable = std::map<std::string, Command>;

}  // namespace cli

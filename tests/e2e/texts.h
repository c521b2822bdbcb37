#pragma once

#include <string>

namespace e2e {

// The front end's own texts, as the operator sees them.
inline const std::string kListing =
    "Usage: app [--version] [--help] <command> [<args>]\n"
    "\n"
    "Available commands are:\n"
    "    install    foo command Synopsis\n"
    "    upgrade    foo command Synopsis\n"
    "\n";
inline const std::string kBothFlags =
    "Either the autocomplete install or uninstall flag may be specified, but not both.\n";

}  // namespace e2e

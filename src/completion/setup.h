#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "completion/user.h"

namespace completion {

// Registers this executable as the completer of `name` in the start-up files of every shell found
// for `user`. One shell's failure neither stops nor undoes the others; all of them are reported
// together in the error.
std::optional<std::string> InstallCompletion(std::string_view name, const UserDirs& user);

// Takes the registration out again, in the same way.
std::optional<std::string> UninstallCompletion(std::string_view name, const UserDirs& user);

// The running executable's absolute, clean path, symbolic links resolved; false and `error`
// when the system cannot tell it.
bool ExecutablePath(std::string* path, std::string* error);

}  // namespace completion

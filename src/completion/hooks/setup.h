#pragma once

#include <string>
#include <string_view>

#include "completion/hooks/user.h"
#include "sys/error.h"
#include "sys/output.h"

namespace completion::hooks {

// Registers this executable as the completer of `name` with every shell found for `user`, each
// shell's failure reported in one ErrorList without stopping or undoing the others. A wait for a
// lock, a leftover removed and a backup left alone are said on `notices`, standard error if none.
sys::Error InstallCompletion(std::string_view name, const UserDirs& user, sys::Output& notices);
sys::Error InstallCompletion(std::string_view name, const UserDirs& user);

// Takes the registration out again, in the same way.
sys::Error UninstallCompletion(std::string_view name, const UserDirs& user, sys::Output& notices);
sys::Error UninstallCompletion(std::string_view name, const UserDirs& user);

}  // namespace completion::hooks

#pragma once

#include <string>
#include <string_view>

#include "completion/hooks/user.h"
#include "sys/error.h"
#include "sys/output.h"

namespace completion::hooks {

// Registers this executable as the completer of `name` in the start-up files of every shell found
// for `user`. One shell's failure neither stops nor undoes the others; all of them are reported
// together in the error. A wait for a start-up file that another program has locked is announced
// on `notices` (standard error when not given).
sys::Error InstallCompletion(std::string_view name, const UserDirs& user, sys::Output& notices);
sys::Error InstallCompletion(std::string_view name, const UserDirs& user);

// Takes the registration out again, in the same way.
sys::Error UninstallCompletion(std::string_view name, const UserDirs& user, sys::Output& notices);
sys::Error UninstallCompletion(std::string_view name, const UserDirs& user);

// The running executable's absolute, clean path, symbolic links resolved, in `path`; an error
// when the system cannot tell it.
sys::Error ExecutablePath(std::string* path);

}  // namespace completion::hooks

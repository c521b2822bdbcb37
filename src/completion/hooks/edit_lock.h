#pragma once

#include <optional>
#include <string>

#include "sys/error.h"
#include "sys/file_lock.h"
#include "sys/output.h"

namespace completion::hooks {

// One editor of a shell's start-up file at a time, so that concurrent runs see each other's
// result; a lock another program still holds after a second is announced on `notices`.

// Locks into `*lock` the regular file that `path` names once the lock is taken, a symbolic link
// followed; anything else there is an error, but a path naming nothing or a directory, or a file
// this user can open in no way, leaves `*lock` empty and succeeds.
sys::Error LockStartUpFile(const std::string& path, sys::Output& notices,
                           std::optional<sys::FileLock>* lock);

// Locks the fish configuration directory `dir` in the same way; one gone or closed to this user
// since it was found leaves `*lock` empty.
sys::Error LockFishDir(const std::string& dir, sys::Output& notices,
                       std::optional<sys::FileLock>* lock);

}  // namespace completion::hooks

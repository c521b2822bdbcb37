#pragma once

#include <optional>
#include <string>

#include "sys/error.h"
#include "sys/file_lock.h"
#include "sys/output.h"

namespace completion::hooks {

// One editor of a shell's start-up file at a time, from looking for the hook until adding or
// removing it is done, so that concurrent runs see each other's result. A lock that another
// program still holds after a second is announced on `notices`, naming the file, before the
// wait goes on; Ctrl-C ends it as usual.

// Locks the start-up file at `path` (a symbolic link there is followed), and leaves the lock in
// `*lock`. Only a regular file is opened: opening a device may act by itself, and a FIFO blocks;
// anything else there is an error. A path that names nothing or a directory, or a file this user
// can open in no way, needs no lock: then `*lock` stays empty and the result is success, for the
// steps after to report on the file as they always have. The lock is on the file the path names
// once it is taken: a run that replaced the file while this one waited leaves its lock on the
// old one.
sys::Error LockStartUpFile(const std::string& path, sys::Output& notices,
                           std::optional<sys::FileLock>* lock);

// Locks the fish configuration directory `dir`, where the completion file goes, in the same way:
// a directory gone or closed to this user since it was found needs no lock.
sys::Error LockFishDir(const std::string& dir, sys::Output& notices,
                       std::optional<sys::FileLock>* lock);

}  // namespace completion::hooks

#pragma once

#include <string>
#include <string_view>

#include "sys/error.h"
#include "sys/output.h"
#include "sys/temp_file.h"

namespace completion::hooks {

// The files a run makes beside a start-up file for a moment and removes on every path but SIGKILL
// or a crash, named so that no file of the operator's is taken for one: the start-up file's name,
// a marker of the kind and sys::TempFile::kTokenLength lower-case hexadecimal digits.
enum class Leftover {
  kReplacement,  // the new content that replaces the file whole: "<name>.app-rewrite-<token>"
  kBackupCopy,   // a backup still being copied where the file system keeps no unnamed file:
                 // "<name>.app-backup-<token>"
};

// Makes a new, empty file of that kind beside the start-up file at `path`, removed again when
// `file` goes out of scope.
sys::Error MakeLeftoverFile(const std::string& path, Leftover kind, sys::TempFile* file);

// Removes, and names on `notices`, each regular file of this user named as above for `path` in its
// folder; called under the start-up file's lock, so that no run is still writing one.
void ClearLeftovers(const std::string& path, sys::Output& notices);

}  // namespace completion::hooks

#pragma once

#include <string>
#include <string_view>

#include "sys/error.h"
#include "sys/output.h"
#include "sys/temp_file.h"

namespace completion::hooks {

// The files a run makes beside a start-up file for a moment, and removes again on every path but
// SIGKILL or a crash. Each is named after the start-up file, a marker of its kind and a random
// token of exactly sys::TempFile::kTokenLength lower-case hexadecimal digits, for example
// ".bashrc.app-rewrite-3f09c2a17be4d580": a name no run gives anything else, so that what a run
// cut short left can be told apart from the operator's own files, whatever they are called.
enum class Leftover {
  kReplacement,  // the new content that replaces the file whole: "<name>.app-rewrite-<token>"
  kBackupCopy,   // a backup still being copied where the file system keeps no unnamed file:
                 // "<name>.app-backup-<token>"
};

// Makes a new, empty file of that kind beside the start-up file at `path`, removed again when
// `file` goes out of scope.
sys::Error MakeLeftoverFile(const std::string& path, Leftover kind, sys::TempFile* file);

// Removes from the folder of `path` the files of both kinds that runs cut short left there:
// regular files of this user named exactly as above, nothing else. Each one removed is named on
// `notices`. Called with the start-up file's lock held, so that no run is still writing one.
void ClearLeftovers(const std::string& path, sys::Output& notices);

}  // namespace completion::hooks

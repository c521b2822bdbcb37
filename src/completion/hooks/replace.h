#pragma once

#include <optional>
#include <string>

#include "sys/error.h"
#include "sys/temp_file.h"

namespace completion::hooks {

// A start-up file replaced whole by a new file (a Leftover::kReplacement) written beside it, synced
// and renamed over it, so that whatever ends the run leaves the old file or the new one, never one
// cut short.
class Replacement {
 public:
  // Makes the new file beside `path`, which is open as `current`, with the file's permission bits;
  // leaves `*possible` false and nothing made where a rename would change what the file is.
  sys::Error Begin(const std::string& path, int current, bool* possible);
  int fd() const { return temp_->fd(); }
  const std::string& path() const { return temp_->path(); }
  // Syncs the new file, renames it over the start-up file and syncs the folder; a rename that
  // fails removes the new file and succeeds with `*renamed` false, the start-up file as it was.
  sys::Error Commit(bool* renamed);

 private:
  std::string target_;
  std::string folder_;
  std::optional<sys::TempFile> temp_;
};

}  // namespace completion::hooks

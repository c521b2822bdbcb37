#pragma once

#include <optional>
#include <string>

#include "sys/error.h"
#include "sys/temp_file.h"

namespace completion::hooks {

// A start-up file replaced whole: the new content is written to a new file beside it, synced and
// renamed over it, so that whatever ends the run, SIGKILL included, leaves either the old file or
// the new one under the name, never one cut short. That new file is a Leftover::kReplacement, so
// that what a killed run left can be told apart from anything of the operator's.

class Replacement {
 public:
  // Makes the new file beside `path`, which is open as `current`, with the file's permission
  // bits. Leaves `*possible` false and nothing made when a rename would change what the operator's
  // file is: a symbolic link at `path` (the link would become a file), more than one link (the
  // other names would keep the old content), another owner or group, an extended attribute or
  // ACL the new file would not carry, a file its owner may not write, or a folder this user may
  // not write. Such a file is rewritten in place instead.
  sys::Error Begin(const std::string& path, int current, bool* possible);
  int fd() const { return temp_->fd(); }
  const std::string& path() const { return temp_->path(); }
  // Syncs the new file, renames it over the start-up file and syncs the folder, so that the
  // rename itself survives a crash. Until then the new file is removed on every path. A rename
  // can fail for reasons no look beforehand sees (a file bind-mounted onto the path, say): then
  // the new file is removed, `*renamed` is false, the start-up file is as it was, and the result
  // is success, for the caller to take the in-place way.
  sys::Error Commit(bool* renamed);

 private:
  std::string target_;
  std::string folder_;
  std::optional<sys::TempFile> temp_;
};

}  // namespace completion::hooks

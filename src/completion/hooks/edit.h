#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "completion/hooks/in_place.h"
#include "sys/error.h"
#include "sys/file_lock.h"
#include "sys/output.h"

namespace completion::hooks {

// Takes every line equal to `text` out of the file at `path`: a new file replaces it whole where
// a rename keeps what the file is (Replacement), and it is rewritten in place (InPlaceRewrite)
// anywhere else and wherever that rename fails. The caller holds off the signals that would cut
// the rewrite short, as StartUpFileEdit does.
sys::Error RemoveLine(const std::string& path, std::string_view text);

// One edit of a bash or zsh start-up file under its lock, the only way a hook line goes into such
// a file or comes out of it.
class StartUpFileEdit {
 public:
  // An edit of the start-up file at `path`; a wait for its lock, each leftover of a run cut short
  // removed beside it and a backup left alone are said on `notices`.
  StartUpFileEdit(std::string path, sys::Output& notices);
  StartUpFileEdit(const StartUpFileEdit&) = delete;
  StartUpFileEdit& operator=(const StartUpFileEdit&) = delete;

  // Appends `line` (AppendBlock), preceded in the same block by each line of `needed`, in order,
  // that the file does not hold yet; "already installed in <path>" when the file holds `line`.
  sys::Error Add(std::string_view line, std::span<const std::string_view> needed = {});

  // Takes every copy of `line` out of the file (RemoveLine), with SIGINT, SIGTERM, SIGHUP and
  // SIGQUIT held until the removal and its clean-up are over; "does not installed in <path>" when
  // the file holds no copy.
  sys::Error Remove(std::string_view line);

 private:
  // Takes the lock and, when there was a file to lock, clears the leftovers under it; then looks
  // at the backup's name.
  sys::Error Begin();

  const std::string path_;
  sys::Output& notices_;
  // Empty when there was nothing to lock: no file, or none this user can open.
  std::optional<sys::FileLock> lock_;
  InPlaceRewrite in_place_;
};

}  // namespace completion::hooks

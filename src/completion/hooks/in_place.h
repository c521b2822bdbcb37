#pragma once

#include <string>
#include <string_view>

#include "sys/error.h"
#include "sys/output.h"

namespace completion::hooks {

// Makes `backup` a whole, synced copy of the file open at `source` (from where its offset stands)
// with that file's permission bits, under that name only once it is whole. Anything already at the
// name is neither followed nor replaced: the error says what the operator can do with it.
sys::Error MakeBackup(int source, const std::string& source_path, const std::string& backup);

// Copies every byte of the open file `source`, from its start, over the open file `target`, which
// is emptied first and so keeps its links, owner and attributes; the paths are for the errors.
sys::Error CopyContents(int source, const std::string& source_path, int target,
                        const std::string& target_path);

// The rewrite in place of the start-up file at one path, for a file that a rename would change,
// and what is said of whatever stands at its backup's name, the path with ".bck" appended.
class InPlaceRewrite {
 public:
  explicit InPlaceRewrite(std::string path);
  InPlaceRewrite(const InPlaceRewrite&) = delete;
  InPlaceRewrite& operator=(const InPlaceRewrite&) = delete;

  // Notes whether anything stands at the backup's name now, for NoteBackupLeftAlone.
  void LookAtBackup();

  // Writes the file less every line equal to `text` back over its own bytes, beside a backup that
  // stays when that fails; a file that cannot be opened for writing is refused before anything
  // is made, and one whose backup's name is taken is left as it was.
  sys::Error RewriteWithout(std::string_view text);

  // Says on `notices` that what LookAtBackup found at the backup's name is left alone, unless
  // RewriteWithout got as far as making the backup, whose refusal has said so already.
  void NoteBackupLeftAlone(sys::Output& notices) const;

 private:
  const std::string path_;
  const std::string backup_;
  bool backup_there_ = false;
  bool backup_tried_ = false;
};

}  // namespace completion::hooks

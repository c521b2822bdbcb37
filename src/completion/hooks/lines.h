#pragma once

#include <string>
#include <string_view>

#include "sys/error.h"

namespace completion::hooks {

// The operations on the operator's start-up files. Each error names the operation and the path,
// then the system's reason.

// True when the file holds a line equal to `text`, byte for byte. Lines end at "\n", a "\r"
// right before it is not part of the line, and the last line need not end in "\n". A file that
// cannot be read holds no line.
bool FileHasLine(const std::string& path, std::string_view text);

// Appends "\n", `text` and "\n" to an existing file. When the write fails, the file is cut back
// to the length it had.
sys::Error AppendBlock(const std::string& path, std::string_view text);

// Writes `content` and "\n" to a new file, creating it and its missing directories; anything
// already at the name, a symbolic link included, is an error and stays as it is. When the write
// fails, the file is removed again (the directories stay).
sys::Error WriteNewFile(const std::string& path, std::string_view content);

// How RemoveLine went about the file.
enum class RemoveWay {
  kReplaced,    // a new file renamed over it
  kInPlace,     // rewritten in place beside a backup, or refused where the backup would go
  kUnwritable,  // to be rewritten in place, but it cannot be opened for writing
};

// Takes every line equal to `text` out of the file, with every remaining line ended by "\n" (by
// "\r\n" when the line itself ends in "\r", so that it reads back the same). Where a rename keeps
// what the file is, the new content replaces it whole (see Replacement), and no backup is made.
// Anywhere else, and wherever the rename itself fails, the file is rewritten in place, so that it
// keeps its links, owner and attributes: it is opened for writing first, so that a file that
// cannot be written is refused with the system's reason before anything is made beside it; then a
// backup (BackupPath) holds the old content until the copy without the line has been written back
// through that descriptor (CopyContents), and stays when that fails; when anything already stands
// at the backup's name, nothing is changed. `way`, when given, tells which way was taken. The
// caller holds off the signals that would cut the rewrite short (StartUpFileEdit does).
sys::Error RemoveLine(const std::string& path, std::string_view text, RemoveWay* way = nullptr);

// Copies every byte of the open file `source`, from its start, over the open file `target`, which
// is emptied first and so keeps its links, owner and attributes. The paths are for the errors.
sys::Error CopyContents(int source, const std::string& source_path, int target,
                        const std::string& target_path);

}  // namespace completion::hooks

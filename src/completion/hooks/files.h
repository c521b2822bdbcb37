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
  kReplaced,  // a new file renamed over it
  kInPlace,   // rewritten in place beside a backup, or refused where the backup would go
};

// Takes every line equal to `text` out of the file, with every remaining line ended by "\n" (by
// "\r\n" when the line itself ends in "\r", so that it reads back the same). Where a rename keeps
// what the file is, the new content replaces it whole (see Replacement), and no backup is made.
// Anywhere else, and wherever the rename itself fails, the file is rewritten in place, so that it
// keeps its links, owner and attributes: a backup with ".bck" appended to the path holds the old
// content until the rewrite is done, and stays when it fails; when anything already stands at
// that name, nothing is changed. `way`, when given, tells which of the two was taken. SIGINT,
// SIGTERM, SIGHUP and SIGQUIT wait until the rewrite and its clean-up are over.
sys::Error RemoveLine(const std::string& path, std::string_view text, RemoveWay* way = nullptr);

// Copies every byte of `source` over `target`, which is created when missing and otherwise
// rewritten in place.
sys::Error CopyContents(const std::string& source, const std::string& target);

}  // namespace completion::hooks

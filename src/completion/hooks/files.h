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

// Appends "\n", `text` and "\n" to an existing file.
sys::Error AppendBlock(const std::string& path, std::string_view text);

// Writes `content` and "\n" to the file, creating it and its missing directories.
sys::Error WriteNewFile(const std::string& path, std::string_view content);

// Takes every line equal to `text` out of the file, rewriting it in place (so it keeps its
// permissions, owner and identity) with every remaining line ended by "\n" (by "\r\n" when the
// line itself ends in "\r", so that it reads back the same). A backup with ".bck"
// appended to the path holds the old content until the rewrite is done, and stays when it fails;
// when anything already stands at that name, nothing is changed. SIGINT, SIGTERM, SIGHUP and
// SIGQUIT wait until the rewrite and its clean-up are over.
sys::Error RemoveLine(const std::string& path, std::string_view text);

// Copies every byte of `source` over `target`, which is created when missing and otherwise
// rewritten in place.
sys::Error CopyContents(const std::string& source, const std::string& target);

}  // namespace completion::hooks

#pragma once

#include <string>
#include <string_view>

#include "sys/error.h"

namespace completion::hooks {

// The lines of the operator's start-up files: how one is found, how a block of them is appended,
// and how the others are copied without one. Each error names the operation and the path, then
// the system's reason.

// True when the file holds a line equal to `text`, byte for byte. Lines end at "\n", a "\r"
// right before it is not part of the line, and the last line need not end in "\n". A file that
// cannot be read holds no line.
bool FileHasLine(const std::string& path, std::string_view text);

// Appends "\n", `text` and "\n" to an existing file, which is cut back to the length it had when
// the write fails.
sys::Error AppendBlock(const std::string& path, std::string_view text);

// Writes every line of the open file `in` except those equal to `text` to `out`, each ended by
// "\n" (by "\r\n" when the line itself ends in "\r", so that it reads back the same).
sys::Error CopyOtherLines(int in, const std::string& in_path, std::string_view text, int out,
                          const std::string& out_path);

}  // namespace completion::hooks

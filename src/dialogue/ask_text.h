#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "dialogue/console.h"

namespace dialogue {

// Asks a free-text question answered by one word. The word replaces `target`; an empty or
// blank line, or the end of input, leaves `target` as it was. The rest of a line that holds
// more than one word is dropped, so each line answers exactly one question. A word too long to
// ever reach a command line is cut short, so that no input, however long, exhausts memory.
void AskText(Console& console, std::string_view question, std::string& target);

// Reads the answer of a free-text question: the first word of the line, or false when the line
// holds none. Of a longer word only the first `keep` bytes are stored; the rest is consumed all
// the same. Exposed for tests; AskText is this plus the question line, keeping what a command
// line can carry.
bool ReadWord(Input& in, std::string* word, size_t keep = std::string::npos);

}  // namespace dialogue

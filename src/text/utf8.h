#pragma once

#include <cstddef>
#include <string_view>

namespace text {

// Stands for a byte that does not start a valid UTF-8 sequence.
constexpr int kInvalidChar = 0xFFFD;

// How many bytes the sequence that `lead` starts should have: 1 for ASCII and for a byte that
// starts no sequence.
size_t SequenceLength(unsigned char lead);

inline bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes the character at the start of `bytes`, which must not be empty, and sets `length` to
// the bytes it takes. A byte that does not start a valid sequence is kInvalidChar of length 1,
// so any bytes can be read.
int DecodeChar(std::string_view bytes, size_t* length);

// Unicode white space: the ASCII blanks and line breaks, NEL, the no-break and typographic spaces,
// the line and paragraph separators, and the ideographic space.
bool IsWhiteSpace(int c);

}  // namespace text

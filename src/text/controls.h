#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// Whether the character at the start of `bytes` (not empty) is a control character, and in
// `length` the bytes it takes (1 for a byte that starts no UTF-8 sequence). Controls are the C0
// controls (0x00 to 0x1F), DEL (0x7F) and the C1 controls: U+0080 to U+009F in UTF-8, or a lone
// byte 0x80 to 0x9F. A terminal acts on any of them (U+009B and 0x9B as CSI on some) instead of
// showing it.
bool IsControl(std::string_view bytes, size_t* length);

// Whether the character at the start of `bytes` (not empty) is, in UTF-8, one that a terminal
// shows as nothing while it reorders the text around it, or one that shows as nothing at all, and
// in `length` the bytes it takes. The first are the bidirectional marks, embeddings, overrides and
// isolates (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069): with them
// "\u202Emoc.elpmaxe.www" reads as www.example.com. The second are the zero width space, the word
// joiner and the zero width no-break space (U+200B, U+2060, U+FEFF), which no answer needs. The
// joiners U+200C and U+200D, which Persian and Indic scripts and emoji need, are not among them.
bool IsBidiOrInvisible(std::string_view bytes, size_t* length);

// Whether the character at the start of `bytes` (not empty) is shown escaped: a control character
// or a bidirectional or invisible one (above); `length` as there.
bool IsShownEscaped(std::string_view bytes, size_t* length);

// True when `text` holds a character that is shown escaped.
bool HasShownEscaped(std::string_view text);

// `text` with each byte of each character that is shown escaped written as \xHH (lower-case hex),
// so that it shows on a terminal as typed and in the order typed; every other byte, a backslash
// too, stays as it is.
std::string EscapeShown(std::string_view text);

}  // namespace text

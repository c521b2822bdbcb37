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

// True when `text` holds a control character.
bool HasControl(std::string_view text);

// `text` with each byte of each control character written as \xHH (lower-case hex), so that it
// can be shown on a terminal as typed; every other byte, a backslash too, stays as it is.
std::string EscapeControls(std::string_view text);

}  // namespace text

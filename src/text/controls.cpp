#include "text/controls.h"

#include "text/utf8.h"

namespace text {

bool IsControl(std::string_view bytes, size_t* length) {
  const unsigned char lead = static_cast<unsigned char>(bytes.front());
  *length = 1;
  if (lead < 0x20 || lead == 0x7F) return true;
  if (lead < 0x80) return false;
  const int c = DecodeChar(bytes, length);
  return (c >= 0x80 && c <= 0x9F) || (c == kInvalidChar && lead <= 0x9F);
}

bool IsBidiOrInvisible(std::string_view bytes, size_t* length) {
  const int c = DecodeChar(bytes, length);
  switch (c) {
    case 0x061C:  // Arabic letter mark
    case 0x200B:  // zero width space
    case 0x200E:  // left-to-right and right-to-left marks
    case 0x200F:
    case 0x2060:  // word joiner
    case 0xFEFF:  // zero width no-break space (byte order mark)
      return true;
    default:
      // The embeddings and overrides, and the isolates.
      return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
  }
}

bool IsShownEscaped(std::string_view bytes, size_t* length) {
  return IsControl(bytes, length) || IsBidiOrInvisible(bytes, length);
}

bool HasShownEscaped(std::string_view text) {
  for (size_t i = 0, length = 0; i < text.size(); i += length) {
    if (IsShownEscaped(text.substr(i), &length)) return true;
  }
  return false;
}

std::string EscapeShown(std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  for (size_t i = 0, length = 0; i < text.size(); i += length) {
    if (!IsShownEscaped(text.substr(i), &length)) {
      shown.append(text.substr(i, length));
      continue;
    }
    for (const char c : text.substr(i, length)) {
      const unsigned char byte = static_cast<unsigned char>(c);
      shown += "\\x";
      shown.push_back(kHex[byte >> 4]);
      shown.push_back(kHex[byte & 0xF]);
    }
  }
  return shown;
}

}  // namespace text

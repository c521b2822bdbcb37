/*
 * Decodes UTF-8 one character at a time and tells which code points are white space. After
 * kInvalidChar the length is 1, so a caller can step over one byte and go on.
 */
#include "text/utf8.h"

namespace text {

size_t SequenceLength(unsigned char lead) {
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// `bytes` must not be empty, as its first byte is read unchecked.
int DecodeChar(std::string_view bytes, size_t* length) {
  *length = 1;
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return lead;
  const size_t need = SequenceLength(lead);
  if (need == 1 || bytes.size() < need) return kInvalidChar;
  // Keeps the lead byte's own bits: for three bytes the mask is 0x0F, so E2 82 AC starts as 2 and
  // ends as 0x20AC.
  int code = lead & (0x7F >> need);
  for (size_t i = 1; i < need; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if (!IsContinuation(next)) return kInvalidChar;
    code = (code << 6) | (next & 0x3F);
  }
  // Indexed by length, to refuse overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes
  // must reach.
  constexpr int kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[need] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return kInvalidChar;
  }
  *length = need;
  return code;
}

bool IsWhiteSpace(int c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace text

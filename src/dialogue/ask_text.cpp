#include "dialogue/ask_text.h"

namespace dialogue {
namespace {

constexpr int kEnd = -1;

// The next character of the input, decoded from UTF-8, and how many bytes it takes. A byte that
// does not start a valid sequence stands for itself as one character, so any bytes can be read.
// Continuation bytes are asked for one at a time so that a stray lead byte at the end of a typed
// line never waits for the operator's next line.
int PeekChar(Input& in, size_t* length) {
  *length = 1;
  if (!in.Ensure(1)) return kEnd;
  unsigned char lead = in.At(0);
  if (lead < 0x80) return lead;
  size_t need;
  int code;
  int min;
  if ((lead & 0xE0) == 0xC0) {
    need = 2, code = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    need = 3, code = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    need = 4, code = lead & 0x07, min = 0x10000;
  } else {
    return 0xFFFD;
  }
  for (size_t i = 1; i < need; ++i) {
    if (!in.Ensure(i + 1)) return 0xFFFD;
    unsigned char next = in.At(i);
    if ((next & 0xC0) != 0x80) return 0xFFFD;
    code = (code << 6) | (next & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0xFFFD;
  *length = need;
  return code;
}

bool IsSpace(int c) {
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

}  // namespace

bool ReadWord(Input& in, std::string* word) {
  size_t length;
  int c;
  for (;;) {
    c = PeekChar(in, &length);
    if (c == kEnd) return false;
    if (c == '\n') {
      in.Consume(length);
      return false;
    }
    if (!IsSpace(c)) break;
    in.Consume(length);
  }

  word->clear();
  while (c != kEnd && !IsSpace(c)) {
    for (size_t i = 0; i < length; ++i) word->push_back(static_cast<char>(in.At(i)));
    in.Consume(length);
    c = PeekChar(in, &length);
  }

  // Finish the line: white space up to and including its line feed, so that "word\r\n" reads
  // like "word\n". A second word on the line is dropped with the rest of the line.
  while (c != kEnd && c != '\n' && IsSpace(c)) {
    in.Consume(length);
    c = PeekChar(in, &length);
  }
  if (c == '\n') {
    in.Consume(length);
  } else if (c != kEnd) {
    std::string rest;
    in.ReadLine(&rest);
  }
  return true;
}

void AskText(Console& console, std::string_view question, std::string& target) {
  console.out.Line(question);
  std::string word;
  if (ReadWord(console.in, &word)) target = std::move(word);
}

}  // namespace dialogue

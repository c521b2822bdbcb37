#include "dialogue/ask_text.h"

#include <unistd.h>

#include "text/utf8.h"

namespace dialogue {
namespace {

constexpr int kEnd = -1;

// The next character of the input and how many bytes it takes. Continuation bytes are asked for
// one at a time so that a stray lead byte at the end of a typed line never waits for the
// operator's next line.
int PeekChar(Input& in, size_t* length) {
  *length = 1;
  if (!in.Ensure(1)) return kEnd;
  char bytes[4] = {static_cast<char>(in.At(0))};
  const size_t need = text::SequenceLength(in.At(0));
  size_t have = 1;
  while (have < need && in.Ensure(have + 1) && text::IsContinuation(in.At(have))) {
    bytes[have] = static_cast<char>(in.At(have));
    ++have;
  }
  return text::DecodeChar(std::string_view(bytes, have), length);
}

bool ReadWordOfLine(Input& in, std::string* word, size_t keep) {
  size_t length;
  int c;
  for (;;) {
    c = PeekChar(in, &length);
    if (c == kEnd) return false;
    if (c == '\n') {
      in.Consume(length);
      return false;
    }
    if (!text::IsWhiteSpace(c)) break;
    in.Consume(length);
  }

  word->clear();
  while (c != kEnd && !text::IsWhiteSpace(c)) {
    for (size_t i = 0; i < length && word->size() < keep; ++i) {
      word->push_back(static_cast<char>(in.At(i)));
    }
    in.Consume(length);
    c = PeekChar(in, &length);
  }

  // Finish the line: white space up to and including its line feed, so that "word\r\n" reads
  // like "word\n". A second word on the line is dropped with the rest of the line.
  while (c != kEnd && c != '\n' && text::IsWhiteSpace(c)) {
    in.Consume(length);
    c = PeekChar(in, &length);
  }
  if (c == '\n') {
    in.Consume(length);
  } else if (c != kEnd) {
    in.SkipLine();
  }
  return true;
}

// The kernel refuses a process argument longer than 32 pages, and the command line that carries
// an answer is one argument of bash: a longer word can never reach Helm. One byte more than that
// is kept, so that the line still fails to start as the whole word would have made it fail.
size_t LongestWord() {
  const long page = ::sysconf(_SC_PAGESIZE);
  return 32 * static_cast<size_t>(page > 0 ? page : 4096) + 1;
}

}  // namespace

bool ReadWord(Input& in, std::string* word, size_t keep) {
  const bool found = ReadWordOfLine(in, word, keep);
  in.EndQuestion();
  return found;
}

void AskText(Console& console, std::string_view question, std::string& target) {
  console.out.Line(question);
  std::string word;
  if (ReadWord(console.in, &word, LongestWord())) target = std::move(word);
}

}  // namespace dialogue

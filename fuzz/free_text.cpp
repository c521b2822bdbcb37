// Free-text answers: the input is what the operator types, any bytes at all, read one answer a
// line with ReadWord from a ready string and with AskText from a file descriptor.
//
// Each line must give its first word (the first run of characters that are not Unicode white
// space, invalid bytes counting as ordinary characters) or nothing when it holds none, and each
// answer must take exactly one line, so that the next question reads the next line.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dialogue/ask_text.h"
#include "dialogue/console.h"
#include "dialogue/input.h"
#include "fuzz_support.h"
#include "sys/output.h"

namespace {

// Holds white space, so no answer can look like it.
constexpr std::string_view kUnchanged = " (no answer)";

std::vector<std::string> ExpectedAnswers(std::string_view data) {
  std::vector<std::string> answers;
  for (std::string_view line : fuzz::RefLines(data)) {
    std::vector<std::string> words = fuzz::RefWords(line, nullptr);
    answers.push_back(words.empty() ? std::string(kUnchanged) : std::move(words.front()));
  }
  return answers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view data(reinterpret_cast<const char*>(bytes), size);
  const std::vector<std::string> expected = ExpectedAnswers(data);

  dialogue::Input from_text{std::string(data)};
  size_t line = 0;
  while (from_text.Ensure(1)) {
    fuzz::Expect(line < expected.size(), "ReadWord read more answers than there are lines");
    std::string word;
    const bool got = dialogue::ReadWord(from_text, &word);
    if (expected[line] != (got ? word : kUnchanged)) {
      fuzz::Fail("ReadWord on line " + std::to_string(line + 1), expected[line],
                 got ? word : kUnchanged);
    }
    ++line;
  }
  fuzz::Expect(line == expected.size(), "ReadWord skipped a line");

  const int fd = fuzz::MemoryFile(data);
  dialogue::Input from_fd(fd);
  std::string written;
  sys::Output out(&written);
  dialogue::Console console{from_fd, out};
  const size_t longest_word = 32 * static_cast<size_t>(sysconf(_SC_PAGESIZE)) + 1;
  line = 0;
  while (from_fd.Ensure(1)) {
    fuzz::Expect(line < expected.size(), "AskText read more answers than there are lines");
    std::string target = std::string(kUnchanged);
    dialogue::AskText(console, "Q?", target);
    // AskText keeps no more of a word than a command line could ever carry.
    std::string want = expected[line];
    if (want != kUnchanged && want.size() > longest_word) want.resize(longest_word);
    if (want != target) fuzz::Fail("AskText on line " + std::to_string(line + 1), want, target);
    ++line;
  }
  fuzz::Expect(line == expected.size(), "AskText skipped a line");
  std::string questions;
  for (size_t i = 0; i < line; ++i) questions += "Q?\n";
  fuzz::ExpectEqual(questions, written, "the questions AskText wrote");
  close(fd);
  return 0;
}

#include "text/controls.h"

#include <gtest/gtest.h>

#include <string>

namespace text {
namespace {

TEST(Controls, EachControlCharacterShowsAsItsBytesInHex) {
  struct Case {
    std::string text;
    std::string shown;
  } cases[] = {
      {"", ""},
      {"plain text, 1=2", "plain text, 1=2"},
      // The cursor moves that could erase a summary, a bell, a delete, a tab, a carriage return.
      {"a\x1b[1A\x1b[2Kb", "a\\x1b[1A\\x1b[2Kb"},
      {"\x07\x7f\t\r", "\\x07\\x7f\\x09\\x0d"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x1f \x20", "\\x1f  "},
      // A backslash stays as typed.
      {"C:\\x1b", "C:\\x1b"},
      // C1 controls: U+009B (CSI) and U+0085 in UTF-8, and a lone 0x9B that starts no sequence.
      {"a\xc2\x9b"
       "2Jb",
       "a\\xc2\\x9b2Jb"},
      {"\xc2\x85", "\\xc2\\x85"},
      {"\x9b"
       "2J",
       "\\x9b2J"},
      // Text that is not control: U+00A0 and U+00E9, and 0x9B inside a character (U+011B).
      {"\xc2\xa0\xc3\xa9\xc4\x9b", "\xc2\xa0\xc3\xa9\xc4\x9b"},
      // Bytes above 0x9F that start no sequence are not C1 controls; they stay.
      {"\xff\xa0", "\xff\xa0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(EscapeControls(c.text), c.shown);
    EXPECT_EQ(HasControl(c.text), c.text != c.shown);
  }
}

}  // namespace
}  // namespace text

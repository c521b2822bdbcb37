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
      // The edges in a row: ~ DEL, lone 0x80 0x9F 0xA0, then U+0080 U+009F U+00A0.
      {"~\x7f\x80\x9f\xa0\xc2\x80\xc2\x9f\xc2\xa0",
       "~\\x7f\\x80\\x9f\xa0\\xc2\\x80\\xc2\\x9f\xc2\xa0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(EscapeShown(c.text), c.shown);
    EXPECT_EQ(HasShownEscaped(c.text), c.text != c.shown);
  }
}

// What a predicate says of the first character of each text, and how many bytes it takes.
struct Start {
  std::string text;
  bool is;
  size_t length;
};

TEST(Controls, TheEdgesOfTheControlRanges) {
  const Start cases[] = {
      {"\x1f", true, 1},
      {" ", false, 1},
      {"~", false, 1},
      {"\x7f", true, 1},
      // Lone bytes that start no sequence: 0x80 to 0x9F are C1 controls, 0xA0 and up are not.
      {"\x80", true, 1},
      {"\x9f", true, 1},
      {"\xa0", false, 1},
      {"\xbf", false, 1},
      // In UTF-8: U+007F is one byte; U+0080 to U+009F are controls of two, U+00A0 is not.
      {"\xc2\x80", true, 2},
      {"\xc2\x9f", true, 2},
      {"\xc2\xa0", false, 2},
      {"\xc2\xbf", false, 2},
      // The lead byte of U+0080 to U+00BF cut short, or before no continuation: one byte of text
      // ...
      {"\xc2", false, 1},
      {"\xc2\x7f", false, 1},
      // ... and an overlong spelling (C1 80 for "@", E0 82 80 for U+0080) is no character: its
      // lead is one byte of text, and the 0x80 after it a lone C1 control.
      {"\xc1\x80", false, 1},
      {"\xe0\x82\x80", false, 1},
      {"\x82\x80", true, 1},
  };
  for (const Start& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    size_t length = 99;
    EXPECT_EQ(IsControl(c.text, &length), c.is);
    EXPECT_EQ(length, c.length);
  }
}

TEST(Controls, BidirectionalAndInvisibleCharactersStandApart) {
  const Start cases[] = {
      // U+061C arabic letter mark, between U+061B and U+061D.
      {"\xd8\x9b", false, 2},
      {"\xd8\x9c", true, 2},
      {"\xd8\x9d", false, 2},
      // U+200B zero width space; U+200C and U+200D, the joiners, stay; U+200E, U+200F the marks.
      {"\xe2\x80\x8a", false, 3},
      {"\xe2\x80\x8b", true, 3},
      {"\xe2\x80\x8c", false, 3},
      {"\xe2\x80\x8d", false, 3},
      {"\xe2\x80\x8e", true, 3},
      {"\xe2\x80\x8f", true, 3},
      {"\xe2\x80\x90", false, 3},
      // U+202A to U+202E, the embeddings and overrides; U+2029 and U+202F around them.
      {"\xe2\x80\xa9", false, 3},
      {"\xe2\x80\xaa", true, 3},
      {"\xe2\x80\xab", true, 3},
      {"\xe2\x80\xac", true, 3},
      {"\xe2\x80\xad", true, 3},
      {"\xe2\x80\xae", true, 3},
      {"\xe2\x80\xaf", false, 3},
      // U+2060 word joiner, U+2066 to U+2069 the isolates, and what lies around them.
      {"\xe2\x81\x9f", false, 3},
      {"\xe2\x81\xa0", true, 3},
      {"\xe2\x81\xa1", false, 3},
      {"\xe2\x81\xa5", false, 3},
      {"\xe2\x81\xa6", true, 3},
      {"\xe2\x81\xa7", true, 3},
      {"\xe2\x81\xa8", true, 3},
      {"\xe2\x81\xa9", true, 3},
      {"\xe2\x81\xaa", false, 3},
      // U+FEFF zero width no-break space, between U+FEFE and U+FF00.
      {"\xef\xbb\xbe", false, 3},
      {"\xef\xbb\xbf", true, 3},
      {"\xef\xbc\x80", false, 3},
      // Text and controls are not in it; nor a cut-short U+202E, whose bytes are not the character.
      {"a", false, 1},
      {"\x1b", false, 1},
      {"\xc2\x9b", false, 2},
      {"\xe2\x80", false, 1},
      // An emoji sequence joined by U+200D stays as it is.
      {"\xf0\x9f\x91\xa9", false, 4},
  };
  for (const Start& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    size_t length = 99;
    EXPECT_EQ(IsBidiOrInvisible(c.text, &length), c.is);
    EXPECT_EQ(length, c.length);
    // Each is shown escaped when it is one of them or a control, and each of its bytes then shows.
    size_t control_length = 0;
    const bool shown_escaped = c.is || IsControl(c.text, &control_length);
    EXPECT_EQ(IsShownEscaped(c.text, &length), shown_escaped);
    if (c.is) {
      EXPECT_EQ(EscapeShown(c.text.substr(0, c.length)).size(), 4 * c.length);
    }
  }
}

TEST(Controls, BidirectionalTextShowsInTheOrderTyped) {
  struct Case {
    std::string text;
    std::string shown;
  } cases[] = {
      // An override that makes a terminal show www.example.com.
      {"\xe2\x80\xaemoc.elpmaxe.www", "\\xe2\\x80\\xaemoc.elpmaxe.www"},
      {"image.tag=\xe2\x80\xae"
       "3.2.1",
       "image.tag=\\xe2\\x80\\xae3.2.1"},
      {"de\xe2\x81\xa6mo\xe2\x81\xa9", "de\\xe2\\x81\\xa6mo\\xe2\\x81\\xa9"},
      {"\xd8\x9c\xe2\x80\x8e\xe2\x80\x8f", "\\xd8\\x9c\\xe2\\x80\\x8e\\xe2\\x80\\x8f"},
      {"a\xe2\x80\x8b"
       "b\xe2\x81\xa0"
       "c\xef\xbb\xbf",
       "a\\xe2\\x80\\x8bb\\xe2\\x81\\xa0c\\xef\\xbb\\xbf"},
      // Together with controls.
      {"\x1b\xe2\x80\xae\xc2\x9b", "\\x1b\\xe2\\x80\\xae\\xc2\\x9b"},
      // The joiners of Persian (U+200C) and of an emoji family (U+200D) stay.
      {"\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae\xd9\x88\xd8\xa7\xd9\x87\xd9\x85",
       "\xd9\x85\xdb\x8c\xe2\x80\x8c\xd8\xae\xd9\x88\xd8\xa7\xd9\x87\xd9\x85"},
      {"\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7",
       "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7"},
      // Arabic and Hebrew letters themselves are text.
      {"\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d",
       "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(EscapeShown(c.text), c.shown);
    EXPECT_EQ(HasShownEscaped(c.text), c.text != c.shown);
  }
}

}  // namespace
}  // namespace text

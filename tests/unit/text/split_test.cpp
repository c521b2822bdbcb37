/*
 * Splitting is checked for two promises: n separators always give n + 1 pieces, so empty text
 * still gives one empty piece, and the pieces are views into the caller's text, which must
 * therefore outlive them.
 */
#include "text/split.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace text {
namespace {

TEST(Split, KeepsEveryPieceEmptyOnesIncluded) {
  struct Case {
    std::string text;
    char separator;
    std::vector<std::string_view> pieces;
  } cases[] = {
      {"", ':', {""}},
      {"a", ':', {"a"}},
      {"a:b", ':', {"a", "b"}},
      {"a::b", ':', {"a", "", "b"}},
      {":", ':', {"", ""}},
      {":a:", ':', {"", "a", ""}},
      {"root:x:0:0:root:/root:/bin/bash",
       ':',
       {"root", "x", "0", "0", "root", "/root", "/bin/bash"}},
      {"one\ntwo\n", '\n', {"one", "two", ""}},
      {"a:b", ',', {"a:b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Split(c.text, c.separator), c.pieces);
  }
}

TEST(Split, ThePiecesPointIntoTheText) {
  const std::string text = "ab:cd";
  const std::vector<std::string_view> pieces = Split(text, ':');
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].data(), text.data());
  // "cd" starts at offset 3, after "ab" and the separator; a copied piece would have a different
  // address.
  EXPECT_EQ(pieces[1].data(), text.data() + 3);
}

}  // namespace
}  // namespace text

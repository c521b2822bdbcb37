#include "completion/tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "completion/line.h"

namespace completion {
namespace {

using Strings = std::vector<std::string>;

TEST(Predict, AChildTakesOverFromTheFirstCommandWord) {
  CompletionNode root;
  root.Children["cluster"].Children["create"];
  root.Children["cluster"].FlagWords = {"-force", "plain"};
  root.FlagWords = {"-help"};
  struct Case {
    std::string line;
    Strings options;
  } cases[] = {
      {"app x cluster ", {"create", "plain"}},
      {"app cluster -", {"create", "-force", "plain"}},
      {"app cluster create ", {}},
      {"app -", {"cluster", "-help"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Predict(root, SplitLine(c.line)), c.options);
  }
}

TEST(KeepMatching, ACandidateThatBeginsWithThePrefixByteForByte) {
  const Strings kCandidates = {"install", "upgrade", "-help", "-install"};
  struct Case {
    std::string prefix;
    Strings kept;
  } cases[] = {
      {"", kCandidates},     {"in", {"install"}}, {"grade", {}},  // inside a word is no match
      {"-in", {"-install"}}, {"In", {}},          {"install", {"install"}},
      {"installer", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    EXPECT_EQ(KeepMatching(kCandidates, c.prefix), c.kept);
  }
}

}  // namespace
}  // namespace completion

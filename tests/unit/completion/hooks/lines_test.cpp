#include "completion/hooks/lines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "file_text.h"
#include "scratch_dir.h"

namespace completion::hooks {
namespace {

const std::string kLine = "complete -C /opt/tools/app app";
// Crosses the read block more than once, with a CRLF split over a block's end in one place.
const std::string kLong = std::string(65535, 'x') + std::string(200000, 'y');

TEST(FileHasLine, ComparesWholeLines) {
  struct Case {
    std::string name;
    std::string content;
    std::string text;
    bool found;
  } cases[] = {
      {"plain", "a\n" + kLine + "\nb\n", kLine, true},
      {"crlf", "a\r\n" + kLine + "\r\nb\r\n", kLine, true},
      {"no final newline", "a\n" + kLine, kLine, true},
      {"final cr without newline stays", "a\n" + kLine + "\r", kLine, false},
      {"blanks are not trimmed", " " + kLine + "\n", kLine, false},
      {"a longer line is not a match", kLine + " x\n", kLine, false},
      {"a prefix is not a match", "complete -C\n", kLine, false},
      {"empty file", "", kLine, false},
      {"empty line", "a\n\nb\n", "", true},
      {"no empty line after the last", "a\n", "", false},
      {"long line", "a\n" + kLong + "\r\nb", kLong, true},
      {"long line not matching its prefix", kLong + "\n", kLong.substr(0, 65535), false},
      {"cr just after a read block", std::string(65535, 'z') + "\r\n" + kLine + "\n", kLine, true},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText(dir / "rc", c.content);
    EXPECT_EQ(FileHasLine(dir / "rc", c.text), c.found);
  }
  EXPECT_FALSE(FileHasLine(dir / "missing", kLine));
  EXPECT_FALSE(FileHasLine(dir / "", kLine));  // a directory reads as nothing
}

TEST(AppendBlock, EndsAnUnfinishedLineOrLeavesAnEmptyOne) {
  ScratchDir dir;
  WriteText(dir / "unfinished", "a");
  WriteText(dir / "finished", "a\n");
  EXPECT_EQ(AppendBlock(dir / "unfinished", "x\ny"), sys::Error());
  EXPECT_EQ(AppendBlock(dir / "finished", "x"), sys::Error());
  EXPECT_EQ(ReadText(dir / "unfinished"), "a\nx\ny\n");
  EXPECT_EQ(ReadText(dir / "finished"), "a\n\nx\n");

  const auto error = AppendBlock(dir / "missing", "x");
  ASSERT_TRUE(error);
  EXPECT_EQ(error.message(), "open " + (dir / "missing") + ": No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

}  // namespace
}  // namespace completion::hooks

#pragma once

// Builders of what the black-box tests expect to see: the quoting the hooks write, the error list
// printed after failures, the words Helm receives, a readable picture of bytes for messages, and
// a comparison of texts too large for a line diff.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace e2e {

// The characters that no shell treats specially: a word made only of them goes unquoted.
inline constexpr char kShellSafe[] = "_@%+=:,./-";

// True for a non-empty word of letters, digits and kShellSafe.
bool ShellSafe(const std::string& text);

// POSIX single quoting, with every ' written as '\'', left out where nothing needs it.
std::string Quote(const std::string& text);

// fish single quoting, where a backslash escapes a quote or another backslash.
std::string FishQuote(const std::string& text);

// Standard output after a failure gathered from the shells: the error list and a newline.
std::string Errors(const std::vector<std::string>& messages);

// `text` with every occurrence of each key replaced by its value, keys in their order.
std::string Fill(std::string text, const std::map<std::string, std::string>& values);

// The inode of `path` itself (a link is not followed); 0 when there is nothing there.
ino_t Inode(const std::filesystem::path& path);

// The arguments Helm receives for a command line with ordinary answers: its words after "helm",
// with the double quotes around the url host removed, as the shell removes them.
std::vector<std::string> HelmArgs(const std::string& line);

// Bytes as a message shows them: quoted, with line ends, tabs and control bytes escaped, and long
// texts cut to their two ends after their size.
std::string Visible(const std::string& bytes);
// Whether `actual` holds exactly the bytes of `expected`; where not, a message of one line: both
// sizes and digests, and the first byte that differs with some of each text around it. For texts of
// megabytes, where a failed EXPECT_EQ builds a line diff whose memory grows with the product of
// their line counts.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected);
// Arguments as a message shows them, each in brackets, so that blanks and empty ones show.
std::string Visible(const std::vector<std::string>& args);

}  // namespace e2e

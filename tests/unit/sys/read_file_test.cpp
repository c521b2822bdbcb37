#include "sys/read_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "file_text.h"
#include "scratch_dir.h"

namespace sys {
namespace {

TEST(ReadSmallFile, WholeFileInPlaceOfWhatTheStringHeld) {
  ScratchDir dir;
  // More than one step of the read, and a file of /proc, whose size stat does not tell.
  const std::string content = std::string(5000, 'a') + "\n" + std::string(4095, 'b');
  WriteText(dir / "file", content);
  std::string read = "what was there";
  EXPECT_EQ(ReadSmallFile(dir / "file", &read), Error());
  EXPECT_EQ(read, content);
  WriteText(dir / "empty", "");
  EXPECT_EQ(ReadSmallFile(dir / "empty", &read), Error());
  EXPECT_EQ(read, "");
  EXPECT_EQ(ReadSmallFile("/proc/self/stat", &read), Error());
  EXPECT_TRUE(read.starts_with(std::to_string(::getpid()) + " (")) << read;

  EXPECT_EQ(ReadSmallFile(dir / "missing", &read),
            "open " + (dir / "missing") + ": No such file or directory");
  EXPECT_EQ(ReadSmallFile(dir.path(), &read), "read " + dir.path() + ": Is a directory");
  EXPECT_EQ(read, "");
}

}  // namespace
}  // namespace sys

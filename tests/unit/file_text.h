#pragma once

// Whole files as text, for tests that lay a file out and look at what became of it.

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

// Makes the file at `path` hold exactly `content`; with `mode`, gives it those permission bits.
inline void WriteText(const std::string& path, const std::string& content, mode_t mode = 0) {
  std::ofstream(path, std::ios::binary) << content;
  if (mode != 0) ::chmod(path.c_str(), mode);
}

// What the file at `path` holds; "" when it cannot be read.
inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

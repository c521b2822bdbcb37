#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace testing_shell {

// What a real shell makes of `printf '%s\0' <quoted>`: the words it passes on, each ended by
// NUL. `shell` is "bash" or "fish".
inline std::string ShellWords(const std::string& shell, const std::string& quoted) {
  // popen goes through /bin/sh: the script travels in the environment to stay out of its way.
  setenv("APP_QUOTE_SCRIPT", ("printf '%s\\0' " + quoted).c_str(), 1);
  FILE* pipe = popen((shell + " -c \"$APP_QUOTE_SCRIPT\"").c_str(), "r");
  std::string out;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  pclose(pipe);
  return out;
}

inline std::string BashWords(const std::string& quoted) { return ShellWords("bash", quoted); }

}  // namespace testing_shell

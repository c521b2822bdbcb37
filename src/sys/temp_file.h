#pragma once

#include <string>
#include <string_view>

#include "sys/error.h"
#include "sys/fd.h"

namespace sys {

// A new file that only its owner may read and write, whose name is removed when this goes out of
// scope unless Keep was called, so that no copy of what it held stays behind on any path but
// SIGKILL.
class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  // How the name goes on after the prefix.
  enum class Suffix {
    kDigits,  // decimal digits, as many as the random number has
    kToken,   // exactly kTokenLength lower-case hexadecimal digits
  };
  static constexpr size_t kTokenLength = 16;

  // Creates the file in `dir`, named `prefix` followed by a random suffix that makes it new.
  Error Create(std::string_view dir, std::string_view prefix, Suffix suffix = Suffix::kDigits);
  int fd() const { return fd_.get(); }
  const std::string& path() const { return path_; }
  // Closes the file, reporting what a delayed write failure shows only here.
  Error Close();
  // Forgets the name, which no longer stands for this file: it has been renamed to where it is
  // kept, or removed already.
  void Keep() { path_.clear(); }

 private:
  Fd fd_;
  std::string path_;
};

}  // namespace sys

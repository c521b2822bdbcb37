#pragma once

#include <string>
#include <vector>

namespace completion::hooks {

// The failures of several independent steps, reported together.
class ErrorList {
 public:
  void Append(std::string error) { errors_.push_back(std::move(error)); }
  bool empty() const { return errors_.empty(); }
  // "1 error occurred:\n\t* <error>\n\n", or "<n> errors occurred:\n\t* <first>\n\t* ...\n\n".
  std::string Text() const;

 private:
  std::vector<std::string> errors_;
};

}  // namespace completion::hooks

#pragma once

#include <cstdint>
#include <optional>

namespace dialogue {

// Decides a menu answer while its line is read, byte by byte, in constant memory: carriage
// returns and line feeds are ignored, blanks around the answer are trimmed, an empty answer
// picks the default, and anything else must be one decimal number, with an optional sign,
// between 1 and the number of options. However long the line, its length alone never changes
// the outcome.
class MenuAnswer {
 public:
  MenuAnswer(int64_t count, int64_t default_number)
      : count_(count), default_number_(default_number) {}

  void Add(char byte);
  // The option number the bytes so far pick (`default_number` for an empty answer); nothing
  // when they do not fit.
  std::optional<int64_t> Result() const;

 private:
  enum class State {
    kBefore,   // only blanks so far
    kNumber,   // inside the answer
    kAfter,    // blanks after the answer
    kRefused,  // nothing the rest of the line brings can make it fit
  };

  int64_t count_;
  int64_t default_number_;
  State state_ = State::kBefore;
  bool negative_ = false;
  bool has_digits_ = false;
  int64_t value_ = 0;  // leading zeros add nothing; past 64 bits the answer is refused
};

}  // namespace dialogue

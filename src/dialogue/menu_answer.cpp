#include "dialogue/menu_answer.h"

#include <limits>

namespace dialogue {

void MenuAnswer::Add(char byte) {
  if (byte == '\r' || byte == '\n' || state_ == State::kRefused) return;
  if (byte == ' ') {
    if (state_ == State::kNumber) state_ = State::kAfter;
    return;
  }
  if (state_ == State::kAfter) {
    // A blank inside the trimmed answer: more than one answer.
    state_ = State::kRefused;
    return;
  }
  if (state_ == State::kBefore) {
    state_ = State::kNumber;
    if (byte == '+' || byte == '-') {
      negative_ = byte == '-';
      return;
    }
  }
  if (byte < '0' || byte > '9') {
    state_ = State::kRefused;
    return;
  }
  has_digits_ = true;
  const int digit = byte - '0';
  if (value_ > (std::numeric_limits<int64_t>::max() - digit) / 10) {
    // Beyond the 64-bit range, as a negative number beyond it is: never an option.
    state_ = State::kRefused;
    return;
  }
  value_ = value_ * 10 + digit;
}

std::optional<int64_t> MenuAnswer::Result() const {
  if (state_ == State::kBefore) return default_number_;
  // A negative number, minus zero included, is below the first option.
  if (state_ == State::kRefused || !has_digits_ || negative_) return std::nullopt;
  if (value_ < 1 || value_ > count_) return std::nullopt;
  return value_;
}

}  // namespace dialogue

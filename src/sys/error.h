#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sys {

// The outcome of a step that may fail: nothing when it succeeded, else the text that says what
// failed. True when it failed, so that each call reads `if (auto error = Step()) return error;`.
// Values a step produces travel through its out-parameters.
class [[nodiscard]] Error {
 public:
  Error() = default;
  // A failure described by `message`; implicit, so that a step returns its error text as is.
  Error(std::string message)
      : message_(std::move(message)) {}  // NOLINT(google-explicit-constructor)

  explicit operator bool() const { return message_.has_value(); }
  // What failed; only for an error that holds one.
  const std::string& message() const { return *message_; }
  friend bool operator==(const Error&, const Error&) = default;

 private:
  std::optional<std::string> message_;
};

// "<what>: <the system's reason for `error`>": the one shape of every message that carries the
// system's error number, where `what` names the operation and, when there is one, its object.
std::string ErrorText(std::string_view what, int error);

// "<operation> <path>: <the system's reason for `error`>".
std::string ErrorText(std::string_view operation, std::string_view path, int error);

}  // namespace sys

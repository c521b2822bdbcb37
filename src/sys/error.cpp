#include "sys/error.h"

#include <cstring>

namespace sys {

std::string ErrorText(std::string_view what, int error) {
  std::string text(what);
  text += ": ";
  text += std::strerror(error);
  return text;
}

std::string ErrorText(std::string_view operation, std::string_view path, int error) {
  std::string what(operation);
  what += ' ';
  what += path;
  return ErrorText(what, error);
}

}  // namespace sys

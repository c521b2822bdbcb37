/*
 * Builds the text of a failed system call, such as "read a: No such file or directory" for ENOENT.
 */
#include "sys/error.h"

#include <cstring>

namespace sys {

std::string ErrorText(std::string_view operation, std::string_view path, int error) {
  std::string text(operation);
  text += ' ';
  text += path;
  text += ": ";
  text += std::strerror(error);
  return text;
}

}  // namespace sys

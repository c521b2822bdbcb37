#include "sys/output.h"

#include "sys/console_write.h"

namespace sys {

void Output::Write(std::string_view text) {
  if (buffer_ != nullptr) {
    buffer_->append(text);
    return;
  }
  // Ignored, as this class promises: nothing is left to report a closed console on, nor a
  // console that took nothing until a stop gave up on it.
  static_cast<void>(WriteToConsole(fd_, text, "output"));
}

void Output::Line(std::string_view text) {
  // One write per line keeps a line whole on a console shared with a child's output.
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  Write(line);
}

}  // namespace sys

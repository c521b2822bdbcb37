#pragma once

#include <string>
#include <string_view>

namespace sys {

// The mark that every process of one Helm line carries in its environment, APP_LINE and a value
// that no other line, of this run or of any other, shares: the tool's process ID, a random token
// drawn once per run, and the line's number. A process inherits it from the line's shell without
// knowing; one that changed its environment wholesale (a new exec, a set-user-ID program whose
// environment the tool may not read) has lost it, and is then not taken for the line's.
class LineMark {
 public:
  // A mark for a line about to start, not given out before in this run.
  static LineMark Next();

  // The whole environment entry, "APP_LINE=<value>".
  const std::string& entry() const { return entry_; }

  // True when `environment`, NUL-separated entries as /proc/<pid>/environ holds them, has this
  // mark as one whole entry.
  bool In(std::string_view environment) const;

 private:
  explicit LineMark(std::string entry) : entry_(std::move(entry)) {}
  std::string entry_;
};

}  // namespace sys

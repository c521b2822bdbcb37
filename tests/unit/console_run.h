#pragma once

// Runs an install or upgrade end to end against a scripted console and a recording runner.

#include <string>
#include <string_view>
#include <vector>

#include "dialogue/console.h"
#include "dialogue/input.h"
#include "sys/error.h"
#include "sys/output.h"

struct Recorded {
  std::string out;
  std::vector<std::string> lines;
  int result = 0;
};

// Runs a command with `answers` as its input; the line whose text contains `fail_on` fails.
template <typename RunFn>
Recorded RunWith(RunFn run_command, const std::string& answers, const std::string& fail_on = "") {
  Recorded recorded;
  dialogue::Input in(answers);
  sys::Output out(&recorded.out);
  dialogue::Console console{in, out};
  recorded.result = run_command(console, [&](std::string_view line) -> sys::Error {
    recorded.lines.emplace_back(line);
    if (!fail_on.empty() && line.find(fail_on) != std::string_view::npos)
      return std::string("exit status 1");
    return {};
  });
  return recorded;
}

#pragma once

#include <string_view>

#include "sys/error.h"

namespace sys {

// Writes all of `data` to `fd` as WriteAll does, except that a held stop never waits behind it
// for good: while the calling thread holds a stop signal, a terminal, pipe or socket that takes
// nothing is watched together with the stop signals, and the write gives up kStopGracePeriod
// after a stop comes, or as soon as it would wait when one was pending before it began. The
// stop stays pending for its holder. `fd`'s own description is never made non-blocking.
Error WriteToConsole(int fd, std::string_view data, std::string_view path);

}  // namespace sys

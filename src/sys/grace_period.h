#pragma once

#include <chrono>

namespace sys {

// How long, once a stop has come, the tool still waits for what it cannot hurry: whatever a
// stopped line left holding the line's output, or a console that takes none of the tool's own
// write. Then it gives up on that and the run ends; without a stop it waits however long.
inline constexpr std::chrono::seconds kStopGracePeriod{10};

}  // namespace sys

#pragma once

#include <string>
#include <vector>

namespace sys {

// The entries of `base` (a NULL-ended array of "NAME=value", as environ) followed by those of
// `extra`; where a name occurs twice only the later entry is kept, in its place, and every other
// entry keeps its order. Linear in the number of entries, so that a large environment costs each
// line little.
std::vector<std::string> MergeEnvironment(char* const* base, const std::vector<std::string>& extra);

}  // namespace sys

#pragma once

#include <string_view>

namespace deploy {

// The registry the charts pull their images from when the operator names none.
inline constexpr std::string_view defaultImageRegistry = "registry.vek.local";

// The cluster-internal DNS suffix of the main chart's url host.
inline constexpr std::string_view internalDomainSuffix = "cluster.local";

}  // namespace deploy

#include "sys/environment.h"

#include <string_view>
#include <unordered_map>

namespace sys {

std::vector<std::string> MergeEnvironment(char* const* base,
                                          const std::vector<std::string>& extra) {
  std::vector<std::string_view> entries;
  for (char* const* entry = base; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  entries.insert(entries.end(), extra.begin(), extra.end());
  // An entry without "=" is a name of its own, the whole entry.
  const auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  std::unordered_map<std::string_view, size_t> last;
  last.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) last[name_of(entries[i])] = i;
  std::vector<std::string> merged;
  merged.reserve(last.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    if (last.find(name_of(entries[i]))->second == i) merged.emplace_back(entries[i]);
  }
  return merged;
}

}  // namespace sys

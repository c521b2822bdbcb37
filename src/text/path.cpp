/*
 * Cleans, joins and splits paths purely as text, so "a/link/.." becomes "a" even where link is a
 * symbolic link to another place.
 */
#include "text/path.h"

#include <vector>

namespace text {

std::string CleanPath(std::string_view path) {
  const bool rooted = path.starts_with("/");
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    // For the last element this is one past the size, which ends the loop.
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // "../a/../../b" becomes "../../b": the second ".." removes "a", while the third finds only
      // ".." before it and is kept.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);  // a relative path may climb above its start; "/.." is "/"
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string clean = rooted ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) clean += '/';
    clean += parts[i];
  }
  return clean.empty() ? "." : clean;
}

// An absolute `name` does not replace `base`: "/a" and "/b" give "/a/b". An empty `base` makes the
// result absolute.
std::string JoinPath(std::string_view base, std::string_view name) {
  std::string joined(base);
  joined += '/';
  joined += name;
  return CleanPath(joined);
}

std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace text

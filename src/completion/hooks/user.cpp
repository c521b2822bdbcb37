#include "completion/hooks/user.h"

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <vector>

#include "sys/read_file.h"
#include "text/path.h"
#include "text/split.h"

namespace completion::hooks {
namespace {

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

std::optional<std::string> HomeFromPasswd(std::string_view passwd, uid_t uid) {
  size_t start = 0;
  while (start < passwd.size()) {
    size_t end = passwd.find('\n', start);
    if (end == std::string_view::npos) end = passwd.size();
    const std::vector<std::string_view> fields =
        text::Split(passwd.substr(start, end - start), ':');
    // When the last line has no "\n", this lands one past the end, which also ends the loop.
    start = end + 1;
    // The home is the sixth field, so shorter lines, blank ones included, are skipped.
    if (fields.size() < 6) continue;
    const std::string_view id = fields[2];
    uid_t value = 0;
    const auto [rest, error] = std::from_chars(id.data(), id.data() + id.size(), value);
    // The whole field must be a number that fits uid_t: "10x" parses as 10 but leaves "x", so the
    // line is skipped rather than matched to user 10.
    if (id.empty() || error != std::errc() || rest != id.data() + id.size()) continue;
    if (value == uid) return std::string(fields[5]);
  }
  return std::nullopt;
}

UserDirs SettleUserDirs(const std::optional<std::string>& database_home, const char* home,
                        const char* user, const char* xdg_config_home) {
  UserDirs dirs;
  if (database_home) {
    // An entry without a home directory gives no place for start-up files.
    if (database_home->empty()) return dirs;
    dirs.home = *database_home;
  } else {
    if (!IsSet(home) || !IsSet(user)) return dirs;
    dirs.home = home;
  }
  dirs.known = true;
  if (IsSet(xdg_config_home)) dirs.xdg_config_home = xdg_config_home;
  return dirs;
}

std::string ConfigHome(const UserDirs& user) {
  if (!user.known) return "";
  if (!user.xdg_config_home.empty()) return user.xdg_config_home;
  return text::JoinPath(user.home, ".config");
}

UserDirs CurrentUserDirs() {
  std::string passwd;
  std::optional<std::string> database_home;
  // An unreadable database has no entry for anyone.
  if (!sys::ReadSmallFile("/etc/passwd", &passwd))
    database_home = HomeFromPasswd(passwd, ::getuid());
  return SettleUserDirs(database_home, std::getenv("HOME"), std::getenv("USER"),
                        std::getenv("XDG_CONFIG_HOME"));
}

}  // namespace completion::hooks

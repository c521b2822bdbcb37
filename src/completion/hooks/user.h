#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace completion::hooks {

// Where the current user's shell start-up files are.
struct UserDirs {
  // False when the current user cannot be determined; then there are no directories at all.
  bool known = false;
  std::string home;
  // XDG_CONFIG_HOME as the environment gives it; "" when it is unset or empty.
  std::string xdg_config_home;
};

// The configuration home: XDG_CONFIG_HOME when it is not empty, else ".config" in the home; ""
// when the user is not known.
std::string ConfigHome(const UserDirs& user);

// The home directory that the user database text `passwd` (lines of "name:password:uid:gid:
// gecos:home:shell") records for `uid`: the first entry for it, or nothing when there is none.
std::optional<std::string> HomeFromPasswd(std::string_view passwd, uid_t uid);

// Settles the directories from the database's home for the user, falling back to the HOME and
// USER variables (both needed) only when the database has no entry. Null means unset.
UserDirs SettleUserDirs(const std::optional<std::string>& database_home, const char* home,
                        const char* user, const char* xdg_config_home);

// The directories of the process's user, read from "/etc/passwd" itself (the C library's lookup
// does not work in a static executable) and from the environment.
UserDirs CurrentUserDirs();

}  // namespace completion::hooks

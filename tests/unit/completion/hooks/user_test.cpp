#include "completion/hooks/user.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace completion::hooks {
namespace {

TEST(HomeFromPasswd, TakesTheFirstEntryForTheId) {
  const std::string passwd =
      "root:x:0:0:root:/root:/bin/bash\n"
      "broken line\n"
      "short:x:1000:1000\n"
      "op:x:1000:1000:Operator,,,:/home/op:/bin/zsh\n"
      "again:x:1000:1000::/home/again:/bin/sh\n"
      "big:x:99999999999999999999:1::/home/big:/bin/sh\n"
      "signed:x:+5:1::/home/signed:/bin/sh\n"
      "nohome:x:7:7:::/bin/sh\n"
      "last:x:42:42::/srv/last";  // no final line feed
  EXPECT_EQ(HomeFromPasswd(passwd, 0), "/root");
  // The short line also has id 1000 but stops before the home field, so it is passed over and the
  // next full entry wins.
  EXPECT_EQ(HomeFromPasswd(passwd, 1000), "/home/op");
  EXPECT_EQ(HomeFromPasswd(passwd, 42), "/srv/last");
  EXPECT_EQ(HomeFromPasswd(passwd, 7), "");
  // An id must be plain digits, so +5 does not match 5.
  EXPECT_EQ(HomeFromPasswd(passwd, 5), std::nullopt);
  EXPECT_EQ(HomeFromPasswd(passwd, 54321), std::nullopt);
  EXPECT_EQ(HomeFromPasswd("", 0), std::nullopt);
}

TEST(SettleUserDirs, TheDatabaseWinsAndTheEnvironmentStandsInOnlyWithoutAnEntry) {
  struct Case {
    std::string name;
    std::optional<std::string> database_home;
    const char* home;
    const char* user;
    const char* xdg;
    bool known;
    std::string expected_home;
    std::string config_home;
  } cases[] = {
      {"database", "/home/op", "/elsewhere", "op", nullptr, true, "/home/op", "/home/op/.config"},
      {"database with xdg", "/home/op", nullptr, nullptr, "/xdg", true, "/home/op", "/xdg"},
      {"empty xdg", "/home/op", nullptr, nullptr, "", true, "/home/op", "/home/op/.config"},
      {"entry without a home", "", "/h", "op", "/xdg", false, "", ""},
      {"no entry", std::nullopt, "/h/", "op", nullptr, true, "/h/", "/h/.config"},
      {"no entry, no USER", std::nullopt, "/h", nullptr, "/xdg", false, "", ""},
      {"no entry, empty USER", std::nullopt, "/h", "", "/xdg", false, "", ""},
      {"no entry, empty HOME", std::nullopt, "", "op", "/xdg", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UserDirs dirs = SettleUserDirs(c.database_home, c.home, c.user, c.xdg);
    EXPECT_EQ(dirs.known, c.known);
    EXPECT_EQ(dirs.home, c.expected_home);
    EXPECT_EQ(ConfigHome(dirs), c.config_home);
  }
}

}  // namespace
}  // namespace completion::hooks

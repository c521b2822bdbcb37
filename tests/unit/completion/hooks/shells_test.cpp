#include "completion/hooks/shells.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "file_text.h"
#include "scratch_dir.h"

namespace completion::hooks {
namespace {

TEST(HookTexts, PlainPathsAsTheyAreOthersQuotedForBothReadings) {
  EXPECT_EQ(BashLine("app", "/opt/tools/app"), "complete -C /opt/tools/app app");
  EXPECT_EQ(ZshLine("app", "/opt/tools/app"), "complete -o nospace -C /opt/tools/app app");
  EXPECT_EQ(BashLine("app", "/tmp/a b/app"), "complete -C ''\\''/tmp/a b/app'\\''' app");
  EXPECT_EQ(ZshLine("app", "/x/$(id)/app"), "complete -o nospace -C ''\\''/x/$(id)/app'\\''' app");
}

TEST(HookTexts, TheFishFile) {
  EXPECT_EQ(FishScript("app", "/opt/tools/app"),
            "\n"
            "function __complete_app\n"
            "    set -lx COMP_LINE (string join -- ' ' (commandline -o))\n"
            "    test (commandline -ct) = \"\"\n"
            "    and set COMP_LINE \"$COMP_LINE \"\n"
            "    /opt/tools/app\n"
            "end\n"
            "complete -c app -a \"(__complete_app)\"\n");
  EXPECT_NE(FishScript("app", "/tmp/it's here/app").find("\n    '/tmp/it\\'s here/app'\n"),
            std::string::npos);
  EXPECT_EQ(FishFile(FishTarget{"/xdg/fish"}, "app"), "/xdg/fish/completions/app.fish");
}

TEST(FindShellTargets, OneBashFileInOrderThenZshThenFish) {
  const ScratchDir home;
  const auto touch = [&](const std::string& name) { WriteText(home / name, "\n"); };
  const UserDirs user{true, home.path(), home / ".config"};

  const auto kinds = [&] {
    std::string found;
    for (const ShellTarget& target : FindShellTargets(user)) {
      if (const auto* bash = std::get_if<BashTarget>(&target)) found += "bash:" + bash->file + " ";
      if (const auto* zsh = std::get_if<ZshTarget>(&target)) found += "zsh:" + zsh->file + " ";
      if (const auto* fish = std::get_if<FishTarget>(&target)) found += "fish:" + fish->dir + " ";
    }
    return found;
  };
  const std::string& h = home.path();
  EXPECT_EQ(kinds(), "");
  std::filesystem::create_directories(home / ".config");
  touch(".config/fish");  // a file, not a fish directory
  EXPECT_EQ(kinds(), "");
  touch(".profile");
  EXPECT_EQ(kinds(), "bash:" + h + "/.profile ");
  touch(".bash_login");
  EXPECT_EQ(kinds(), "bash:" + h + "/.bash_login ");
  std::filesystem::create_directory(home / ".bash_profile");  // any kind of entry counts
  EXPECT_EQ(kinds(), "bash:" + h + "/.bash_profile ");
  std::filesystem::create_symlink(home / ".profile", home / ".bashrc");
  touch(".zshrc");
  std::filesystem::remove(home / ".config/fish");
  std::filesystem::create_directory(home / ".config/fish");
  EXPECT_EQ(kinds(), "bash:" + h + "/.bashrc zsh:" + h + "/.zshrc fish:" + h + "/.config/fish ");

  EXPECT_TRUE(FindShellTargets(UserDirs{}).empty());
}

}  // namespace
}  // namespace completion::hooks

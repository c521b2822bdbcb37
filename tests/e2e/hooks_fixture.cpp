#include "hooks_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

namespace fs = std::filesystem;

namespace e2e {

std::string BashLine(const std::string& app) { return "complete -C " + Quote(Quote(app)) + " app"; }

std::string ZshLine(const std::string& app) {
  return "complete -o nospace -C " + Quote(Quote(app)) + " app";
}

std::string ZshBlock(const std::string& app) {
  return "\n" + kCompinit + "\n" + kAutoload + "\n" + ZshLine(app) + "\n";
}

std::string FishFile(const std::string& app) {
  return "\n"
         "function __complete_app\n"
         "    set -lx COMP_LINE (string join -- ' ' (commandline -o))\n"
         "    test (commandline -ct) = \"\"\n"
         "    and set COMP_LINE \"$COMP_LINE \"\n"
         "    " +
         FishQuote(app) +
         "\n"
         "end\n"
         "complete -c app -a \"(__complete_app)\"\n"
         "\n";
}

std::vector<std::string> ErrorMessages(const std::string& out) {
  static const std::regex head(R"(^(\d+) errors? occurred:\n\t\* )");
  std::smatch m;
  const std::string tail = "\n\n\n";
  // Head and tail must both be present, which keeps the body length computed below from wrapping
  // under zero.
  if (!std::regex_search(out, m, head) ||
      out.size() < static_cast<size_t>(m.length(0)) + tail.size() ||
      out.compare(out.size() - tail.size(), tail.size(), tail) != 0) {
    ADD_FAILURE() << "not an error list: \"" << out << "\"";
    return {};
  }
  const size_t start = static_cast<size_t>(m.length(0));
  const std::string body = out.substr(start, out.size() - tail.size() - start);
  std::vector<std::string> messages;
  for (size_t from = 0;;) {
    const size_t next = body.find("\n\t* ", from);
    // On the last message `next` is npos, and substr clamps the huge count to the end. For "a\n\t*
    // b", `next` is 1, giving "a", then `from` becomes 5, giving "b".
    messages.push_back(body.substr(from, next - from));
    if (next == std::string::npos) break;
    from = next + 4;
  }
  const size_t count = std::stoul(m[1]);
  EXPECT_EQ(count, messages.size()) << out;
  // Rebuilding the whole text catches what the pattern tolerates, such as "1 errors".
  EXPECT_EQ(out, Errors(messages)) << "count word or layout";
  return messages;
}

void ExpectNamesPath(const std::string& message, const fs::path& path) {
  const size_t at = message.find(path.string());
  ASSERT_NE(at, std::string::npos) << "\"" << message << "\" does not name " << path;
  EXPECT_GT(at, 0u) << "no operation before the path: " << message;
  EXPECT_GT(message.size(), at + path.string().size()) << "no reason after the path: " << message;
}

bool Exists(const fs::path& path) {
  struct stat info;
  // lstat does not follow links, so a dangling symlink counts as existing.
  return ::lstat(path.c_str(), &info) == 0;
}

unsigned Umask() {
  // The mask can only be read by setting it, so it is briefly 0 for the whole process.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

std::string AppAt(const StrangerHome& home, const std::string& relative) {
  return fs::canonical(home.CopyApp(relative)).string();
}

RunResult RunAs(const StrangerHome& home, const std::string& app,
                const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env) {
  e2e::RunOptions options = home.Options({app});
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  for (const auto& [name, value] : env) options.set_env[name] = value;
  return e2e::Run(options);
}

void GiveToRoot(const fs::path& path, unsigned mode, gid_t group) {
  // Ownership goes first because changing it can clear set-id bits that `mode` may carry.
  ASSERT_EQ(::lchown(path.c_str(), 0, group), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(mode)), 0) << path;
}

void ExpectSuccess(const RunResult& result) {
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

}  // namespace e2e

// Quoting: the input is one word, any bytes, as it would reach ShellQuote and FishQuote (the
// path of the binary in the completion hooks) or QuoteAnswer (an operator's answer in a Helm
// command line).
//
// In process, every word is read back with small parsers of the shells' quoting rules (bash's
// $'...' form too, for a word with a control, bidirectional or invisible character), which must
// give the word again and must meet no character that the shell would treat as syntax or expand.
// With APP_FUZZ_SHELLS naming shells ("bash", "fish" or both), each input also goes through the
// real shells; that is too slow for fuzzing and is meant for replaying a sample of the corpus.

#include "deploy/quote.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "text/controls.h"
#include "text/shell_quote.h"

namespace {

// The characters the tool leaves unquoted; none of them means anything to bash where they stand.
bool IsPlain(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
}

bool IsPlainForFish(char c) { return IsPlain(c) && c != '%'; }

// What a POSIX shell makes of `quoted`, one word on a command line: plain characters, '...' taken
// literally, and a backslash taking the next byte literally. False for anything else (a blank,
// $, `, ", *, ~ and the like unquoted, an unfinished quote), since the shell would act on it.
bool PosixWord(std::string_view quoted, std::string* word) {
  word->clear();
  for (size_t i = 0; i < quoted.size(); ++i) {
    const char c = quoted[i];
    if (c == '\'') {
      const size_t close = quoted.find('\'', i + 1);
      if (close == std::string_view::npos) return false;
      word->append(quoted.substr(i + 1, close - i - 1));
      i = close;
    } else if (c == '\\') {
      // A backslash before a line feed joins lines instead of quoting.
      if (i + 1 == quoted.size() || quoted[i + 1] == '\n') return false;
      word->push_back(quoted[++i]);
    } else if (IsPlain(c)) {
      word->push_back(c);
    } else {
      return false;
    }
  }
  return true;
}

// The same for fish: inside '...' only \\ and \' are escapes, and a backslash before anything
// else stays; outside, only plain characters other than % (which fish may expand).
bool FishWord(std::string_view quoted, std::string* word) {
  word->clear();
  for (size_t i = 0; i < quoted.size(); ++i) {
    const char c = quoted[i];
    if (c == '\'') {
      for (++i;; ++i) {
        if (i == quoted.size()) return false;
        if (quoted[i] == '\'') break;
        if (quoted[i] == '\\' && i + 1 < quoted.size() &&
            (quoted[i + 1] == '\\' || quoted[i + 1] == '\'')) {
          ++i;
        }
        word->push_back(quoted[i]);
      }
    } else if (IsPlainForFish(c)) {
      word->push_back(c);
    } else {
      return false;
    }
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether the character at `at` must not stand raw on a line the operator reads: a control
// character, or one that reorders the text around it or shows as nothing (fuzz_support's reading,
// not the product's). `length` is the bytes it takes.
bool MustNotStandRaw(std::string_view text, size_t at, size_t* length) {
  if (text::IsControl(text.substr(at), length)) return true;
  const fuzz::RefChar c = fuzz::RefDecode(text, at);
  *length = c.length;
  return fuzz::RefIsBidiOrInvisible(c);
}

// What bash makes of `quoted` in its $'...' form, the whole word: \\, \' and \xHH (one or two hex
// digits) as escapes, every other byte literal (a NUL escape too, which bash would end the word
// at: the lines that carry one never run). False for anything else: another escape (bash would
// act on it), a character left raw that MustNotStandRaw, an unfinished quote, or anything after
// it.
bool AnsiCWord(std::string_view quoted, std::string* word) {
  word->clear();
  if (!quoted.starts_with("$'")) return false;
  for (size_t i = 2; i < quoted.size(); ++i) {
    const char c = quoted[i];
    if (c == '\'') return i + 1 == quoted.size();
    size_t length = 1;
    if (MustNotStandRaw(quoted, i, &length)) return false;
    if (c != '\\') {
      word->append(quoted.substr(i, length));
      i += length - 1;
      continue;
    }
    if (++i == quoted.size()) return false;
    if (quoted[i] == '\\' || quoted[i] == '\'') {
      word->push_back(quoted[i]);
    } else if (quoted[i] == 'x' && i + 1 < quoted.size() && HexValue(quoted[i + 1]) >= 0) {
      int value = HexValue(quoted[++i]);
      if (i + 1 < quoted.size() && HexValue(quoted[i + 1]) >= 0) {
        value = value * 16 + HexValue(quoted[++i]);
      }
      word->push_back(static_cast<char>(value));
    } else {
      return false;
    }
  }
  return false;
}

bool AllOf(std::string_view word, bool (*keep)(char)) {
  for (char c : word) {
    if (!keep(c)) return false;
  }
  return true;
}

constexpr std::string_view kHome = "~/";

void CheckInProcess(std::string_view word) {
  std::string back;

  const std::string shell = text::ShellQuote(word);
  fuzz::Expect(PosixWord(shell, &back), "ShellQuote made something bash would act on");
  fuzz::ExpectEqual(word, back, "what bash reads back from ShellQuote");
  // A plain word, the empty one included, is written as it is; an empty word stays empty.
  fuzz::Expect((shell == word) == AllOf(word, IsPlain), "ShellQuote quoted a plain word or not");

  const std::string fish = text::FishQuote(word);
  fuzz::Expect(FishWord(fish, &back), "FishQuote made something fish would act on");
  fuzz::ExpectEqual(word, back, "what fish reads back from FishQuote");
  fuzz::Expect((fish == word) == AllOf(word, IsPlainForFish),
               "FishQuote quoted a plain word or not");

  // A word with a character that must not stand raw is written in bash's $'...' form, with none
  // left raw; any other, as ShellQuote writes it.
  bool escaped = false;
  for (size_t at = 0, length = 1; at < word.size() && !escaped; at += length) {
    escaped = MustNotStandRaw(word, at, &length);
  }
  fuzz::Expect(text::HasShownEscaped(word) == escaped, "HasShownEscaped");
  const std::string shown = text::ShellQuoteShown(word);
  if (escaped) {
    fuzz::Expect(AnsiCWord(shown, &back), "ShellQuoteShown made something bash would act on");
    fuzz::ExpectEqual(word, back, "what bash reads back from ShellQuoteShown");
  } else {
    fuzz::ExpectEqual(shell, shown, "ShellQuoteShown of a word without a character to escape");
  }

  // The summary leaves none of them raw, and shows a word without one as it is.
  const std::string summary = text::EscapeShown(word);
  for (size_t at = 0, length = 1; at < summary.size(); at += length) {
    fuzz::Expect(!MustNotStandRaw(summary, at, &length), "EscapeShown left a character raw");
  }
  if (!escaped) fuzz::ExpectEqual(word, summary, "EscapeShown of a word without one");

  const std::string answer = deploy::QuoteAnswer(word);
  if (word.starts_with(kHome)) {
    // The home directory prefix stays unquoted so that bash expands it; the rest is quoted.
    fuzz::Expect(answer.starts_with(kHome), "QuoteAnswer quoted a leading ~/");
    fuzz::ExpectEqual(text::ShellQuoteShown(word.substr(kHome.size())), answer.substr(kHome.size()),
                      "QuoteAnswer after ~/");
  } else {
    fuzz::ExpectEqual(shown, answer, "QuoteAnswer of a word without ~/");
  }
}

// ---- The real shells, for a replayed sample. ----

struct Shells {
  std::string bash;  // absolute paths; empty when not asked for
  std::string fish;
  std::string home;  // a private home directory whose name holds a blank
  std::string scratch;
};

Shells* shells = nullptr;

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  std::fprintf(stderr, "APP_FUZZ_SHELLS names %s, which is not on PATH\n", name.c_str());
  std::exit(2);
}

void RemoveScratch() {
  std::error_code ignored;
  if (shells != nullptr) std::filesystem::remove_all(shells->scratch, ignored);
}

// Runs `program -c script` with a fixed environment and returns its standard output.
std::string Run(const std::string& program, const std::vector<std::string>& options,
                const std::string& script, const std::string& locale) {
  std::vector<std::string> args = {program};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("-c");
  args.push_back(script);
  const char* path = std::getenv("PATH");
  std::vector<std::string> env = {
      "PATH=" + std::string(path != nullptr ? path : "/usr/bin:/bin"),
      "HOME=" + shells->home,
      "LC_ALL=" + locale,
      "XDG_CONFIG_HOME=" + shells->home + "/.config",
      "XDG_DATA_HOME=" + shells->home + "/.local/share",
      "XDG_CACHE_HOME=" + shells->home + "/.cache",
  };
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& var : env) envp.push_back(var.data());
  envp.push_back(nullptr);

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) fuzz::Fail("pipe2 failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  pid_t pid;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) fuzz::Fail("could not start " + program);
  std::string output;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(out[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    output.append(buffer, static_cast<size_t>(got));
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return output;
}

// What a shell prints for one word's count and the words, each ended by NUL.
std::string Printed(std::string_view word) {
  std::string printed =
      word.empty() ? std::string("0") : "1" + std::string(1, '\0') + std::string(word);
  printed.push_back('\0');
  return printed;
}

void CheckInRealShells(std::string_view word) {
  // A NUL cannot travel in a command line at all.
  if (word.find('\0') != std::string_view::npos) return;
  const std::string list = "; printf '%s\\0' \"$#\" \"$@\"";
  if (!shells->bash.empty()) {
    const std::string script =
        "set -- " + text::ShellQuote(word) + list + "; set -- " + deploy::QuoteAnswer(word) + list;
    const std::string answer =
        word.starts_with(kHome) ? shells->home + std::string(word.substr(1)) : std::string(word);
    for (const char* locale : {"C", "C.UTF-8"}) {
      fuzz::ExpectEqual(Printed(word) + Printed(answer), Run(shells->bash, {}, script, locale),
                        std::string("bash (") + locale + ") on: " + script);
    }
  }
  if (!shells->fish.empty()) {
    const std::string script = "set w " + text::FishQuote(word) + "; printf '%s\\0' (count $w) $w";
    fuzz::ExpectEqual(Printed(word), Run(shells->fish, {"--no-config"}, script, "C.UTF-8"),
                      "fish on: " + script);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* wanted = std::getenv("APP_FUZZ_SHELLS");
  if (wanted == nullptr || *wanted == '\0') return 0;
  shells = new Shells;
  std::stringstream names(wanted);
  std::string name;
  while (names >> name) {
    if (name == "bash") {
      shells->bash = FindOnPath(name);
    } else if (name == "fish") {
      shells->fish = FindOnPath(name);
    } else {
      std::fprintf(stderr, "APP_FUZZ_SHELLS: unknown shell %s\n", name.c_str());
      std::exit(2);
    }
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string scratch =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/app-fuzz-quote.XXXXXX";
  if (mkdtemp(scratch.data()) == nullptr) fuzz::Fail("mkdtemp failed");
  shells->scratch = scratch;
  shells->home = scratch + "/home with blank";
  if (mkdir(shells->home.c_str(), 0700) != 0) fuzz::Fail("mkdir of the home failed");
  std::atexit(RemoveScratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view word(reinterpret_cast<const char*>(bytes), size);
  CheckInProcess(word);
  if (shells != nullptr) CheckInRealShells(word);
  return 0;
}

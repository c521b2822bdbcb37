#include "harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "sys/fd.h"

extern char** environ;

namespace e2e {

std::string BuildSetting(const std::string& name) {
  // A variable that is set but empty counts as unset, so the built-in default applies.
  if (const char* value = std::getenv(name.c_str()); value != nullptr && *value != '\0') {
    return value;
  }
  if (name == "APP_BIN") return APP_BIN_DEFAULT;
  if (name == "APP_EXAMPLES") return APP_EXAMPLES_DEFAULT;
  if (name == "APP_HELM3") return APP_HELM3_DEFAULT;
  if (name == "APP_HELM4") return APP_HELM4_DEFAULT;
  return "";
}

std::string AppBin() { return BuildSetting("APP_BIN"); }

bool Installed(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the X characters in this buffer, so the path is taken from
  // it only afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "app-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
  path_ = pattern;
}

TempDir::~TempDir() {
  // Asks about the test now running, so a failure anywhere in it, even one unrelated to this
  // directory, keeps the files.
  if (::testing::Test::HasFailure()) {
    std::fprintf(stderr, "kept test directory %s\n", path_.c_str());
    return;
  }
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& content, int mode) {
  std::filesystem::create_directories(path.parent_path());
  {
    // The inner block closes the stream, so the content is written out before the mode changes.
    // Setting the mode afterwards makes it exact whatever the umask, and lets a read-only mode
    // such as 0400 be given to a new file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
  }
  ::chmod(path.c_str(), static_cast<mode_t>(mode));
}

Started::Started(const RunOptions& options) : options_(options) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    size_t eq = entry.find('=');
    env[entry.substr(0, eq)] = eq == std::string::npos ? "" : entry.substr(eq + 1);
  }
  // A test run from a shell's completion must not turn every run into a completion request.
  for (const char* name : {"COMP_LINE", "COMP_DEBUG", "COMP_POINT"}) env.erase(name);
  for (const auto& name : options.unset_env) env.erase(name);
  for (const auto& [name, value] : options.set_env) env[name] = value;
  if (options.path_prefix) env["PATH"] = *options.path_prefix + ":" + env["PATH"];
  std::vector<std::string> entries;
  for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  std::vector<std::string> args = options.argv;
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  sys::Fd input_fd;
  if (options.input_fd >= 0) {
    input_fd.reset(::fcntl(options.input_fd, F_DUPFD_CLOEXEC, 0));
  } else if (options.keep_input_open) {
    int in_pipe[2];
    if (::pipe2(in_pipe, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe: " << std::strerror(errno);
    // The answers are small: they fit in the pipe without a reader.
    if (::write(in_pipe[1], options.input.data(), options.input.size()) !=
        static_cast<ssize_t>(options.input.size())) {
      ADD_FAILURE() << "writing the input failed";
    }
    input_fd.reset(in_pipe[0]);
    input_.reset(in_pipe[1]);
  } else {
    // A file, so that the program meets a true end of input after the answers.
    char input_path[] = "/tmp/app-e2e-input-XXXXXX";
    input_fd.reset(mkostemp(input_path, O_CLOEXEC));
    ::unlink(input_path);
    if (::write(input_fd.get(), options.input.data(), options.input.size()) !=
        static_cast<ssize_t>(options.input.size())) {
      ADD_FAILURE() << "writing the input failed";
    }
    ::lseek(input_fd.get(), 0, SEEK_SET);
  }

  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  fds_[0].reset(out_pipe[0]);
  fds_[1].reset(err_pipe[0]);
  const sys::Fd out_end(out_pipe[1]), err_end(err_pipe[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.terminal.empty()) {
    posix_spawn_file_actions_adddup2(&actions, input_fd.get(), 0);
  } else {
    // Opened once the session has been made: its first terminal becomes the controlling one.
    posix_spawn_file_actions_addopen(&actions, 0, options.terminal.c_str(), O_RDWR, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out_end.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, err_end.get(), 2);
  if (options.cwd) posix_spawn_file_actions_addchdir_np(&actions, options.cwd->c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // Whatever the test run itself was started with (under nohup, by a CI that ignores some), the
  // program starts as from an ordinary shell; a test that wants a signal ignored says so itself.
  for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGCHLD}) {
    sigaddset(&defaults, signal);
  }
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // Its own process group, so a test can signal the whole tree as a terminal would; with a
  // terminal, a session of its own, whose process group is the terminal's foreground one.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(
      &attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                 (options.terminal.empty() ? POSIX_SPAWN_SETPGROUP : POSIX_SPAWN_SETSID));

  int error = posix_spawnp(&pid_, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (error != 0) {
    ADD_FAILURE() << "spawn " << argv[0] << ": " << std::strerror(error);
    pid_ = -1;
  }
}

Started::~Started() {
  // The negative number addresses the whole process group, so descendants die too and release the
  // pipes; Finish then reads the rest and reaps the child.
  if (!finished_ && pid_ > 0) {
    ::kill(-pid_, SIGKILL);
    Finish();
  }
}

void Started::CloseInput() { input_.reset(); }

bool Started::Pump(int timeout_ms) {
  std::string* sinks[2] = {&result_.out, &result_.err};
  return Stream(
      {0, 1}, [&](int stream, const char* data, size_t size) { sinks[stream]->append(data, size); },
      timeout_ms);
}

// A timeout or an interrupted poll also returns true, since the streams are still open; callers
// have to watch their own deadline. At most one read of 64 KiB is made from each ready stream per
// call.
bool Started::Stream(const std::vector<int>& streams,
                     const std::function<void(int, const char*, size_t)>& sink, int timeout_ms) {
  std::vector<pollfd> fds;
  std::vector<int> which;
  for (int stream : streams) {
    if (!fds_[stream].valid()) continue;
    fds.push_back({fds_[stream].get(), POLLIN, 0});
    which.push_back(stream);
  }
  if (fds.empty()) return false;
  const int ready = ::poll(fds.data(), fds.size(), timeout_ms);
  if (ready <= 0) return true;
  for (size_t k = 0; k < fds.size(); ++k) {
    // Hang-up and error set revents without being requested, so a stream whose writers are gone is
    // still read, and the read of 0 bytes closes it.
    if (fds[k].revents == 0) continue;
    char buffer[65536];
    const ssize_t got = ::read(fds[k].fd, buffer, sizeof buffer);
    if (got <= 0) {
      fds_[which[k]].reset();
    } else {
      sink(which[k], buffer, static_cast<size_t>(got));
    }
  }
  for (int stream : which) {
    if (fds_[stream].valid()) return true;
  }
  return false;
}

bool Started::WaitForOutput(const std::string& text, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Searches everything read so far, so a text split between two reads is found, and one that
  // arrived before the call counts at once.
  while (result_.out.find(text) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    // Looks once more because the last Pump may have delivered the text and ended the streams in
    // the same call.
    if (left <= 0 || !Pump(static_cast<int>(left)))
      return result_.out.find(text) != std::string::npos;
  }
  return true;
}

RunResult Started::Finish() {
  // A second call returns the stored result and never waits again on a process id that has been
  // reaped.
  if (finished_ || pid_ <= 0) return result_;
  finished_ = true;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options_.timeout_seconds);
  bool killed = false;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      ADD_FAILURE() << "timed out after " << options_.timeout_seconds << "s: " << options_.argv[0];
      ::kill(-pid_, SIGKILL);
      killed = true;
      break;
    }
    // Ends only when every holder of the writing ends has closed them, so a background descendant
    // that inherited them keeps this loop going until the deadline.
    if (!Pump(static_cast<int>(left))) break;
  }
  // A program that has closed its output may still be reading; the end of input lets it finish.
  CloseInput();
  // A program that closed its output may still hang: the deadline holds for its end too.
  int status = 0;
  for (;;) {
    // Without a kill the wait is a poll every 5 ms, so that the deadline can be checked. After
    // SIGKILL the end is certain and a blocking wait will do.
    const pid_t got = ::waitpid(pid_, &status, killed ? 0 : WNOHANG);
    if (got == pid_ || (got < 0 && errno != EINTR)) break;
    if (got == 0 && std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "timed out after " << options_.timeout_seconds << "s: " << options_.argv[0];
      ::kill(-pid_, SIGKILL);
      killed = true;
    } else if (got == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (WIFEXITED(status)) result_.status = WEXITSTATUS(status);
  // The shell's convention: death by SIGKILL, signal 9, gives 137. A kill for running out of time
  // is overwritten with -1 below, so the two can be told apart.
  if (WIFSIGNALED(status)) result_.status = 128 + WTERMSIG(status);
  if (killed) result_.status = -1;
  return result_;
}

Terminal::Terminal() {
  int controller = -1, terminal = -1;
  if (::openpty(&controller, &terminal, nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "openpty: " << std::strerror(errno);
    return;
  }
  controller_.reset(controller);
  terminal_.reset(terminal);
  path_ = ::ttyname(terminal);
}

bool Terminal::TypeCtrlC() const { return ::write(controller_.get(), "\x03", 1) == 1; }

Tmux::~Tmux() { Do({"kill-server"}); }

RunResult Tmux::Do(const std::vector<std::string>& args) const {
  RunOptions options;
  options.argv = {"tmux", "-S", socket_, "-f", "/dev/null"};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.timeout_seconds = 20;
  return e2e::Run(options);
}

// The temporary lives until Finish has returned, and its destructor then finds nothing left to do.
RunResult Run(const RunOptions& options) { return Started(options).Finish(); }

RunResult RunApp(std::vector<std::string> args, const std::string& input, RunOptions options) {
  // Whatever argv and input the caller put into the options is replaced; the other settings stay.
  options.argv = {AppBin()};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.input = input;
  return Run(options);
}

FakeHelm::FakeHelm(const std::filesystem::path& dir)
    : bin_(dir / "fakebin"), log_(dir / "helm.log") {
  // One line per call, each argument followed by a NUL byte; answers hold no line feed.
  WriteFile(bin_ / "helm",
            "#!/bin/bash\n"
            "{ printf '%s\\0' \"$@\"; printf '\\n'; } >> '" +
                log_.string() +
                "'\n"
                "status_file='" +
                (dir / "helm-status-").string() +
                "'\"$2\"\n"
                "if [ -f \"$status_file\" ]; then\n"
                "  echo \"fake helm: $1 $2 fails\" >&2\n"
                "  exit \"$(cat \"$status_file\")\"\n"
                "fi\n"
                "echo \"fake helm: $1 $2 done\"\n",
            0755);
}

void FakeHelm::FailOn(const std::string& release, int status) {
  // The script looks for this same path, built from its second argument, and exits with the number
  // inside. It is checked on every call, so a failure can be arranged between two runs.
  WriteFile(bin_.parent_path() / ("helm-status-" + release), std::to_string(status));
}

std::vector<std::vector<std::string>> FakeHelm::Calls() const {
  std::vector<std::vector<std::string>> calls;
  // Before the first call there is no log; the read then gives an empty string and the result is
  // an empty list.
  std::istringstream log(ReadFile(log_));
  std::string line;
  while (std::getline(log, line)) {
    std::vector<std::string> args;
    size_t start = 0;
    // Each NUL ends an argument, so empty ones survive: a line of "a", NUL, NUL gives "a" and "".
    for (size_t nul; (nul = line.find('\0', start)) != std::string::npos; start = nul + 1) {
      args.push_back(line.substr(start, nul - start));
    }
    calls.push_back(args);
  }
  return calls;
}

RunOptions Sandbox::Options() const {
  RunOptions options;
  options.cwd = dir.path().string();
  options.path_prefix = helm.bin_dir();
  return options;
}

RunResult Sandbox::Run(const std::vector<std::string>& args, const std::string& input,
                       const std::map<std::string, std::string>& env) const {
  RunOptions options = Options();
  // Added on top of the sandbox options; a PATH given here still gets the recording helm in front.
  options.set_env = env;
  return RunApp(args, input, options);
}

// Splits at whitespace only: quotes have no meaning, and runs of blanks yield no empty words.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace e2e

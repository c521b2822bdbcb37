#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sys/fd.h"

namespace e2e {

// A path handed in by the build ("APP_BIN", "APP_EXAMPLES", "APP_HELM3", "APP_HELM4"); an
// environment variable of the same name wins, so a run can point elsewhere. Empty when neither is
// set.
std::string BuildSetting(const std::string& name);

// The built binary under test.
std::string AppBin();

// Whether `program` is found on PATH.
bool Installed(const std::string& program);

// A scratch directory for one test. It is removed afterwards unless the test failed, in which
// case its path is printed so that it can be looked at.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

struct RunOptions {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH unless it holds a "/"
  std::string input;              // becomes standard input (from a file)
  std::optional<std::string> cwd;
  std::map<std::string, std::string> set_env;  // added to (or replacing in) this environment
  std::vector<std::string> unset_env;
  std::optional<std::string> path_prefix;  // put in front of PATH
  int timeout_seconds = 60;                // the child is killed past this
  // Standard input as a pipe that stays open after `input` until CloseInput() or the end, so a
  // program that reads past the answers would block.
  bool keep_input_open = false;
  // Standard input is this descriptor instead of `input` (a terminal, /dev/zero, a pipe the test
  // writes to); the test keeps and closes it.
  int input_fd = -1;
  // The path of a terminal that becomes standard input and the controlling terminal, in a
  // session of the program's own (instead of a process group of its own), so that what is
  // typed on the terminal's other side (Ctrl-C) reaches the program as from a person.
  std::string terminal;
};

// A program started in its own process group, for tests that watch its output as it arrives.
class Started {
 public:
  explicit Started(const RunOptions& options);
  ~Started();
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  // Reads until standard output holds `text`; false when `timeout_ms` passes first.
  bool WaitForOutput(const std::string& text, int timeout_ms);
  // The output read so far.
  const std::string& out() const { return result_.out; }
  pid_t pid() const { return pid_; }
  void CloseInput();
  // Reads both streams to their end and waits for the program.
  RunResult Finish();
  // Hands what arrives within `timeout_ms` on the chosen streams (0 standard output, 1 standard
  // error) to `sink` with the stream's number instead of keeping it, so that a flood need not be
  // held whole. False once the chosen streams have all ended.
  bool Stream(const std::vector<int>& streams,
              const std::function<void(int, const char*, size_t)>& sink, int timeout_ms);

 private:
  // Reads what is ready within `timeout_ms`; false once both streams have ended.
  bool Pump(int timeout_ms);

  RunOptions options_;
  pid_t pid_ = -1;
  sys::Fd input_;
  sys::Fd fds_[2];
  RunResult result_;
  bool finished_ = false;
};

// A pseudo-terminal whose far side the test types on, as an operator would.
class Terminal {
 public:
  Terminal();
  // The terminal's own side, for RunOptions::terminal.
  const std::string& path() const { return path_; }
  // Types Ctrl-C, which the terminal turns into SIGINT for its foreground process group.
  bool TypeCtrlC() const;

 private:
  sys::Fd controller_, terminal_;
  std::string path_;
};

// A tmux server of the test's own, its socket at `socket`, ended with the object.
class Tmux {
 public:
  explicit Tmux(std::string socket) : socket_(std::move(socket)) {}
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;
  // Runs tmux with `args` on the server, with no configuration file.
  RunResult Do(const std::vector<std::string>& args) const;
  // What the current pane shows.
  std::string Screen() const { return Do({"capture-pane", "-p"}).out; }

 private:
  std::string socket_;
};

// Runs a program to its end and collects its exit status and both output streams.
RunResult Run(const RunOptions& options);

// Runs the app binary with the given arguments and standard input.
RunResult RunApp(std::vector<std::string> args, const std::string& input = "",
                 RunOptions options = {});

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& content, int mode = 0644);

// A `helm` stand-in, first on PATH, that records every call's arguments and exits with 0, or with
// the status chosen for a release name (its second argument).
class FakeHelm {
 public:
  explicit FakeHelm(const std::filesystem::path& dir);
  void FailOn(const std::string& release, int status);
  // Arguments of every call so far, in order.
  std::vector<std::vector<std::string>> Calls() const;
  // For RunOptions::path_prefix.
  std::string bin_dir() const { return bin_.string(); }

 private:
  std::filesystem::path bin_;
  std::filesystem::path log_;
};

// A working directory of the test's own with a recording helm first on PATH, so that a command
// that runs when it must not shows up in the recorded calls instead of reaching a cluster.
struct Sandbox {
  TempDir dir;
  FakeHelm helm{dir.path()};

  // Options for a run in the directory with the recording helm first on PATH.
  RunOptions Options() const;
  // Runs the app binary there with the given arguments, standard input and added environment.
  RunResult Run(const std::vector<std::string>& args, const std::string& input = "",
                const std::map<std::string, std::string>& env = {}) const;
};

// Splits a line at blanks, for comparing a command line with the arguments Helm received.
std::vector<std::string> Words(const std::string& line);

}  // namespace e2e

#include "pips/cmd.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "sys/signal_policy.h"

namespace pips {
namespace {

// A temporary file standing in for one of the tool's output streams.
struct Capture {
  FILE* file = std::tmpfile();
  ~Capture() { std::fclose(file); }
  int fd() const { return fileno(file); }
  std::string Text() const {
    std::string text;
    std::rewind(file);
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    return text;
  }
};

TEST(RunCmd, ResultOutputAndEnvironment) {
  setenv("APP_CMD_TEST", "from-tool", 1);
  struct Case {
    std::string line;
    std::vector<std::string> env;
    bool ok;
    std::string out, err;
  } cases[] = {
      {"", {}, true, "", ""},
      {"printf out; printf err >&2", {}, true, "out", "err"},
      {"echo partial; exit 3", {}, false, "partial\n", ""},
      {"kill -KILL $$", {}, false, "", ""},
      {"echo \"$APP_CMD_TEST\"", {}, true, "from-tool\n", ""},
      {"echo \"$APP_CMD_TEST $X\"",
       {"APP_CMD_TEST=first", "X=1", "APP_CMD_TEST=second"},
       true,
       "second 1\n",
       ""},
      // An argument cannot carry a NUL: the line is refused instead of running cut short.
      {std::string("echo a\0; touch /tmp/app-cmd-canary", 34),
       {},
       false,
       "cmd.Start() failed with 'exec bash: Invalid argument'\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Capture out, err;
    sys::Error error = RunCmd(c.line, c.env, LineOutput{out.fd(), err.fd()});
    EXPECT_EQ(!error, c.ok) << (error ? error.message() : "");
    EXPECT_EQ(out.Text(), c.out);
    EXPECT_EQ(err.Text(), c.err);
  }
  EXPECT_NE(access("/tmp/app-cmd-canary", F_OK), 0);
}

TEST(RunCmd, StopSignalToTheToolIsPassedOnAndFailsTheLine) {
  // The line asks the tool (its parent) to stop, then waits; the shell hears the signal only if
  // the tool passes it on, and says its last words, which must still be relayed. Its exit status
  // 0 does not make the line a success.
  for (const char* signal : {"TERM", "HUP"}) {
    SCOPED_TRACE(signal);
    const std::string name = signal;
    Capture out, err;
    sys::Error error =
        RunCmd("trap 'kill $sleeper; echo \"last words on " + name + "\"; exit 0' " + name +
                   "\nsleep 30 & sleeper=$!\nkill -" + name + " $PPID\nwait\necho not stopped",
               {}, LineOutput{out.fd(), err.fd()});
    ASSERT_TRUE(error);
    EXPECT_EQ(error.message(),
              "stopped by signal: " + std::string(strsignal(name == "TERM" ? SIGTERM : SIGHUP)));
    EXPECT_EQ(out.Text(), "last words on " + name + "\n");
    EXPECT_EQ(err.Text(), "");
  }
}

TEST(RunCmd, StopSignalPendingBeforeTheStartRunsNothing) {
  sys::HeldSignals stop = sys::HoldStopSignals();
  ::kill(::getpid(), SIGTERM);
  ::unlink("/tmp/app-cmd-stopped-canary");
  Capture out, err;
  sys::Error error =
      RunCmd("touch /tmp/app-cmd-stopped-canary", {}, LineOutput{out.fd(), err.fd()});
  EXPECT_TRUE(error);
  EXPECT_EQ(out.Text(), "");
  EXPECT_NE(access("/tmp/app-cmd-stopped-canary", F_OK), 0);
  // The signal was taken: none is left to act once the hold ends.
  EXPECT_EQ(stop.TakePending(), 0);
}

}  // namespace
}  // namespace pips

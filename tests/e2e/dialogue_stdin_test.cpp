// Standard input as operators and scripts share it: a terminal where Ctrl-D ends one answer, a
// file or pipe that the next program reads on from right after the answers, an input another
// program left non-blocking, and inputs long or endless enough to exhaust memory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "harness.h"
#include "sys/fd.h"
#include "texts.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// One answer line per install question, in the order asked.
const std::vector<std::string> kAnswers = {
    "demo\n", "/k\n", "east\n", "reg:5000\n", "2\n", "1\n", "fast\n", "1\n",
    "2\n",    "3\n",  "apps\n", "2\n",        "2\n", "2\n", "\n",
};
enum Line : size_t { kMode = 4, kExport = 9, kDomain = 10, kOthers = 14 };

// The answers with some lines replaced.
std::string Answers(const std::vector<std::pair<size_t, std::string>>& replaced = {}) {
  std::string input;
  for (size_t i = 0; i < kAnswers.size(); ++i) {
    std::string answer = kAnswers[i];
    for (const auto& [line, text] : replaced) {
      if (line == i) answer = text;
    }
    input += answer;
  }
  return input;
}

using Fields = std::vector<std::pair<std::string, std::string>>;

// The summary of the install record that kAnswers fill, with some values changed.
std::string Summary(const Fields& changes = {}) {
  Fields fields = {
      {"Namespace:", "demo"},
      {"KubeConfig:", "/k"},
      {"ClusterName:", "east"},
      {"ImageRegistry:", "reg:5000"},
      {"Mode:", "HA"},
      {"Persistence:", "true"},
      {"StorageClass:", "fast"},
      {"DeployEnv:", "STDK8S"},
      {"$httpProtocol:", "http"},
      {"ExternalDomain:", "apps"},
      {"ExportType:", "Ingress"},
      {"EtcdEnabled:", "false"},
      {"RedisEnabled:", "false"},
      {"KafkaEnabled:", "false"},
      {"Others:", ""},
  };
  for (const auto& [label, value] : changes) {
    for (auto& field : fields) {
      if (field.first == label) field.second = value;
    }
  }
  std::string text = "this is your install params\n";
  for (const auto& [label, value] : fields) text += label + "\t " + value + "\n";
  return text;
}

bool Contains(const std::string& out, const std::string& text) {
  return out.find(text) != std::string::npos;
}

// A long output shown by its size and its end.
std::string Tail(const std::string& out) {
  return std::to_string(out.size()) +
         " bytes, ending: " + out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
}

// Options that run the install command in `sandbox`.
RunOptions Install(const Sandbox& sandbox, int timeout_seconds = 60) {
  RunOptions options = sandbox.Options();
  options.argv = {AppBin(), "install"};
  options.timeout_seconds = timeout_seconds;
  return options;
}

std::vector<std::string> StatFields(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The command name in parentheses may hold blanks: the fields after it start at the state.
  std::istringstream rest(stat.substr(stat.rfind(')') + 2));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

// User and system CPU time of a process so far, in milliseconds.
long CpuMillis(pid_t pid) {
  const std::vector<std::string> fields = StatFields(pid);
  if (fields.size() < 13) return -1;
  const long ticks = std::stol(fields[11]) + std::stol(fields[12]);
  return ticks * 1000 / ::sysconf(_SC_CLK_TCK);
}

// A "Vm..." figure of /proc/PID/status in KiB, or -1 when the process has no memory (any more).
long StatusKib(pid_t pid, const std::string& name) {
  std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
  }
  return -1;
}

bool Sanitized() { return APP_SANITIZED != 0; }

// Peak memory the tool may reach whatever its input.
constexpr long kPeakKib = 8 * 1024;

TEST(DialogueTerminal, CtrlDAtTheStartOfALineEndsOnlyThatAnswer) {
  Sandbox scene;
  int controller = -1, terminal = -1;
  ASSERT_EQ(::openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
  sys::Fd keyboard(controller), line(terminal);
  RunOptions options = Install(scene);
  options.input_fd = line.get();
  Started app(options);
  line.reset();

  // Each answer is typed once its question is on the screen; after a Ctrl-D the next question
  // must wait for its own line instead of passing at once.
  struct Step {
    std::string shown;
    std::string typed;
    std::string not_before_typing;  // must not appear while the question waits
  } steps[] = {
      {kNamespaceQ, "demo\n", ""},
      {kKubeConfigQ, "\x04", ""},
      {kClusterQ, "east\n", kRegistryQ},
      {kRegistryQ, "reg:5000\n", ""},
      {kModeMenu, "\x04", ""},
      {kPersistenceMenu, "1\n", kStorageQ},
      {kStorageQ, "fast\n", ""},
      {"Please select  deploy env\n", "1\n", ""},
      {"Please select  httpProtocol  http or https\n", "2\n", ""},
      {"Please select  service export type \n", "3\n", ""},
      {"Please input ExternalDomain \n", "apps\n", ""},
      {"Please select  enabled etcd\n", "2\n", ""},
      {"Please select  enabled redis \n", "2\n", ""},
      {"Please select  enabled kafka\n", "2\n", ""},
      {"Please input others args\n", "\n", ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.shown);
    ASSERT_TRUE(app.WaitForOutput(step.shown, 10000)) << app.out();
    if (!step.not_before_typing.empty()) {
      EXPECT_FALSE(app.WaitForOutput(step.not_before_typing, 300)) << app.out();
    }
    EXPECT_FALSE(sys::WriteAll(keyboard.get(), step.typed, "pipe"));
  }
  const RunResult result = app.Finish();
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(Contains(result.out, Summary({{"KubeConfig:", ""}, {"Mode:", ""}}))) << result.out;
  EXPECT_TRUE(Contains(result.out, " -n demo --kubeconfig \nfake helm: install vek done\n"))
      << result.out;
}

TEST(DialogueSharedInput, TheNextProgramReadsOnRightAfterTheAnswers) {
  // The last answer has more than one word: the rest of its line goes, and nothing after it.
  const std::string input = Answers({{kOthers, "x=1 and the rest of its line\n"}}) +
                            "first line after the answers\nsecond line\n";
  struct Case {
    const char* name;
    const char* script;
  } cases[] = {
      {"regular file", "( \"$APP\" install; cat ) < answers.txt"},
      {"pipe", "cat answers.txt | { \"$APP\" install; cat; }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox scene;
    WriteFile(scene.dir / "answers.txt", input);
    RunOptions options = Install(scene);
    options.argv = {"bash", "-c", c.script};
    options.set_env["APP"] = AppBin();
    const RunResult result = e2e::Run(options);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(Contains(result.out, Summary({{"Others:", "x=1"}}))) << result.out;
    const std::string tail =
        " -n demo --kubeconfig /k\nfake helm: install vek done\n"
        "first line after the answers\nsecond line\n";
    EXPECT_TRUE(result.out.ends_with(tail)) << result.out;
  }
}

TEST(DialogueNonBlockingInput, LateAnswersAreAwaitedWithoutSpinning) {
  Sandbox scene;
  // A tool that has ended already must fail the test, not end it.
  ::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  sys::Fd answers_in(fds[0]), answers_out(fds[1]);
  // As another program sharing the input may have left it.
  ASSERT_EQ(::fcntl(answers_in.get(), F_SETFL, O_NONBLOCK), 0);
  RunOptions options = Install(scene);
  options.input_fd = answers_in.get();
  Started app(options);
  answers_in.reset();

  ASSERT_TRUE(app.WaitForOutput(kNamespaceQ, 10000));
  const long cpu_before = CpuMillis(app.pid());
  std::this_thread::sleep_for(500ms);
  const long cpu_waiting = CpuMillis(app.pid()) - cpu_before;
  EXPECT_EQ(app.out(), kNamespaceQ);
  EXPECT_FALSE(sys::WriteAll(answers_out.get(), Answers(), "pipe"));
  answers_out.reset();

  const RunResult result = app.Finish();
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(Contains(result.out, Summary())) << result.out;
  EXPECT_GE(cpu_before, 0);
  EXPECT_LT(cpu_waiting, 50) << "CPU milliseconds spent waiting half a second for the answers";
}

TEST(DialogueMemory, EndlessInputKeepsMemoryBounded) {
  if (Sanitized()) GTEST_SKIP() << "the sanitizers' own memory is above the bound";
  Sandbox scene;
  sys::Fd zeros(::open("/dev/zero", O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(zeros.valid());
  RunOptions options = Install(scene);
  // An address space that an input kept whole would exhaust within a second.
  options.argv = {"prlimit", "--as=" + std::to_string(64 << 20), "--", AppBin(), "install"};
  options.input_fd = zeros.get();
  Started app(options);

  ASSERT_TRUE(app.WaitForOutput(kNamespaceQ, 10000));
  std::this_thread::sleep_for(10s);
  // Still reading the one endless word of the first answer.
  EXPECT_NE(StatFields(app.pid()).at(0), "Z") << "the tool is no longer running";
  EXPECT_EQ(app.out(), kNamespaceQ);
  const long peak = StatusKib(app.pid(), "VmHWM");
  EXPECT_GT(peak, 0) << "the tool is no longer running";
  EXPECT_LT(peak, kPeakKib) << "VmHWM in KiB";
  ::kill(-app.pid(), SIGKILL);
  app.Finish();
}

// Makes every Helm call hold until PeakOnceHelmStarts has read the tool's memory, 20 seconds at
// most, so that the tool is still there, its dialogue over, when the figure is read.
void HoldHelm(const Sandbox& scene) {
  WriteFile(std::filesystem::path(scene.helm.bin_dir()) / "helm",
            "#!/bin/bash\n"
            "for _ in $(seq 400); do [ -e '" +
                (scene.dir / "released").string() +
                "' ] && break; sleep 0.05; done\n"
                "echo \"fake helm: $1 $2 done\"\n",
            0755);
}

// The tool's own peak memory (VmHWM, in KiB) once its first Helm line is announced; then lets
// Helm go on. Neither the test's memory nor that of the tool's children counts in it.
long PeakOnceHelmStarts(Started& app, const Sandbox& scene) {
  long peak = -1;
  if (app.WaitForOutput("[INFO] use this command install ", 120'000)) {
    peak = StatusKib(app.pid(), "VmHWM");
  }
  WriteFile(scene.dir / "released", "");
  return peak;
}

TEST(DialogueMemory, FiftyMegabyteLinesFromAFile) {
  constexpr size_t k50MB = 50'000'000;
  const size_t longest_word = 32 * static_cast<size_t>(::sysconf(_SC_PAGESIZE)) + 1;
  constexpr size_t kEtcd = 11;
  struct Case {
    const char* name;
    std::vector<std::pair<size_t, std::string>> answers;
    Fields changes;
    int status;
  } cases[] = {
      // Cut to what the kernel would still refuse as an argument: the line fails to start. Etcd's
      // line, which has no domain in it, runs before.
      {"a word",
       {{kDomain, std::string(k50MB, 'w') + "\n"}, {kEtcd, "1\n"}},
       {{"ExternalDomain:", std::string(longest_word, 'w')}, {"EtcdEnabled:", "true"}},
       255},
      {"the rest of a line after its word",
       {{kDomain, "apps " + std::string(k50MB, 'x') + "\n"}},
       {},
       1},
      {"white space before a word", {{kDomain, std::string(k50MB, '\t') + "apps\n"}}, {}, 1},
      {"a menu line",
       {{kExport, std::string(k50MB / 2, ' ') + std::string(k50MB / 2, '0') + "2 \r\n"}},
       {{"ExportType:", "LoadBalancer"}},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox scene;
    HoldHelm(scene);
    RunOptions options = Install(scene, 120);
    options.input = Answers(c.answers);
    Started app(options);
    const long peak = PeakOnceHelmStarts(app, scene);
    const RunResult result = app.Finish();
    EXPECT_EQ(result.status, c.status);
    EXPECT_TRUE(Contains(result.out, Summary(c.changes))) << Tail(result.out);
    if (!Sanitized()) {
      EXPECT_GT(peak, 0);
      EXPECT_LT(peak, kPeakKib) << "VmHWM in KiB";
    }
  }
}

TEST(DialogueMemory, MegabyteMenuLinesThroughAPipe) {
  // Through a pipe every byte is one read: two megabytes keep the test short.
  const std::string answers = Answers(
      {{kMode, std::string(1 << 20, ' ') + "2\n"}, {kExport, std::string(1 << 20, '0') + "2\n"}});
  const std::string rest = "left for the next reader\n";

  Sandbox scene;
  HoldHelm(scene);
  ::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  sys::Fd answers_in(fds[0]), answers_out(fds[1]);
  RunOptions options = Install(scene, 120);
  options.input_fd = answers_in.get();
  Started app(options);
  std::thread writer([&] {
    EXPECT_FALSE(sys::WriteAll(answers_out.get(), answers + rest, "pipe"));
    answers_out.reset();
  });
  const long peak = PeakOnceHelmStarts(app, scene);
  const RunResult result = app.Finish();
  // What the tool left in the pipe; reading it to its end also lets the writer finish.
  std::string left;
  char buffer[4096];
  for (ssize_t got; (got = ::read(answers_in.get(), buffer, sizeof buffer)) > 0;) {
    left.append(buffer, static_cast<size_t>(got));
  }
  writer.join();

  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(Contains(result.out, Summary({{"Mode:", "HA"}, {"ExportType:", "LoadBalancer"}})))
      << Tail(result.out);
  EXPECT_EQ(left, rest);
  if (!Sanitized()) {
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, kPeakKib) << "VmHWM in KiB";
  }
}

}  // namespace
}  // namespace e2e

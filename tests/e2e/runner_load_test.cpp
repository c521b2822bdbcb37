// The deploy runner under load: a Helm that floods both output streams for long, a console that
// takes one stream only for a while, and a Helm that leaves a background process holding its
// output open. `helm` here is a script that plays the part.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "scene.h"
#include "texts.h"

namespace {

namespace fs = std::filesystem;
using e2e::RunResult;

using e2e::kEtcdAnnounced;
using e2e::kEtcdThenMain;
using e2e::kMainAnnounced;
using e2e::kMainOnly;

constexpr size_t kFlood = 100 * 1024 * 1024;

// The bytes `seq <first> <last> | head -c <size>` writes, made piece by piece as they are
// compared, so that neither stream has to be held whole.
class SeqStream {
 public:
  SeqStream(unsigned long long first, size_t size) : next_(first), size_(size) {}

  void Take(const char* data, size_t n) {
    while (n > 0) {
      if (mismatch_ != kNone) return;
      if (at_ == made_.size()) Make();
      const size_t part = std::min(n, made_.size() - at_);
      if (taken_ + part > size_) {
        mismatch_ = size_;
        return;
      }
      for (size_t i = 0; i < part; ++i) {
        if (data[i] != made_[at_ + i]) {
          mismatch_ = taken_ + i;
          return;
        }
      }
      at_ += part;
      taken_ += part;
      data += part;
      n -= part;
    }
  }

  // Empty when every byte arrived in order and nothing more.
  std::string Trouble() const {
    if (mismatch_ != kNone) return "first wrong byte at offset " + std::to_string(mismatch_);
    if (taken_ != size_) return "only " + std::to_string(taken_) + " bytes arrived";
    return "";
  }

  size_t taken() const { return taken_; }
  bool broken() const { return mismatch_ != kNone; }

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  void Make() {
    made_.clear();
    at_ = 0;
    char number[24];
    while (made_.size() < 64 * 1024) {
      auto end = std::to_chars(number, number + sizeof number, next_++).ptr;
      made_.append(number, end);
      made_ += '\n';
    }
  }

  unsigned long long next_;
  size_t size_;
  std::string made_;
  size_t at_ = 0;
  size_t taken_ = 0;
  size_t mismatch_ = kNone;
};

// The app started with `input` as standard input and a directory first on PATH, its two output
// streams read by the caller as it chooses rather than kept.
class Streaming {
 public:
  Streaming(const std::string& input, const fs::path& cwd, const fs::path& bin)
      : started_(Options(input, cwd, bin)) {}

  // Reads what arrives on the streams chosen by `want` (0 standard output, 1 standard error)
  // and hands each piece to `sink` with the stream's number, until `done` says so or `want`'s
  // streams have all ended. False when `deadline` passes first.
  template <typename Sink, typename Done>
  bool Read(const std::vector<int>& want, Sink sink, Done done,
            std::chrono::steady_clock::time_point deadline) {
    while (!done()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (!started_.Stream(want, sink, static_cast<int>(std::max<long long>(left, 0)))) {
        return true;
      }
      if (left <= 0) return false;
    }
    return true;
  }

  // The exit status, once the app has ended.
  int Wait() { return started_.Finish().status; }

 private:
  static e2e::RunOptions Options(const std::string& input, const fs::path& cwd,
                                 const fs::path& bin) {
    e2e::RunOptions options;
    options.argv = {e2e::AppBin(), "install"};
    options.input = input;
    options.cwd = cwd.string();
    options.path_prefix = bin.string();
    options.timeout_seconds = 180;
    return options;
  }

  e2e::Started started_;
};

TEST(RunnerLoad, HundredMebibytesOnBothStreamsArriveIntactWhicheverTheConsoleReadsFirst) {
  // Each stream far larger than any pipe: a relay that let one stream wait for the other, or
  // for the console to read the other, would leave Helm blocked on a full pipe for ever.
  const e2e::Scene scene("seq 1 20000000 | head -c " + std::to_string(kFlood) +
                         " &\n"
                         "seq 100000000 200000000 | head -c " +
                         std::to_string(kFlood) +
                         " >&2 &\n"
                         "wait\n");
  const e2e::TempDir& dir = scene.dir;
  struct Case {
    std::string what;
    int stalled;  // the stream the console leaves unread until the other has all arrived; -1 none
  };
  const std::vector<Case> cases = {
      {"both read as they come", -1},
      {"standard output unread until standard error has arrived", 0},
      {"standard error unread until standard output has arrived", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    SeqStream out(1, kFlood);
    SeqStream err(100000000, kFlood);
    // Standard output starts with the dialogue; Helm's part follows the announced line.
    std::string dialogue;
    bool announced = false;
    auto sink = [&](int stream, const char* data, size_t n) {
      if (stream == 1) {
        err.Take(data, n);
        return;
      }
      if (announced) {
        out.Take(data, n);
        return;
      }
      dialogue.append(data, n);
      const size_t at = dialogue.find(kMainAnnounced);
      if (at == std::string::npos) return;
      const size_t line_end = dialogue.find('\n', at + kMainAnnounced.size());
      if (line_end == std::string::npos) return;
      announced = true;
      out.Take(dialogue.data() + line_end + 1, dialogue.size() - line_end - 1);
      dialogue.resize(line_end + 1);
    };
    Streaming app(kMainOnly, dir.path(), dir / "bin");
    if (c.stalled >= 0) {
      SeqStream& other = c.stalled == 0 ? err : out;
      const bool in_time = app.Read(
          {1 - c.stalled}, sink, [&] { return other.taken() >= kFlood || other.broken(); },
          deadline);
      if (!in_time) {
        ADD_FAILURE() << "the other stream stopped after " << other.taken() << " bytes";
        continue;
      }
      EXPECT_EQ(other.taken(), kFlood);
    }
    if (!app.Read(
            {0, 1}, sink, [] { return false; }, deadline)) {
      ADD_FAILURE() << "timed out: " << out.taken() << " bytes of standard output and "
                    << err.taken() << " of standard error arrived";
      continue;
    }
    EXPECT_EQ(app.Wait(), 1);
    EXPECT_TRUE(announced) << dialogue;
    EXPECT_EQ(out.Trouble(), "");
    EXPECT_EQ(err.Trouble(), "");
  }
}

TEST(RunnerLoad, BackgroundProcessHoldingHelmsOutputDelaysTheNextLine) {
  // The runner relays until both streams end, and a stream ends only when every process holding
  // it has closed it: a background process Helm leaves behind holds up the deploy until it
  // ends, unless its output goes elsewhere.
  struct Case {
    std::string what;
    std::string redirect;  // of the background process
    bool waits;
    std::string late_out, late_err;  // what reaches the console from the background process
  };
  const std::vector<Case> cases = {
      {"holding both streams", "", true, "late out\n", "late err\n"},
      {"holding standard output", "2>/dev/null", true, "late out\n", ""},
      {"holding standard error", ">/dev/null", true, "", "late err\n"},
      {"holding neither", ">/dev/null 2>&1", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Helm runs in the scene's directory, where the background process leaves its mark.
    const e2e::Scene scene(
        "case \"$2\" in\n"
        "  etcd)\n"
        "    ( sleep 1.5; echo 'late out'; echo 'late err' >&2; : > background-ended ) " +
        c.redirect +
        " &\n"
        "    echo 'etcd: background started' ;;\n"
        "  vek)\n"
        "    if [ -e background-ended ]; then echo 'vek: background ended'; else echo 'vek: "
        "background running'; fi ;;\n"
        "esac\n");
    const std::string ended = (scene.dir / "background-ended").string();
    const e2e::RunOptions& options = scene.options;
    const RunResult r = e2e::RunApp({"install"}, kEtcdThenMain, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.late_err);
    const size_t etcd = r.out.find(kEtcdAnnounced);
    const size_t vek = r.out.find(kMainAnnounced);
    ASSERT_NE(etcd, std::string::npos) << r.out;
    ASSERT_NE(vek, std::string::npos) << r.out;
    // The etcd line's own output, then whatever the background process wrote, then the next
    // line, which finds the background process ended only when the runner waited for it.
    const size_t etcd_line_end = r.out.find('\n', etcd + kEtcdAnnounced.size());
    ASSERT_LT(etcd_line_end, vek) << r.out;
    EXPECT_EQ(r.out.substr(etcd_line_end + 1, vek - etcd_line_end - 1),
              "etcd: background started\n" + c.late_out);
    const size_t vek_line_end = r.out.find('\n', vek + kMainAnnounced.size());
    ASSERT_NE(vek_line_end, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(vek_line_end + 1),
              c.waits ? "vek: background ended\n" : "vek: background running\n");
    // Not waited for: let it finish before its directory goes.
    for (int i = 0; i < 200 && !fs::exists(ended); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(fs::exists(ended));
  }
}

}  // namespace

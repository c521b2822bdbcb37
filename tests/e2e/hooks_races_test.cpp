// Runs that meet on one start-up file: two runs at once, and a signal to stop or SIGKILL at any
// moment of a removal. The loops run in the plain build only, bounded in rounds and in seconds, and
// print what they saw.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "file_tree.h"
#include "harness.h"
#include "hooks_fixture.h"
#include "mounts.h"
#include "processes.h"
#include "stranger.h"
#include "uids.h"

#ifndef APP_SANITIZED
#define APP_SANITIZED 0
#endif

namespace {

namespace fs = std::filesystem;
using e2e::BashLine;
using e2e::kAutoload;
using e2e::kCompinit;
using e2e::kInstall;
using e2e::kNeedsRoot;
using e2e::kUninstall;
using e2e::RunResult;
using e2e::SecondsSince;
using e2e::Started;
using e2e::StrangerHome;
using e2e::TestUid;
using e2e::UidBand;
using e2e::ZshLine;

const char kPlainOnly[] = "loops run in the plain build only";

using Clock = std::chrono::steady_clock;

// About `mebibytes` of distinct lines, so that a piece lost, doubled, cut or moved shows.
std::string ManyLines(size_t mebibytes) {
  std::string text;
  for (int i = 0; text.size() < (mebibytes << 20); ++i) {
    text += "export KEPT_" + std::to_string(i) + "=\"line " + std::to_string(i) + " stays\"\n";
  }
  return text;
}

// A home of its own for a race, the tool copied into it, and the start-up file that the runs meet
// on: about `mebibytes` of distinct lines, the hook line in their middle and `beside` right after
// it. With `on_fuse`, the home lies on FUSE, mounted before anything is put in it.
struct RaceScene {
  RaceScene(uid_t uid, size_t mebibytes, const std::string& beside = "", bool on_fuse = false)
      : home(uid) {
    if (on_fuse) fuse_error = fuse.Mount(home.home().string());
    app = fs::canonical(home.CopyApp("bin/app")).string();
    lines = ManyLines(mebibytes);
    const std::string half = lines.substr(0, lines.find('\n', lines.size() / 2) + 1);
    before = half + BashLine(app) + "\n" + beside + lines.substr(half.size());
    after = half + beside + lines.substr(half.size());
    bashrc = (home / ".bashrc").string();
  }

  StrangerHome home;
  e2e::FuseMirror fuse;
  std::string fuse_error;  // what kept the home from FUSE, or ""
  std::string app;         // the copy's resolved path, which the hook line names
  std::string lines;       // the start-up file without the hook line
  std::string before;      // the start-up file with it
  std::string after;       // what removing it leaves
  std::string bashrc;      // the start-up file's path
};

// How long a whole removal takes here, in microseconds, so that the signals of a loop fall all over
// it: the file laid out by `lay`, then the hook removed once. -1 when that did not leave `after`.
long TimeARemoval(const RaceScene& race, const std::function<void()>& lay) {
  lay();
  const auto timed = Clock::now();
  const RunResult result = race.home.RunApp({kUninstall}, race.app);
  const long span =
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - timed).count();
  EXPECT_EQ(result.status, 0) << result.out;
  const ::testing::AssertionResult same = e2e::SameBytes(e2e::ReadFile(race.bashrc), race.after);
  EXPECT_TRUE(same);
  return result.status == 0 && same ? span : -1;
}

// The messages of a printed error list, in order; none for empty output.
std::vector<std::string> Messages(const std::string& out) {
  std::vector<std::string> messages;
  const size_t head = out.find(":\n\t* ");
  if (head == std::string::npos || !out.ends_with("\n\n\n")) {
    if (!out.empty()) messages.push_back("not an error list: " + out);
    return messages;
  }
  const std::string body = out.substr(head + 5, out.size() - 3 - head - 5);
  for (size_t from = 0;;) {
    const size_t next = body.find("\n\t* ", from);
    messages.push_back(body.substr(from, next - from));
    if (next == std::string::npos) return messages;
    from = next + 4;
  }
}

// Starts the same run twice, as close together as the harness can, and finishes both.
std::pair<RunResult, RunResult> RunTwice(const StrangerHome& home, const std::string& app,
                                         const std::string& flag) {
  Started first(home.Options({app, flag}));
  Started second(home.Options({app, flag}));
  RunResult a = first.Finish();
  RunResult b = second.Finish();
  return {a, b};
}

// What one round of a loop saw, for the tally: the name of each outcome, counted.
using Outcomes = std::map<std::string, int>;

// Plays `round` (given its number, from 1) up to `rounds_wanted` times or for `seconds`,
// whichever ends first, and stops early after three lost rounds. A round that loses reports what
// it saw itself and returns false. Prints `what` with the tally and the outcomes counted; with no
// round lost, wants a fair share of the rounds, since a machine too slow for that tells nothing
// either way.
void PlayRounds(const std::string& what, int rounds_wanted, double seconds,
                const std::function<bool(int round, Outcomes& seen)>& round) {
  Outcomes seen;
  const auto start = Clock::now();
  int rounds = 0, losses = 0;
  while (rounds < rounds_wanted && SecondsSince(start) < seconds) {
    ++rounds;
    if (!round(rounds, seen) && ++losses >= 3) break;
  }
  std::cout << what << ": " << rounds << " rounds, " << losses << " lost, " << SecondsSince(start)
            << " s" << (seen.empty() ? "" : ";");
  for (const auto& [outcome, count] : seen) std::cout << " " << outcome << ": " << count << ";";
  std::cout << "\n";
  if (losses == 0) {
    EXPECT_GE(rounds, rounds_wanted / 5) << "too few rounds in " << seconds << " s";
  }
}

TEST(HooksRaces, TwoUninstallsAtOnceRemoveTheHookOnceAndKeepEveryOtherLine) {
  if (APP_SANITIZED) GTEST_SKIP() << kPlainOnly;
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  constexpr int kRounds = 50;
  constexpr double kSeconds = 90;
  const RaceScene race(TestUid(UidBand::kHooksRaces, 0), 4);
  const auto& [home, fuse, fuse_error, app, lines, before, after, bashrc] = race;
  const std::string not_installed = "does not installed in " + bashrc;

  PlayRounds("two uninstalls at once", kRounds, kSeconds, [&](int round, Outcomes&) {
    home.Write(".bashrc", before, 0600);
    const auto [a, b] = RunTwice(home, app, kUninstall);
    const std::vector<std::string> messages_a = Messages(a.out), messages_b = Messages(b.out);
    const bool one_removed = (a.status == 0 && messages_a.empty() && b.status == 1 &&
                              messages_b == std::vector<std::string>{not_installed}) ||
                             (b.status == 0 && messages_b.empty() && a.status == 1 &&
                              messages_a == std::vector<std::string>{not_installed});
    const bool kept = e2e::ReadFile(bashrc) == lines;
    const bool clean = !fs::exists(bashrc + ".bck") && home.TempCopies().empty();
    if (one_removed && kept && clean) return true;
    ADD_FAILURE() << "round " << round << ": statuses " << a.status << " and " << b.status
                  << ", outputs \"" << a.out << "\" and \"" << b.out << "\", every other line "
                  << (kept ? "kept" : "NOT kept") << (clean ? "" : ", a copy left behind");
    for (const fs::path& copy : home.TempCopies()) fs::remove(copy);
    fs::remove(bashrc + ".bck");
    return false;
  });
}

TEST(HooksRaces, TwoInstallsAtOnceWriteEachHookOnce) {
  if (APP_SANITIZED) GTEST_SKIP() << kPlainOnly;
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  constexpr int kRounds = 200;
  constexpr double kSeconds = 90;
  // Long enough that looking for the hook takes a while: both runs would look before either
  // writes.
  const RaceScene race(TestUid(UidBand::kHooksRaces, 1), 1);
  const auto& [home, fuse, fuse_error, app, lines, before, after, bashrc] = race;
  const std::string h = home.home().string();
  const std::string fish_file = h + "/.config/fish/completions/app.fish";
  std::vector<std::string> every_shell = {"already installed in " + h + "/.bashrc",
                                          "already installed in " + h + "/.zshrc",
                                          "already installed at " + fish_file};
  std::sort(every_shell.begin(), every_shell.end());

  PlayRounds("two installs at once", kRounds, kSeconds, [&](int round, Outcomes&) {
    home.Write(".bashrc", lines);
    home.Write(".zshrc", lines);
    home.MakeDir(".config/fish");
    fs::remove(fish_file);
    const auto [a, b] = RunTwice(home, app, kInstall);
    // Each shell is installed by one run and reported by the other, whichever got there first.
    std::vector<std::string> reported = Messages(a.out);
    for (const std::string& message : Messages(b.out)) reported.push_back(message);
    std::sort(reported.begin(), reported.end());
    const bool statuses =
        a.status == (a.out.empty() ? 0 : 1) && b.status == (b.out.empty() ? 0 : 1);
    const bool once = e2e::ReadFile(home / ".bashrc") == lines + "\n" + BashLine(app) + "\n" &&
                      e2e::ReadFile(home / ".zshrc") == lines + "\n" + kCompinit + "\n" +
                                                            kAutoload + "\n" + ZshLine(app) +
                                                            "\n" &&
                      fs::exists(fish_file);
    if (reported == every_shell && statuses && once && a.err.empty() && b.err.empty()) return true;
    ADD_FAILURE() << "round " << round << ": statuses " << a.status << " and " << b.status
                  << ", outputs \"" << a.out << "\" and \"" << b.out << "\", each hook "
                  << (once ? "once" : "NOT once");
    return false;
  });
}

TEST(HooksRaces, SignalToStopAtAnyMomentLeavesTheFileWholeAndNoCopy) {
  if (APP_SANITIZED) GTEST_SKIP() << kPlainOnly;
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  constexpr int kRounds = 100;
  constexpr double kSeconds = 120;
  // A cut line such as the one after the hook would become another command.
  const RaceScene race(TestUid(UidBand::kHooksRaces, 2), 8, "rm -rf ~/.cache/app-scratch\n");
  const auto& [home, fuse, fuse_error, app, lines, before, after, bashrc] = race;
  const long span = TimeARemoval(race, [&] { home.Write(".bashrc", before, 0640); });
  ASSERT_GE(span, 0);

  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long> moment(0, span * 5 / 4);
  const int signals[] = {SIGTERM, SIGHUP, SIGINT};
  const std::string what = "signal to stop during a removal of " +
                           std::to_string(before.size() >> 20) + " MiB (one takes " +
                           std::to_string(span / 1000) + " ms)";
  PlayRounds(what, kRounds, kSeconds, [&](int round, Outcomes& seen) {
    home.Write(".bashrc", before, 0640);
    const int signal = signals[round % 3];
    Started run(home.Options({app, kUninstall}));
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    ::kill(run.pid(), signal);
    const RunResult result = run.Finish();

    const std::string now = e2e::ReadFile(bashrc);
    const bool whole = now == before || now == after;
    const e2e::Entry backup = e2e::EntryOf(bashrc + ".bck");
    const bool backup_whole =
        backup.kind == "missing" || (backup.kind == "file" && backup.content == before &&
                                     backup.mode == 0640 && backup.owner == home.uid());
    const std::vector<fs::path> copies = home.TempCopies();
    const bool status = result.status == 0 || result.status == 128 + signal;
    const std::string outcome = std::string(now == after ? "rewritten" : "old") +
                                (backup.kind == "missing" ? "" : ", backup left") +
                                (result.status == 0 ? ", ended before the signal" : "");
    ++seen[outcome];
    fs::remove(bashrc + ".bck");
    if (whole && backup_whole && copies.empty() && status) return true;
    ADD_FAILURE() << "round " << round << ", signal " << signal << ": status " << result.status
                  << ", file " << (whole ? "whole" : "CUT") << ", backup "
                  << (backup_whole ? "whole or absent" : "NOT whole") << ", " << copies.size()
                  << " copies in /tmp";
    for (const fs::path& copy : copies) fs::remove(copy);
    return false;
  });
}

// SIGKILL, which no program can hold off (the out-of-memory killer sends it too), at random
// moments of removals from a start-up file of a few MiB, `rounds_wanted` times or for `seconds`.
// After each kill the file is whole, old or new, or else a whole backup lies beside it; the next
// run finishes the removal, says the hook is gone, or reports the backup, and no copy of the file
// is left anywhere.
struct KillLoop {
  bool linked;  // .bashrc a symbolic link to dotfiles/bashrc: rewritten in place, backed up first
  uid_t uid;
  int rounds_wanted;
  double seconds;
  size_t mebibytes = 4;
  // The home on FUSE, which keeps no unnamed file: the backup is copied under a name of its own.
  bool on_fuse = false;
};

// The files beside `file` that a run cut short may leave.
std::vector<fs::path> LeftoversBeside(const std::string& file) {
  std::vector<fs::path> found;
  const fs::path path(file);
  const std::string name = path.filename().string();
  for (const auto& entry : fs::directory_iterator(path.parent_path())) {
    const std::string entry_name = entry.path().filename().string();
    if (entry_name.starts_with(name + ".app-rewrite-") ||
        entry_name.starts_with(name + ".app-backup-")) {
      found.push_back(entry.path());
    }
  }
  return found;
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t from = 0; from < text.size();) {
    const size_t end = text.find('\n', from);
    lines.push_back(text.substr(from, end - from));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return Sorted(lines);
}

void KillAtRandomMoments(const KillLoop& loop) {
  const bool linked = loop.linked;
  const uid_t uid = loop.uid;
  const int rounds_wanted = loop.rounds_wanted;
  const double seconds = loop.seconds;
  constexpr int runs_timeout = 60;
  const RaceScene race(uid, loop.mebibytes, "", loop.on_fuse);
  ASSERT_EQ(race.fuse_error, "");
  const auto& [home, fuse, fuse_error, app, lines, before, after, bashrc] = race;
  const std::string content_at = linked ? (home / "dotfiles/bashrc").string() : bashrc;
  const std::string h = home.home().string();
  const std::vector<std::string> in_the_way = {bashrc + ".bck already exists: compare it with " +
                                               bashrc +
                                               ", keep what you need, remove it, and run again"};
  const std::vector<std::string> not_installed = {"does not installed in " + bashrc};
  auto prepare = [&] {
    fs::remove(bashrc + ".bck");
    home.Write(linked ? "dotfiles/bashrc" : ".bashrc", before, 0640);
    if (linked && !fs::is_symlink(bashrc)) {
      fs::create_symlink("dotfiles/bashrc", bashrc);
      ASSERT_EQ(::lchown(bashrc.c_str(), uid, uid), 0);
    }
  };

  const long span = TimeARemoval(race, prepare);
  ASSERT_GE(span, 0);

  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long> moment(0, span * 5 / 4);
  const std::string what = std::string(linked ? "SIGKILL during a removal behind a link, "
                                              : "SIGKILL during a removal, ") +
                           (loop.on_fuse ? "on FUSE, " : "") + std::to_string(before.size() >> 20) +
                           " MiB (one takes " + std::to_string(span / 1000) + " ms)";
  PlayRounds(what, rounds_wanted, seconds, [&](int round, Outcomes& seen) {
    prepare();
    Started run(home.Options({app, kUninstall}));
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    ::kill(run.pid(), SIGKILL);
    const RunResult killed = run.Finish();

    const std::string now = e2e::ReadFile(content_at);
    const e2e::Entry backup = e2e::EntryOf(bashrc + ".bck");
    const bool has_backup = backup.kind != "missing";
    // A backup is whole, with the file's mode; without one the file is whole, old or new. Only
    // behind a link, where the file is rewritten in place, may there be a backup at all.
    const bool backup_whole =
        !has_backup || (linked && backup.kind == "file" && backup.content == before &&
                        backup.mode == 0640 && backup.owner == home.uid());
    const bool file_whole = has_backup || now == before || now == after;

    // What the kill left beside the file, which the next run removes and names.
    std::vector<std::string> notices;
    for (const fs::path& leftover : LeftoversBeside(bashrc)) {
      notices.push_back("Removed " + leftover.string() +
                        (leftover.string().find(".app-backup-") != std::string::npos
                             ? ", a partial backup of "
                             : ", a new copy of ") +
                        bashrc + " that a run cut short left behind");
    }
    const bool has_leftover = !notices.empty();
    // Only a rewrite in place, which the hook line still there calls for, stops at a backup.
    const bool rewrite_due = now.find("\n" + BashLine(app) + "\n") != std::string::npos;
    if (has_backup && !rewrite_due) {
      notices.push_back("Left " + bashrc + ".bck alone: after a run cut short it may hold the " +
                        "only whole copy of " + bashrc + "; compare the two and remove it");
    }

    e2e::RunOptions options = home.Options({app, kUninstall});
    options.timeout_seconds = runs_timeout;
    const RunResult next = e2e::Run(options);
    const std::string after_next = e2e::ReadFile(content_at);
    const std::vector<std::string> messages = Messages(next.out);
    const bool err_right = SortedLines(next.err) == Sorted(notices);
    bool next_right;
    if (has_backup && rewrite_due) {
      // Reported, with the way out, and nothing touched.
      next_right = next.status == 1 && messages == in_the_way && after_next == now &&
                   e2e::EntryOf(bashrc + ".bck") == backup;
    } else if (has_backup) {
      next_right = next.status == 1 && messages == not_installed && after_next == now &&
                   e2e::EntryOf(bashrc + ".bck") == backup;
    } else if (now == before) {
      next_right = next.status == 0 && next.out.empty() && after_next == after;
    } else {
      next_right = next.status == 1 && messages == not_installed && after_next == after;
    }
    std::vector<fs::path> copies = home.TempCopies();
    // Whatever its name, nothing else may stay in the home after the next run.
    for (const auto& entry : fs::directory_iterator(home.home())) {
      const std::string name = entry.path().filename().string();
      if (name != ".bashrc" && name != ".bashrc.bck" && name != "bin" && name != "dotfiles" &&
          std::find(copies.begin(), copies.end(), entry.path()) == copies.end()) {
        copies.push_back(entry.path());
      }
    }
    // Behind a link the copy in /tmp loses its name right after it is made; a kill in between
    // leaves it, the one window a SIGKILL can find. Counted and cleared, not failed.
    bool tmp_copy_left = false;
    if (linked && copies.size() == 1 && copies[0].parent_path() == "/tmp") {
      fs::remove(copies[0]);
      copies.clear();
      tmp_copy_left = true;
    }
    const std::string outcome = std::string(tmp_copy_left ? "copy left in /tmp, " : "") +
                                (has_leftover ? "leftover reported, " : "") +
                                std::string(killed.status == 0 ? "ended before the kill, " : "") +
                                (has_backup ? (now == before  ? "old with a backup"
                                               : now == after ? "new with a backup"
                                                              : "cut with a backup")
                                            : (now == before ? "old" : "new"));
    ++seen[outcome];
    if (file_whole && backup_whole && next_right && copies.empty() && err_right) return true;
    ADD_FAILURE() << "round " << round << ": kill status " << killed.status << ", file "
                  << (now == before  ? "old"
                      : now == after ? "new"
                                     : "CUT")
                  << " (" << now.size() << " bytes), backup " << backup.kind
                  << (backup_whole ? "" : " NOT whole") << "; next run status " << next.status
                  << ", output \"" << next.out << "\", errors \"" << next.err << "\"; "
                  << copies.size() << " copies left";
    for (const fs::path& copy : copies) fs::remove(copy);
    return false;
  });
}

TEST(HooksRaces, KillAtAnyMomentLeavesTheOldFileOrTheNewOne) {
  if (APP_SANITIZED) GTEST_SKIP() << kPlainOnly;
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  KillAtRandomMoments({false, TestUid(UidBand::kHooksRaces, 3), 300, 200});
}

TEST(HooksRaces, KillAtAnyMomentBehindALinkLeavesAWholeBackupThatIsReported) {
  if (APP_SANITIZED) GTEST_SKIP() << kPlainOnly;
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  KillAtRandomMoments({true, TestUid(UidBand::kHooksRaces, 4), 300, 200});
}

// Where the backup cannot be made unnamed, a kill leaves a partial copy of the file under a name
// of its own; the next run removes it and says so.
TEST(HooksRaces, KillAtAnyMomentOnAHomeWithoutUnnamedFilesLeavesNoPartialCopyUnreported) {
  if (APP_SANITIZED) GTEST_SKIP() << kPlainOnly;
  if (!StrangerHome::Available()) GTEST_SKIP() << kNeedsRoot;
  SKIP_OR_FAIL_WITHOUT(e2e::FuseMirror::Missing());
  KillAtRandomMoments({true, TestUid(UidBand::kHooksRaces, 5), 40, 60, 4, true});
}

}  // namespace

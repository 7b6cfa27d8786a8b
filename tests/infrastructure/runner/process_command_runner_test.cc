#include "infrastructure/runner/process_command_runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/cancellation.h"
#include "test_support.h"

namespace drov::infrastructure::runner {
namespace {

using domain::runner::CommandInvocation;
using common::Result;
using domain::runner::CommandOutput;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

CommandInvocation Sh(const std::string& script, milliseconds timeout = milliseconds(10'000)) {
  CommandInvocation invocation = CommandInvocation::Buffered("sh", {"-c", script}, script);
  invocation.timeout = timeout;
  return invocation;
}

CommandOutput RunOk(const CommandInvocation& invocation, std::stop_token cancel = {},
                    const ProcessCommandRunner& runner = ProcessCommandRunner()) {
  auto result = runner.Run(invocation, cancel);
  if (!result.IsOk()) {
    ADD_FAILURE() << result.Error().code << ": " << result.Error().message;
    return {};
  }
  return result.Value();
}

std::vector<std::string> SplitNul(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0') {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

/// Whether the process runs (a zombie does not count: an orphan may wait a
/// while for its reaper, or for ever in a container whose first process reaps
/// nothing).
bool IsAlive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' &&
         line[close + 2] != 'X';
}

/// The pids a script printed, one per line.
std::vector<pid_t> PidsIn(const std::string& text) {
  std::vector<pid_t> pids;
  std::istringstream lines(text);
  long pid = 0;
  while (lines >> pid) pids.push_back(static_cast<pid_t>(pid));
  return pids;
}

bool AllDieWithin(const std::vector<pid_t>& pids, milliseconds limit) {
  const auto until = Clock::now() + limit;
  for (pid_t pid : pids) {
    while (IsAlive(pid)) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(milliseconds(20));
    }
  }
  return true;
}

TEST(ProcessCommandRunnerTest, ExitCodesPassThroughAsSuccess) {
  struct Case {
    const char* script;
    int exit_code;
  };
  const Case cases[] = {
      {"exit 0", 0},
      {"exit 3", 3},
      {"exit 124", 124},  // the child's own 124 is not a time-out
      {"kill -KILL $$", 128 + SIGKILL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    CommandOutput output = RunOk(Sh(c.script));
    EXPECT_EQ(output.exit_code, c.exit_code);
    EXPECT_FALSE(output.was_timed_out);
  }
}

TEST(ProcessCommandRunnerTest, CapturesBothStreamsSeparatelyAndMeasuresTheRun) {
  CommandOutput output = RunOk(Sh("printf 'out\\n'; printf 'err\\n' >&2; sleep 0.1"));
  EXPECT_EQ(output.stdout_text, "out\n");
  EXPECT_EQ(output.stderr_text, "err\n");
  EXPECT_GE(output.duration, milliseconds(100));
}

TEST(ProcessCommandRunnerTest, BufferedChildReadsEndOfInputNotDrovsStandardInput) {
  // If the child shared our standard input, cat would wait on it (or eat it).
  CommandOutput output = RunOk(Sh("cat; echo \"rc=$?\""));
  EXPECT_EQ(output.stdout_text, "rc=0\n");
}

TEST(ProcessCommandRunnerTest, PassesEachArgumentUnchanged) {
  const std::vector<std::string> arguments = {
      "plain", "two words", "", "quote\"d", "'single'", "$HOME", "*.log", "tab\there", "ünï 😀"};
  CommandOutput output =
      RunOk(CommandInvocation::Buffered(DROV_ARGV_PRINTER, arguments, "argv_printer"));
  EXPECT_EQ(SplitNul(output.stdout_text), arguments);
}

TEST(ProcessCommandRunnerTest, EnvironmentOverridesReplaceAndAdd) {
  ASSERT_NE(std::getenv("PATH"), nullptr);
  CommandInvocation invocation =
      Sh("printf '%s|%s|%s' \"$HOME\" \"$DROV_RUNNER_TEST\" \"${PATH:+set}\"");
  invocation.env_overrides = {{"HOME", "/overridden"}, {"DROV_RUNNER_TEST", "added value"}};
  EXPECT_EQ(RunOk(invocation).stdout_text, "/overridden|added value|set");
}

TEST(ProcessCommandRunnerTest, StartsInTheWorkingDirectory) {
  drov::testing::TempDir dir;
  CommandInvocation invocation = Sh("pwd -P");
  invocation.working_directory = dir.path().string();
  char resolved[PATH_MAX];
  ASSERT_NE(::realpath(dir.path().c_str(), resolved), nullptr);
  EXPECT_EQ(RunOk(invocation).stdout_text, std::string(resolved) + "\n");
}

TEST(ProcessCommandRunnerTest, StartFailuresAreReportedWithTheSystemsReason) {
  struct Case {
    const char* name;
    CommandInvocation invocation;
    const char* reason;
  };
  CommandInvocation bad_directory = Sh("true");
  bad_directory.working_directory = "/nonexistent/drov-runner-test";
  const Case cases[] = {
      {"missing program",
       CommandInvocation::Buffered("drov-no-such-program-xyz", {}, "drov-no-such-program-xyz"),
       "No such file or directory"},
      {"missing path", CommandInvocation::Buffered("/nonexistent/prog", {}, ""),
       "No such file or directory"},
      {"directory as program", CommandInvocation::Buffered("/tmp", {}, ""), "Permission denied"},
      {"bad working directory", bad_directory, "No such file or directory"},
      {"empty program", CommandInvocation::Buffered("", {}, ""), "no program name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = ProcessCommandRunner().Run(c.invocation, {});
    ASSERT_FALSE(result.IsOk());
    EXPECT_EQ(result.Error().code, "PROCESS_START_FAILED");
    EXPECT_NE(result.Error().message.find(c.reason), std::string::npos) << result.Error().message;
  }
}

/// Sets PATH for the life of the object.
class PathVariable {
 public:
  explicit PathVariable(const std::string& value) : saved_(std::getenv("PATH")) {
    ::setenv("PATH", value.c_str(), 1);
  }
  ~PathVariable() { ::setenv("PATH", saved_.c_str(), 1); }
  PathVariable(const PathVariable&) = delete;
  PathVariable& operator=(const PathVariable&) = delete;

 private:
  std::string saved_;
};

TEST(ProcessCommandRunnerTest, AProgramNameIsLookedUpInPathAsTheShellDoes) {
  drov::testing::TempDir dir;
  const std::string base = dir.path().string();
  auto tool = [&](const std::string& relative, const std::string& says, bool executable) {
    const std::filesystem::path at = dir.Write(relative, "#!/bin/sh\necho " + says + "\n");
    ::chmod(at.c_str(), executable ? 0700 : 0600);
  };
  tool("plain/tool", "plain", false);
  std::filesystem::create_directories(dir.path() / "folder" / "tool");
  tool("runs/tool", "runs", true);
  tool("here/tool", "here", true);
  struct Case {
    const char* name;
    std::string path;
    const char* out;  // or the failure's reason
    bool started;
  };
  const Case cases[] = {
      {"not executable, then a directory, then the program",
       base + "/plain:" + base + "/folder:" + base + "/runs", "runs\n", true},
      {"only a file that may not run", base + "/plain", "Permission denied", false},
      {"nothing of that name", base + "/missing", "No such file", false},
      // As execvp: a directory of that name is a file that may not run.
      {"only a directory of that name", base + "/missing:" + base + "/folder", "Permission denied",
       false},
      {"a relative entry counts from the working directory", "here", "here\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PathVariable path(c.path);
    CommandInvocation invocation = CommandInvocation::Buffered("tool", {}, "tool");
    invocation.working_directory = base;
    auto result = ProcessCommandRunner().Run(invocation, {});
    ASSERT_EQ(result.IsOk(), c.started);
    if (c.started) {
      EXPECT_EQ(result.Value().stdout_text, c.out);
    } else {
      EXPECT_NE(result.Error().message.find(c.out), std::string::npos) << result.Error().message;
    }
  }
}

TEST(ProcessCommandRunnerTest, LargeOutputOnBothStreamsDoesNotDeadlock) {
  // Standard error is filled first: a runner that read standard output to its
  // end before touching standard error would wait for ever.
  CommandOutput output = RunOk(
      Sh("head -c 3000000 /dev/zero | tr '\\0' e >&2; head -c 4000000 /dev/zero | tr '\\0' o"));
  EXPECT_EQ(output.exit_code, 0);
  EXPECT_EQ(output.stderr_text.size(), 3'000'000u);
  EXPECT_EQ(output.stdout_text.size(), 4'000'000u);
  EXPECT_EQ(output.stdout_text.find_first_not_of('o'), std::string::npos);
  EXPECT_EQ(output.stderr_text.find_first_not_of('e'), std::string::npos);
}

TEST(ProcessCommandRunnerTest, TimeOutKillsTheWholeTreeAndKeepsWhatWasPrinted) {
  const auto start = Clock::now();
  CommandOutput output =
      RunOk(Sh("echo $$; sleep 60 & echo $!; sleep 60 & echo $!; echo partial >&2; wait",
               milliseconds(300)));
  const auto took = Clock::now() - start;
  const std::vector<pid_t> tree = PidsIn(output.stdout_text);
  const bool tree_died = AllDieWithin(tree, milliseconds(1000));
  for (pid_t pid : tree) ::kill(pid, SIGKILL);

  EXPECT_TRUE(output.was_timed_out);
  EXPECT_EQ(output.exit_code, 124);
  EXPECT_EQ(output.stderr_text, "partial\n");
  ASSERT_EQ(tree.size(), 3u);
  EXPECT_TRUE(tree_died) << "a process of the tree survived the time-out";
  EXPECT_LT(took, milliseconds(1500));
  EXPECT_GE(output.duration, milliseconds(250));  // the time-out starts before the child
}

TEST(ProcessCommandRunnerTest, StoppingTheTreeLetsItCleanUpThenKillsWhatIgnoresTheRequest) {
  struct Case {
    const char* name;
    std::string script;
  };
  // The first tree ends a child of its own session on SIGTERM, as a Drov
  // inside the tree ends its child's group; a SIGKILL alone would leave that
  // child running. The second ignores SIGTERM and must still go.
  const Case cases[] = {
      {"cleans up", "setsid sleep 60 >/dev/null 2>&1 & echo $!; trap 'kill $!; exit 0' TERM; wait"},
      {"ignores SIGTERM", "trap '' TERM; echo $$; sleep 60 & echo $!; wait"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool cancel : {false, true}) {
      SCOPED_TRACE(cancel ? "cancelled" : "timed out");
      drov::testing::TempDir dir;
      const std::string pid_file = (dir.path() / "pids").string();
      std::stop_source source;
      std::thread canceller([&source, cancel] {
        std::this_thread::sleep_for(milliseconds(300));
        if (cancel) source.request_stop();
      });
      const auto start = Clock::now();
      auto result = ProcessCommandRunner().Run(Sh("{ " + c.script + "; } > '" + pid_file + "'",
                                                   cancel ? milliseconds(10'000) : milliseconds(300)),
                                               source.get_token());
      const auto took = Clock::now() - start;
      canceller.join();
      const std::vector<pid_t> tree = PidsIn(drov::testing::ReadFile(pid_file));
      const bool tree_died = AllDieWithin(tree, milliseconds(1000));
      for (pid_t pid : tree) ::kill(pid, SIGKILL);

      EXPECT_EQ(result.IsOk(), !cancel);
      EXPECT_FALSE(tree.empty());
      EXPECT_TRUE(tree_died) << "a process of the tree survived";
      EXPECT_LT(took, milliseconds(2000));
    }
  }
}

TEST(ProcessCommandRunnerTest, DescendantHoldingThePipeDoesNotHoldTheRun) {
  // The shell exits at once; the background sleep keeps both pipes open.
  const auto start = Clock::now();
  CommandOutput output = RunOk(Sh("sleep 30 & echo $!"));
  const auto took = Clock::now() - start;
  for (pid_t pid : PidsIn(output.stdout_text)) ::kill(pid, SIGKILL);

  EXPECT_EQ(output.exit_code, 0);
  EXPECT_FALSE(output.was_timed_out);
  EXPECT_GE(took, milliseconds(1500)) << "the drain gave up early";
  EXPECT_LT(took, milliseconds(4000));
}

TEST(ProcessCommandRunnerTest, DrainAfterTimeOutIsBoundedToo) {
  // The descendant leaves the group, so the time-out's kill cannot reach it;
  // it keeps the pipe open.
  ProcessCommandRunner runner(milliseconds(200));
  const auto start = Clock::now();
  CommandOutput output =
      RunOk(Sh("setsid sh -c 'echo $$; exec sleep 30'; sleep 60", milliseconds(300)), {}, runner);
  const auto took = Clock::now() - start;
  for (pid_t pid : PidsIn(output.stdout_text)) ::kill(pid, SIGKILL);

  EXPECT_TRUE(output.was_timed_out);
  EXPECT_LT(took, milliseconds(1500));
}

/// What a run of a shell that starts a background sleep and waits for it
/// gave when `stop` ran 300 ms in: the result, how long the run took, the
/// tree's pids and whether all of them were gone within a second after (what
/// is left is killed).
struct StoppedTree {
  Result<CommandOutput> result;
  Clock::duration took;
  std::vector<pid_t> tree;
  bool tree_died = false;
};

StoppedTree RunTreeStoppedBy(const std::function<void()>& stop, std::stop_token cancel) {
  drov::testing::TempDir dir;
  const std::string pid_file = (dir.path() / "pids").string();
  std::thread stopper([&stop] {
    std::this_thread::sleep_for(milliseconds(300));
    stop();
  });
  const auto start = Clock::now();
  auto result = ProcessCommandRunner().Run(
      Sh("echo $$ > '" + pid_file + "'; sleep 60 & echo $! >> '" + pid_file + "'; wait"), cancel);
  const auto took = Clock::now() - start;
  stopper.join();
  std::vector<pid_t> tree = PidsIn(drov::testing::ReadFile(pid_file));
  const bool tree_died = AllDieWithin(tree, milliseconds(1000));
  for (pid_t pid : tree) ::kill(pid, SIGKILL);
  return {std::move(result), took, std::move(tree), tree_died};
}

TEST(ProcessCommandRunnerTest, CancellationKillsTheTree) {
  std::stop_source source;
  const StoppedTree run = RunTreeStoppedBy([&source] { source.request_stop(); }, source.get_token());
  ASSERT_FALSE(run.result.IsOk());
  EXPECT_EQ(run.result.Error().code, "CANCELLED");
  EXPECT_EQ(run.result.Error().message, "Operation was cancelled.");
  EXPECT_LT(run.took, milliseconds(1500));
  ASSERT_EQ(run.tree.size(), 2u);
  EXPECT_TRUE(run.tree_died) << "a process of the tree survived the cancellation";
}

// A caller that hears its stop signals through a descriptor (no watcher
// thread) has the run poll it: a signal taken from it cancels the run and
// kills the tree, and the blocking-wait hook stays unused. Without such a
// descriptor the run calls that hook before it starts the child.
std::atomic<int> g_blocking_waits{0};
int g_signal_read_end = -1;
std::stop_source* g_signal_source = nullptr;
void CountBlockingWait() { ++g_blocking_waits; }
int SignalReadEnd() { return g_signal_read_end; }
void TakeSignalByte() {
  char byte = 0;
  if (::read(g_signal_read_end, &byte, 1) == 1) g_signal_source->request_stop();
}

TEST(ProcessCommandRunnerTest, AStopSignalHeardThroughThePolledDescriptorCancelsTheRun) {
  int signal_pipe[2];
  ASSERT_EQ(::pipe(signal_pipe), 0);
  std::stop_source source;
  g_signal_read_end = signal_pipe[0];
  g_signal_source = &source;
  g_blocking_waits = 0;
  common::SetBeforeBlockingWait(&CountBlockingWait);
  common::SetPollingWait(&SignalReadEnd, &TakeSignalByte);

  const StoppedTree run = RunTreeStoppedBy(
      [fd = signal_pipe[1]] { [[maybe_unused]] const ssize_t written = ::write(fd, "s", 1); },
      source.get_token());
  const int blocking_waits_with_descriptor = g_blocking_waits;

  // No descriptor to offer: the hook runs before the child starts.
  g_signal_read_end = -1;
  auto plain = ProcessCommandRunner().Run(Sh("true"), std::stop_token());
  common::SetPollingWait(nullptr, nullptr);
  common::SetBeforeBlockingWait(nullptr);
  ::close(signal_pipe[0]);
  ::close(signal_pipe[1]);

  ASSERT_FALSE(run.result.IsOk());
  EXPECT_EQ(run.result.Error().code, "CANCELLED");
  EXPECT_LT(run.took, milliseconds(1500));
  ASSERT_EQ(run.tree.size(), 2u);
  EXPECT_TRUE(run.tree_died) << "a process of the tree survived the signal";
  EXPECT_EQ(blocking_waits_with_descriptor, 0);
  EXPECT_TRUE(plain.IsOk());
  EXPECT_EQ(g_blocking_waits, 1);
}

TEST(ProcessCommandRunnerTest, AlreadyCancelledTokenEndsTheRunAtOnce) {
  std::stop_source source;
  source.request_stop();
  const auto start = Clock::now();
  auto result = ProcessCommandRunner().Run(Sh("exec sleep 60"), source.get_token());
  ASSERT_FALSE(result.IsOk());
  EXPECT_EQ(result.Error().code, "CANCELLED");
  EXPECT_LT(Clock::now() - start, milliseconds(1000));
}

// The caller's work runs while the child does: the child's output waits in
// its pipes meanwhile and arrives whole, the work can tell whether the child
// still runs, a stop during the work still ends the run as cancelled, and a
// child that cannot start calls nothing.
TEST(ProcessCommandRunnerTest, WorkAlongsideTheRunOverlapsItAndLosesNothing) {
  const ProcessCommandRunner runner;
  {
    drov::testing::TempDir dir;
    const std::string marker = (dir.path() / "started").string();
    bool child_was_running = false;
    bool reported_running = false;
    int calls = 0;
    auto result = runner.RunAlongside(
        Sh("touch '" + marker + "'; head -c 1000000 /dev/zero | tr '\\0' o; sleep 0.3"), {},
        [&](const std::function<bool()>& child_running) {
          ++calls;
          // Far more than a pipe holds is written while nothing reads it.
          std::this_thread::sleep_for(milliseconds(150));
          child_was_running = std::filesystem::exists(marker);
          reported_running = child_running();
        });
    ASSERT_TRUE(result.IsOk()) << result.Error().message;
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(child_was_running);
    EXPECT_TRUE(reported_running);
    EXPECT_EQ(result.Value().exit_code, 0);
    EXPECT_EQ(result.Value().stdout_text.size(), 1'000'000u);
    EXPECT_EQ(result.Value().stdout_text.find_first_not_of('o'), std::string::npos);
  }
  {
    std::stop_source source;
    const auto start = Clock::now();
    auto result = runner.RunAlongside(Sh("exec sleep 60"), source.get_token(),
                                      [&](const auto&) { source.request_stop(); });
    ASSERT_FALSE(result.IsOk());
    EXPECT_EQ(result.Error().code, "CANCELLED");
    EXPECT_LT(Clock::now() - start, milliseconds(1500));
  }
  {
    bool reported_running = true;
    auto result = runner.RunAlongside(Sh("exit 3"), {}, [&](const std::function<bool()>& child_running) {
      const auto until = Clock::now() + milliseconds(5000);
      while ((reported_running = child_running()) && Clock::now() < until) {
        std::this_thread::sleep_for(milliseconds(10));
      }
    });
    ASSERT_TRUE(result.IsOk()) << result.Error().message;
    EXPECT_EQ(result.Value().exit_code, 3);
    EXPECT_FALSE(reported_running) << "the child's exit was never seen";
  }
  {
    int calls = 0;
    auto result = runner.RunAlongside(
        CommandInvocation::Buffered("/nonexistent/drov-test-program", {}, "x"), {},
        [&](const auto&) { ++calls; });
    EXPECT_FALSE(result.IsOk());
    EXPECT_EQ(calls, 0);
  }
}

TEST(ProcessCommandRunnerTest, ChildDoesNotInheritBlockedOrIgnoredSignals) {
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigset_t previous_mask;
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, &previous_mask), 0);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous_pipe {};
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous_pipe), 0);

  CommandOutput terminated = RunOk(Sh("kill -TERM $$; echo survived"));
  // With SIGPIPE ignored, yes would report a write error instead of dying.
  CommandOutput piped = RunOk(Sh("yes | head -n 1"));

  ::sigaction(SIGPIPE, &previous_pipe, nullptr);
  ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);

  EXPECT_EQ(terminated.exit_code, 128 + SIGTERM);
  EXPECT_EQ(terminated.stdout_text, "");
  EXPECT_EQ(piped.stdout_text, "y\n");
  EXPECT_EQ(piped.stderr_text, "");
}

/// Points this process's standard output at a file for the life of the
/// object, so that what a passthrough child writes can be read back.
class StdoutToFile {
 public:
  explicit StdoutToFile(const std::filesystem::path& path) {
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
  }
  ~StdoutToFile() {
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }

 private:
  int saved_ = -1;
};

TEST(ProcessCommandRunnerTest, PassthroughChildWritesToDrovsOwnStreams) {
  drov::testing::TempDir dir;
  const auto file = dir.path() / "stdout.txt";
  CommandOutput output;
  {
    StdoutToFile redirect(file);
    CommandInvocation invocation =
        CommandInvocation::Passthrough("sh", {"-c", "echo streamed; exit 2"}, "");
    output = RunOk(invocation);
  }
  EXPECT_EQ(drov::testing::ReadFile(file), "streamed\n");
  EXPECT_EQ(output.exit_code, 2);
  EXPECT_EQ(output.stdout_text, "");
  EXPECT_EQ(output.stderr_text, "");
}

TEST(ProcessCommandRunnerTest, PassthroughTimeOutReturnsRightAfterTheKill) {
  CommandInvocation invocation =
      CommandInvocation::Passthrough("sh", {"-c", "sleep 60 & sleep 60"}, "");
  invocation.timeout = milliseconds(300);
  const auto start = Clock::now();
  CommandOutput output = RunOk(invocation);
  EXPECT_LT(Clock::now() - start, milliseconds(1500));
  EXPECT_TRUE(output.was_timed_out);
  EXPECT_EQ(output.exit_code, 124);
  EXPECT_EQ(output.stdout_text, "");
}

}  // namespace
}  // namespace drov::infrastructure::runner

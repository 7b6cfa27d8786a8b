#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "background_process.h"
#include "test_support.h"

namespace drov::testing {
namespace {

std::vector<std::string> SplitNul(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0') {
      out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

// What the child receives from `drov -c LINE`, for lines started directly and
// lines that go through the shell: either way the words are what a POSIX shell
// makes of the line.
TEST(RunCommandTest, ChildReceivesTheShellWordsOfTheLine) {
  const std::string p = DROV_ARGV_PRINTER;
  struct Case {
    std::string line;
    std::vector<std::string> argv;
  };
  const Case cases[] = {
      {p + " a b", {"a", "b"}},
      {p + " \"a b\" 'c d'", {"a b", "c d"}},
      {p + " --format=\"%h %s\"", {"--format=%h %s"}},
      {p + " a\"b\"'c'", {"abc"}},
      {p + "\tx\t\ty", {"x", "y"}},
      {p + " \"\" ''", {"", ""}},
      {p + " h\xC3\xA9llo \"\xE6\x97\xA5\xE6\x9C\xAC\" \xF0\x9F\x98\x80", {"h\xC3\xA9llo", "\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x98\x80"}},
      {p + " \"say \\\"hi\\\"\"", {"say \"hi\""}},
      {p + " 'a\\b'", {"a\\b"}},
      {p + " $HOME-x", {"/sandbox-home-x"}},
      {p + " a; " + p + " b", {"a", "b"}},
  };
  for (const auto& c : cases) {
    RunSpec spec;
    spec.env["HOME"] = "/sandbox-home";
    ProcessRun run = RunDrov({"-c", c.line}, spec);
    SCOPED_TRACE(c.line);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(SplitNul(run.out), c.argv);
  }
}

TEST(RunCommandTest, LinesAndExitCodes) {
  TempDir dir;
  dir.Write("one.log", "");
  dir.Write("two.log", "");
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      // Nothing is printed for nothing, and no line feed is added.
      {{"-c", "exit 3"}, 3, "", ""},
      {{"-c", "ls *.log"}, 0, "one.log\ntwo.log\n", ""},
      {{"-c", "echo a | tr a b"}, 0, "b\n", ""},
      {{"-c", "printf \"%s\\n\" \"a b\""}, 0, "a b\n", ""},
      {{"-c", "printf x"}, 0, "x", ""},
      // Lines that need a shell run under bash, as in the agents' shell tools.
      {{"-c", "diff <(printf 'a\\n') <(printf 'a\\n') && echo same"}, 0, "same\n", ""},
      {{"-c", "[[ -f one.log ]] && echo yes"}, 0, "yes\n", ""},
      {{"-c", "echo {one,two}.log"}, 0, "one.log two.log\n", ""},
      // The streams as they were written, no blank line put between them.
      {{"-c", "sh -c 'echo out; echo err >&2'"}, 0, "out\nerr\n", ""},
      {{"-c", "echo a; echo b >&2; echo c"}, 0, "a\nb\nc\n", ""},
      {{"-c", ""}, 1, "", "drov -c: empty command.\n"},
      {{"-c", "   "}, 1, "", "drov -c: empty command.\n"},
      {{"--timeout-ms", "0", "-c", "true"}, 1, "", "drov: --timeout-ms must be greater than 0.\n"},
      {{"--timeout-ms", "-5", "-t", "true"}, 1, "", "drov: --timeout-ms must be greater than 0.\n"},
      {{"-t", "false"}, 1, "", ""},
      {{"-t", "sh", "-c", "exit 3"}, 3, "", ""},
      {{"-t"}, 0, "", ""},
      {{"raw"}, 1, "", "drov -t: no command specified.\n"},
      {{"raw", "sh", "-c", "echo streamed"}, 0, "streamed\n", ""},
      {{"-c", "echo c", "-t", "echo", "t"}, 0, "c\n", ""},
      {{"-c", "no-such-program-for-drov"}, 1, "", "drov: "},
      {{"git"}, 1, "", "drov git: no arguments provided.\n"},
      {{"kubectl"}, 1, "", "drov kubectl: no arguments provided.\n"},
  };
  for (const auto& c : cases) {
    RunSpec spec;
    spec.cwd = dir.path();
    ProcessRun run = RunDrov(c.args, spec);
    SCOPED_TRACE(c.args.empty() ? "" : c.args.back());
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    if (c.exit_code == 1 && !c.err.empty() && c.err.back() != '\n') {
      EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
    } else {
      EXPECT_EQ(run.out, c.out);
      EXPECT_EQ(run.err, c.err);
    }
  }
}

bool ProcessExists(const std::string& pattern) {
  RunSpec spec;
  spec.argv = {"pgrep", "-f", pattern};
  ProcessRun run = RunProcess(spec);
  return run.exit_code == 0;
}

TEST(RunCommandTest, TimeOutKillsTheWholeTreeAndReports124) {
  const std::string marker = "61.5" + std::to_string(getpid());
  for (const std::string& line : std::vector<std::string>{"sleep " + marker, "sh -c 'sleep " + marker + " & sleep " + marker + "'"}) {
    auto start = std::chrono::steady_clock::now();
    ProcessRun run = RunDrov({"--timeout-ms", "300", "-c", line});
    auto elapsed = std::chrono::steady_clock::now() - start;
    SCOPED_TRACE(line);
    EXPECT_EQ(run.exit_code, 124);
    EXPECT_NE(run.out.find("[drov: command timed out after 0.3s; killed process; exit=124; elapsed="),
              std::string::npos)
        << run.out;
    // Far below the sleep's own 61.5 s, so Drov did not wait for it, yet
    // loose enough for a loaded machine or a sanitizer build.
    EXPECT_LT(elapsed, std::chrono::seconds(30));
    EXPECT_FALSE(ProcessExists("sleep " + marker));
  }
}

// A terminal that goes away (SIGHUP) stops the run as SIGTERM and SIGINT do:
// Drov ends as cancelled and takes the command's whole tree with it. The run
// hears the signals without a thread of its own.
TEST(RunCommandTest, HangUpTerminateAndInterruptEndTheRunWithItsTree) {
  for (const int signal : {SIGHUP, SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    const std::string marker = "62.5" + std::to_string(getpid()) + std::to_string(signal);
    TempDir dir;
    BackgroundProcess drov({DROV_BINARY, "-c", "sh -c 'sleep " + marker + " & sleep " + marker + "'"},
                           dir.path() / "log",
                           {{"HOME", dir.path().string()},
                            {"DROV_STORAGE_PATH", (dir.path() / "data").string()}});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ProcessExists("^sleep " + marker) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(ProcessExists("^sleep " + marker));
    std::size_t threads = 0;
    for (const auto& entry : std::filesystem::directory_iterator(
             "/proc/" + std::to_string(drov.pid()) + "/task")) {
      (void)entry;
      ++threads;
    }
    EXPECT_EQ(threads, 1u);
    drov.Signal(signal);
    EXPECT_EQ(drov.WaitForExit(std::chrono::seconds(20)), 1);
    EXPECT_NE(drov.Log().find("drov: Operation was cancelled."), std::string::npos) << drov.Log();
    EXPECT_FALSE(ProcessExists("^sleep " + marker));
  }
}

// A Drov killed outright cannot stop its child itself; the child learns of
// its parent's death and goes too.
TEST(RunCommandTest, AKilledDrovLeavesNoWrappedCommandRunning) {
  const std::string marker = "63.5" + std::to_string(getpid());
  TempDir dir;
  BackgroundProcess drov({DROV_BINARY, "-c", "sleep " + marker}, dir.path() / "log",
                         {{"HOME", dir.path().string()},
                          {"DROV_STORAGE_PATH", (dir.path() / "data").string()}});
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!ProcessExists("^sleep " + marker) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(ProcessExists("^sleep " + marker));
  drov.Signal(SIGKILL);
  EXPECT_EQ(drov.WaitForExit(std::chrono::seconds(20)), 128 + SIGKILL);
  until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ProcessExists("^sleep " + marker) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(ProcessExists("^sleep " + marker));
}

TEST(RunCommandTest, ToolSubcommandRunsTheToolWithItsExitCode) {
  TempDir repo;
  RunSpec init;
  init.argv = {"git", "init", "-q", repo.path().string()};
  ASSERT_EQ(RunProcess(init).exit_code, 0);
  RunSpec spec;
  spec.cwd = repo.path();
  ProcessRun log = RunDrov({"git", "log", "-3"}, spec);
  EXPECT_EQ(log.exit_code, 128);
  EXPECT_NE(log.out.find("does not have any commits yet"), std::string::npos) << log.out;
  ProcessRun status = RunDrov({"git", "status", "--short"}, spec);
  EXPECT_EQ(status.exit_code, 0) << status.err;

  // Drov's own options go before the tool's name or right after it; once
  // git's words begin every word is git's.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--timeout-ms", "300", "git", "-c", "alias.nap=!sleep 5", "nap"},
        std::vector<std::string>{"git", "--timeout-ms", "300", "-c", "alias.nap=!sleep 5", "nap"}}) {
    SCOPED_TRACE(args.front());
    ProcessRun nap = RunDrov(args, spec);
    EXPECT_EQ(nap.exit_code, 124);
    EXPECT_NE(nap.out.find("[drov: command timed out after 0.3s;"), std::string::npos) << nap.out;
  }
  ProcessRun handed_on = RunDrov({"git", "status", "--timeout-ms", "300"}, spec);
  EXPECT_EQ(handed_on.exit_code, 129);  // git's own "unknown option"
  EXPECT_NE(handed_on.out.find("timeout-ms"), std::string::npos) << handed_on.out;
}

// A wrapped command reads Drov's own standard input, as it would run
// without Drov, whichever way it is wrapped.
TEST(RunCommandTest, WrappedCommandsReadDrovsStandardInput) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string out;
  };
  const Case cases[] = {
      {{"-c", "wc -c"}, "abc", "3\n"},
      {{"-c", "cat | tr a-z A-Z"}, "shell line\n", "SHELL LINE\n"},
      {{"git", "hash-object", "--stdin"}, "abc", "f2ba8f84ab5c1bce84a7b441cb1959cfc7093b7f\n"},
      {{"-t", "cat"}, "streamed", "streamed"},
      {{"-c", "wc -c"}, "", "0\n"},  // an empty input ends at once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    RunSpec spec;
    spec.stdin_text = c.input;
    ProcessRun run = RunDrov(c.args, spec);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
}

// At a terminal the buffered command gets the terminal for its run: in a
// process group of its own it would otherwise be stopped on its first read
// until the time-out. `script` gives Drov a terminal and types the line.
TEST(RunCommandTest, ABufferedCommandReadsTheTerminalDrovRunsAt) {
  TempDir home;
  RunSpec spec;
  spec.env = {{"HOME", home.path().string()}, {"DROV_STORAGE_PATH", (home.path() / "data").string()}};
  spec.argv = {"script", "-qec", std::string(DROV_BINARY) + " --timeout-ms 10000 -c 'read x; echo got:$x'",
               "/dev/null"};
  spec.stdin_text = "typed\n";
  ProcessRun run = RunProcess(spec);
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("got:typed"), std::string::npos) << run.out;
}

#if defined(DROV_DEFERRED_LIBM)
// The maths library is opened on first use: the runs agents make all the
// time never map it, while a report that formats a fraction still does.
TEST(RunCommandTest, MathsLibraryIsLoadedOnlyWhereAMathsFunctionRuns) {
  TempDir data;
  RunSpec spec;
  spec.env = {{"DROV_STORAGE_PATH", data.path().string()}, {"LD_DEBUG", "files"}};
  const std::vector<std::vector<std::string>> runs = {
      {"--version"}, {"-c", "true"}, {"-c", "seq 1 3000"}, {"-c", "exit 3"}};
  for (const auto& args : runs) {
    ProcessRun run = RunDrov(args, spec);
    EXPECT_EQ(run.err.find("file=libm."), std::string::npos) << args.back();
  }
  // The long output was shortened, with a footer whose percentage is rounded.
  ProcessRun long_output = RunDrov({"-c", "seq 1 3000"}, spec);
  EXPECT_NE(long_output.out.find("%, reducer=generic]"), std::string::npos) << long_output.out;

  ProcessRun health = RunDrov({"parse-health"}, spec);
  EXPECT_EQ(health.exit_code, 0) << health.err;
  EXPECT_NE(health.out.find("100.0%"), std::string::npos) << health.out;
  EXPECT_NE(health.err.find("file=libm."), std::string::npos);
}
#endif

}  // namespace
}  // namespace drov::testing

// The working tools of `drov serve` over a live session: the real binary,
// real child processes, and the evidence rows they leave.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "cli/serve_session.h"
#include "infrastructure/storage/storage_test_support.h"
#include "test_support.h"

namespace drov::testing {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

/// A git project with one committed file, and a data directory of its own.
class ServeToolsTest : public ::testing::Test {
 protected:
  // Each git step must exit 0 before the next. A fatal failure here makes gtest skip the test
  // body. The commit carries its own user name and email through -c, so it needs no git identity
  // on the machine.
  void SetUp() override {
    project_.Write("src/app.txt", "hello\n");
    for (const std::vector<std::string>& git :
         {std::vector<std::string>{"git", "init", "-q", "."},
          {"git", "add", "."},
          {"git", "-c", "user.name=t", "-c", "user.email=t@t", "commit", "-qm", "first"}}) {
      RunSpec spec;
      spec.argv = git;
      spec.cwd = project_.path();
      ASSERT_EQ(RunProcess(spec).exit_code, 0) << git[1];
    }
  }

  std::string Database() const { return (data_.path() / ".drov" / "drov.db").string(); }

  /// A sleep whose command line no other process of the machine has.
  static std::string UniqueSleep() {
    // The first digit is fixed so that the sleep is long. With process id 51234 the first call
    // gives "sleep 4234.1", and the shortest possible is about 40 seconds. That outlasts the 10 s
    // start wait plus the 5 s cancel wait below, so a sleep that vanishes in that time did not
    // simply finish.
    return "sleep 4" + std::to_string(::getpid() % 1000) + "." + std::to_string(++sleeps_);
  }

  static bool AnyProcessRuns(const std::string& command_line) {
    RunSpec spec;
    // With -f, pgrep matches the pattern against whole command lines, so a shell that was handed
    // the text as an argument counts as well as the sleep itself. It exits 0 when something
    // matched.
    spec.argv = {"pgrep", "-f", command_line};
    return RunProcess(spec).exit_code == 0;
  }

  static bool WaitUntil(bool wanted, const std::string& command_line, milliseconds limit) {
    const auto until = Clock::now() + limit;
    // The state is probed before the clock is checked, so there is at least one probe even with a
    // limit of zero.
    while (AnyProcessRuns(command_line) != wanted) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(milliseconds(20));
    }
    return true;
  }

  TempDir project_;
  TempDir data_;
  // Static because gtest builds a new fixture object for each test. A plain member would start
  // again at 0 and, under the same process id, repeat a command line.
  static inline int sleeps_ = 0;
};

TEST_F(ServeToolsTest, ShellAnswersWithExitCodeAndOutputAndRecordsEveryCall) {
  {
    // The block ends this server before the next one starts on the same data directory, since the
    // destructor closes its input and waits for it.
    ServeSession serve(project_.path(), data_.path());
    // The four requests go out without waiting. TextOf picks answers by id, so they may arrive in
    // any order.
    serve.Call(1, "drov_shell", {{"command", "git status"}});
    serve.Call(2, "drov_shell", {{"command", "false"}});
    serve.Call(3, "drov_shell", {{"command", "printf 'a\\nb\\nc\\n' | wc -l"}});
    serve.Call(4, "drov_shell", {{"command", "cat app.txt"}, {"cwd", "src"}, {"mode", "raw"}});
    // Token count and duration vary from run to run, so only their form is checked. The
    // rfind(text, 0) comparisons with 0 are prefix tests.
    const std::regex stats(R"(\n\nSTATS\ntokens=\d+ duration=\d+ms$)");
    const std::string status = serve.TextOf(1);
    EXPECT_EQ(status.rfind("SUMMARY\nCommand completed (exit 0).\n\nDETAILS\n", 0), 0u) << status;
    EXPECT_TRUE(std::regex_search(status, stats)) << status;
    // A command that fails is still a completed call: its exit code appears in the text.
    EXPECT_EQ(serve.TextOf(2).rfind("SUMMARY\nCommand completed (exit 1).\n\nDETAILS\n", 0), 0u);
    EXPECT_EQ(
        serve.TextOf(3).rfind("SUMMARY\nCommand completed (exit 0).\n\nDETAILS\n3\n\nSTATS\n", 0),
        0u);
    EXPECT_EQ(serve.TextOf(4).rfind(
                  "SUMMARY\nCommand completed (exit 0).\n\nDETAILS\nhello\n\nSTATS\n", 0),
              0u);
  }
  {
    ServeSession serve(project_.path(), data_.path(), {"--read-only"});
    serve.Call(5, "drov_shell", {{"command", "touch x"}});
    // AnswerTo instead of TextOf, because the isError flag lies outside the text.
    auto answer = serve.AnswerTo(5);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ((*answer)["result"]["content"][0]["text"],
              "SUMMARY\nBlocked: drov_shell is disabled in read-only mode.");
    EXPECT_EQ((*answer)["result"]["isError"], true);
  }
  // The blocked command would have created this file, so its absence shows that the refusal came
  // before any run.
  EXPECT_FALSE(std::filesystem::exists(project_.path() / "x"));
  // Four calls from the first session plus the blocked one: a refused call is recorded too.
  EXPECT_EQ(QueryOne(Database(),
                     "SELECT COUNT(*) FROM evidence_records "
                     "WHERE json_extract(payload_json, '$.toolName') = 'drov_shell'"),
            "5");
  // Only the fourth call mentions app.txt, so the filter leaves one row. The record holds a
  // timeoutMs, as a string, though the call sent none.
  EXPECT_EQ(QueryOne(Database(),
                     "SELECT json_extract(payload_json, '$.args') FROM evidence_records "
                     "WHERE json_extract(payload_json, '$.args') LIKE '%app.txt%'"),
            R"({"command":"cat app.txt","cwd":"src","mode":"raw","timeoutMs":"120000"})");
}

TEST_F(ServeToolsTest, ACancelledCallLeavesNoProcessBehind) {
  struct Case {
    const char* name;
    bool build;  // the sleep runs in a build's recipe, else in a pipe line
    std::optional<std::string> mode;
  };
  // A build is rewritten into a Drov run whose child has a process group of
  // its own; a pipe line runs unchanged through the shell.
  const Case cases[] = {
      {"rewritten", true, std::nullopt},
      {"rewritten, raw", true, "raw"},
      {"through the shell", false, std::nullopt},
  };
  // One session serves all the cases, so each later case also depends on the server having
  // survived the cancellation before it.
  ServeSession serve(project_.path(), data_.path());
  int id = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string sleep = UniqueSleep();
    std::string command = sleep + " | cat";
    if (c.build) {
      const std::string makefile = "sleep" + std::to_string(id) + ".mk";
      // The sleep is written into the makefile, not the make command line, so a match means that
      // the recipe has started. Make needs the tab before a recipe line.
      project_.Write(makefile, "all:\n\t" + sleep + "\n");
      command = "make -s -f " + makefile;
    }
    json arguments = {{"command", command}};
    if (c.mode) arguments["mode"] = *c.mode;
    serve.Call(++id, "drov_shell", arguments);
    // Cancelling before the process is seen would let the next check pass with nothing ever
    // started.
    ASSERT_TRUE(WaitUntil(true, sleep, milliseconds(10'000))) << "the command never started";
    serve.Cancel(id);
    EXPECT_TRUE(WaitUntil(false, sleep, milliseconds(5'000))) << "a process of the call survived";
    // AnswerTo looks through the answers already kept before it waits, so one that came early
    // would be caught too.
    EXPECT_FALSE(serve.AnswerTo(id, milliseconds(200)).has_value()) << "a cancelled call answered";
  }
  // The session goes on.
  serve.Call(99, "drov_shell", {{"command", "echo still here"}});
  EXPECT_NE(serve.TextOf(99).find("\nstill here\n"), std::string::npos);
}

TEST_F(ServeToolsTest, ChildrenReadEndOfInputAndCallsRunSideBySide) {
  ServeSession serve(project_.path(), data_.path());
  const auto start = Clock::now();
  // Sent first, so that a server running calls in turn would hold both readers behind it.
  serve.Call(1, "drov_shell", {{"command", "sleep 3"}});
  serve.Call(2, "drov_shell", {{"command", "head -c 64 /dev/stdin"}});
  serve.Call(3, "drov_shell", {{"command", "head -c 64 /dev/stdin | wc -c"}, {"mode", "raw"}});
  // Neither reader may block on, or take, the protocol stream.
  EXPECT_EQ(serve.TextOf(2, milliseconds(2500))
                .rfind("SUMMARY\nCommand completed (exit 0).\n\nDETAILS\n\n\nSTATS", 0),
            0u);
  // A count of 0 shows that the reader met end of input without taking a byte of the requests. On
  // a timeout TextOf returns an empty string, which fails the prefix test.
  EXPECT_EQ(serve.TextOf(3, milliseconds(2500))
                .rfind("SUMMARY\nCommand completed (exit 0).\n\nDETAILS\n0\n\nSTATS", 0),
            0u);
  // The two waits could together exceed the 3 s sleep, so the total is checked as well.
  EXPECT_LT(Clock::now() - start, milliseconds(2900)) << "a reader waited for the sleep";
  EXPECT_EQ(serve.TextOf(1).rfind("SUMMARY\nCommand completed (exit 0).", 0), 0u);

  const auto overlap_start = Clock::now();
  for (int i = 0; i < 10; ++i) serve.Call(10 + i, "drov_shell", {{"command", "sleep 1"}});
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(serve.TextOf(10 + i).rfind("SUMMARY\nCommand completed (exit 0).", 0), 0u) << i;
  }
  // One at a time the sleeps need 10 s, and two at a time 5 s, so passing takes more than two at
  // once.
  EXPECT_LT(Clock::now() - overlap_start, milliseconds(5000)) << "the calls ran one after another";
}

TEST_F(ServeToolsTest, CompressShrinksRepeatedLogLines) {
  std::string log;
  for (int i = 0; i < 300; ++i) log += "2026-01-01 INFO worker pool started, queue healthy\n";
  ServeSession serve(project_.path(), data_.path());
  serve.Call(1, "drov_compress", {{"input", log}, {"kind", "log"}});
  const std::string text = serve.TextOf(1);
  std::smatch counts;
  ASSERT_TRUE(std::regex_search(
      text, counts,
      std::regex("^SUMMARY\nCompressed (\\d+) \u2192 (\\d+) tokens \\(-\\d+%\\)\\.\n")))
      << text;
  EXPECT_LT(std::stoi(counts[2]), std::stoi(counts[1]));
  // The data directory is new and holds one call, so no filter is needed. The recorded arguments
  // keep the kind but not the log text.
  EXPECT_EQ(
      QueryOne(Database(), "SELECT json_extract(payload_json, '$.args') FROM evidence_records"),
      R"({"kind":"log"})");
}

}  // namespace
}  // namespace drov::testing

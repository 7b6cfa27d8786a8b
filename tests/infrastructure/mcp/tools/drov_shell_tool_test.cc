#include "infrastructure/mcp/tools/drov_shell_tool.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/cancellation.h"
#include "infrastructure/compression/char_div_token_counter.h"
#include "infrastructure/mcp/mcp_tool_result.h"
#include "infrastructure/mcp/tools/tool_test_doubles.h"
#include "infrastructure/runner/shell_interpreter.h"

namespace drov::infrastructure::mcp::tools {
namespace {

using domain::rewrite::RewriteContext;
using domain::rewrite::RewriteDecision;
using domain::rewrite::RewriteOutcome;
using domain::runner::BufferedRunOutput;
using domain::runner::CommandInvocation;
using domain::runner::CommandOutput;
using protocol::McpCallToolResult;

class FakeRewriteRegistry : public application::ports::ICommandRewriteRegistry {
 public:
  RewriteDecision decision = RewriteDecision::Passthrough();
  mutable std::vector<RewriteContext> contexts;
  RewriteDecision Rewrite(std::string_view, const RewriteContext& context) const override {
    contexts.push_back(context);
    return decision;
  }
};

class FakeRunnerService : public application::ports::ICommandRunnerService {
 public:
  common::Result<BufferedRunOutput> answer =
      common::Result<BufferedRunOutput>::Ok({"  compressed out\n", 0});
  bool throw_runtime_error = false;
  bool throw_cancellation = false;
  mutable std::vector<CommandInvocation> runs;
  common::Result<BufferedRunOutput> RunBuffered(const CommandInvocation& invocation,
                                                const domain::runner::CompressionOptions&,
                                                std::stop_token) const override {
    runs.push_back(invocation);
    if (throw_runtime_error) throw std::runtime_error("boom");
    if (throw_cancellation) throw common::OperationCanceledError();
    return answer;
  }
  common::Result<int> RunPassthrough(const CommandInvocation&, std::stop_token) const override {
    return common::Result<int>::Fail({"UNUSED", "not used here"});
  }
};

class FakeRunner : public application::ports::ICommandRunner {
 public:
  common::Result<CommandOutput> answer =
      common::Result<CommandOutput>::Ok(CommandOutput::Captured("raw out\n", "", 0, {}));
  mutable std::vector<CommandInvocation> runs;
  common::Result<CommandOutput> Run(const CommandInvocation& invocation,
                                    std::stop_token) const override {
    runs.push_back(invocation);
    return answer;
  }
};

class DrovShellToolTest : public ::testing::Test {
 protected:
  McpCallToolResult Run(std::optional<std::string> command,
                        std::optional<std::string> mode = std::nullopt,
                        std::optional<int> timeout_ms = std::nullopt,
                        std::optional<std::string> cwd = std::nullopt, std::stop_token stop = {}) {
    return tool_.Execute(command, cwd, mode, timeout_ms, stop);
  }
  static std::string Text(const McpCallToolResult& result) { return McpToolResult::TextOf(result); }
  /// The text up to its STATS values, which hold a measured duration.
  static std::string UpToStats(const McpCallToolResult& result) {
    const std::string text = Text(result);
    return text.substr(0, text.find("\n\nSTATS\n"));
  }

  FakeRewriteRegistry registry_;
  FakeRunnerService service_;
  FakeRunner runner_;
  compression::CharDivTokenCounter tokens_;
  OneSessionResolver resolver_;
  RecordingLedger ledger_;
  McpRuntimeOptions options_;
  DrovShellTool tool_{service_,  runner_, registry_, tokens_,
                      resolver_, ledger_, options_,  "/opt/drov/bin/drov"};
};

TEST_F(DrovShellToolTest, RefusalsAnswerErrorsRunNothingAndAreRecorded) {
  struct Case {
    const char* name;
    bool read_only;
    RewriteOutcome outcome;
    std::optional<std::string> command;
    std::optional<std::string> mode;
    std::optional<int> timeout_ms;
    std::string text;
  };
  const Case cases[] = {
      {"read-only, even blank", true, RewriteOutcome::Passthrough, "   ", std::nullopt,
       std::nullopt, "SUMMARY\nBlocked: drov_shell is disabled in read-only mode."},
      {"missing command", false, RewriteOutcome::Passthrough, std::nullopt, std::nullopt,
       std::nullopt, "SUMMARY\nError: command is required."},
      {"blank command", false, RewriteOutcome::Passthrough, "   ", std::nullopt, std::nullopt,
       "SUMMARY\nError: command is required."},
      {"zero time-out", false, RewriteOutcome::Passthrough, "ls", std::nullopt, 0,
       "SUMMARY\nError: timeoutMs must be greater than 0."},
      {"negative time-out", false, RewriteOutcome::Passthrough, "ls", std::nullopt, -5,
       "SUMMARY\nError: timeoutMs must be greater than 0."},
      {"denied, whatever the mode", false, RewriteOutcome::Deny, "rm -rf /", "bogus", std::nullopt,
       "SUMMARY\nCommand denied by rewrite policy."},
      {"ask has nobody to ask", false, RewriteOutcome::Ask, "git push", std::nullopt, std::nullopt,
       "SUMMARY\nCommand requires confirmation by the rewrite policy; not run."},
      {"empty mode", false, RewriteOutcome::Passthrough, "ls", "", std::nullopt,
       "SUMMARY\nError: unsupported mode ''. Supported values: raw."},
      {"other mode", false, RewriteOutcome::Passthrough, "ls", "stream", std::nullopt,
       "SUMMARY\nError: unsupported mode 'stream'. Supported values: raw."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    options_.read_only = c.read_only;
    registry_.decision = {c.outcome, std::nullopt};
    const size_t recorded = ledger_.calls().size();
    McpCallToolResult result = Run(c.command, c.mode, c.timeout_ms);
    EXPECT_EQ(Text(result), c.text);
    EXPECT_EQ(result.is_error, std::optional<bool>(true));
    ASSERT_EQ(ledger_.calls().size(), recorded + 1);
    EXPECT_EQ(ledger_.calls().back().result, c.text);
  }
  EXPECT_TRUE(service_.runs.empty());
  EXPECT_TRUE(runner_.runs.empty());
}

TEST_F(DrovShellToolTest, LinesRunLikeDashCAndEveryExitCodeIsASuccess) {
  struct Case {
    std::string command;
    std::string executable;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"git status --short", "git", {"status", "--short"}},
      {R"("/usr/bin/printf" 'a b' "c")", "/usr/bin/printf", {"a b", "c"}},
      {"echo hi | tr a-z A-Z", runner::ShellInterpreter(), {"-c", "echo hi | tr a-z A-Z"}},
      {"make && make test", runner::ShellInterpreter(), {"-c", "make && make test"}},
  };
  service_.answer = common::Result<BufferedRunOutput>::Ok({"  compressed out\n", 2});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    McpCallToolResult result = Run(c.command, std::nullopt, std::nullopt, "/work/dir");
    EXPECT_FALSE(result.is_error.has_value());
    EXPECT_EQ(UpToStats(result), "SUMMARY\nCommand completed (exit 2).\n\nDETAILS\ncompressed out");
    // The tokens are those of the output before trimming: 17 characters.
    EXPECT_EQ(Text(result).rfind("\n\nSTATS\ntokens=4 duration="), UpToStats(result).size());
    EXPECT_TRUE(Text(result).ends_with("ms"));
    const CommandInvocation& run = service_.runs.back();
    EXPECT_EQ(run.executable, c.executable);
    EXPECT_EQ(run.arguments, c.arguments);
    EXPECT_EQ(run.original_command, c.command);
    EXPECT_EQ(run.working_directory, std::optional<std::string>("/work/dir"));
    EXPECT_EQ(run.timeout, std::chrono::milliseconds(120000));
  }
}

TEST_F(DrovShellToolTest, RewrittenLinesRunTheServingDrovWithTheToolsTimeOut) {
  registry_.decision = {RewriteOutcome::GenericWrapper,
                        "/opt/drov/bin/drov --timeout-ms 5000 -c 'ls -la'"};
  Run("ls -la", std::nullopt, 5000);
  ASSERT_EQ(registry_.contexts.size(), 1u);
  const RewriteContext& context = registry_.contexts[0];
  EXPECT_FALSE(context.is_drov_disabled);
  EXPECT_TRUE(context.generic_wrapper_enabled);
  EXPECT_TRUE(context.exclude_commands.empty());
  EXPECT_EQ(context.timeout_ms, std::optional<int>(5000));
  EXPECT_EQ(context.drov_program, std::optional<std::string>("/opt/drov/bin/drov"));
  ASSERT_EQ(service_.runs.size(), 1u);
  EXPECT_EQ(service_.runs[0].executable, "/opt/drov/bin/drov");
  EXPECT_EQ(service_.runs[0].arguments,
            (std::vector<std::string>{"--timeout-ms", "5000", "-c", "ls -la"}));
  EXPECT_EQ(service_.runs[0].timeout, std::chrono::milliseconds(5000));

  // Raw mode still runs the rewritten line; it only skips this tool's compression.
  Run("ls -la", "RAW", 5000);
  ASSERT_EQ(runner_.runs.size(), 1u);
  EXPECT_EQ(runner_.runs[0].executable, "/opt/drov/bin/drov");
}

TEST_F(DrovShellToolTest, RawModeJoinsStandardErrorOnlyWhenThereIsAny) {
  struct Case {
    std::string out;
    std::string err;
    std::string details;
  };
  const Case cases[] = {
      {"out\n\n", "", "out"},
      {"out\n", "warn\n", "out\n\nwarn"},
      {"", "only err", "only err"},
  };
  for (const Case& c : cases) {
    runner_.answer =
        common::Result<CommandOutput>::Ok(CommandOutput::Captured(c.out, c.err, 3, {}));
    McpCallToolResult result = Run("ls", "Raw");
    EXPECT_EQ(UpToStats(result), "SUMMARY\nCommand completed (exit 3).\n\nDETAILS\n" + c.details);
  }
  EXPECT_TRUE(service_.runs.empty());
}

TEST_F(DrovShellToolTest, FailuresOfTheRunAreErrorResults) {
  service_.answer =
      common::Result<BufferedRunOutput>::Fail({"CANCELLED", "Operation was cancelled."});
  EXPECT_EQ(Text(Run("ls")), "SUMMARY\nExecution failed: Operation was cancelled.");
  runner_.answer =
      common::Result<CommandOutput>::Fail({"PROCESS_START_FAILED", "Cannot start 'nope'."});
  McpCallToolResult raw = Run("nope", "raw");
  EXPECT_EQ(Text(raw), "SUMMARY\nExecution failed: Cannot start 'nope'.");
  EXPECT_EQ(raw.is_error, std::optional<bool>(true));
  EXPECT_EQ(ledger_.calls().size(), 2u);
}

TEST_F(DrovShellToolTest, AnUnexpectedExceptionIsAnsweredAndRecordedButCancellationEscapes) {
  service_.throw_runtime_error = true;
  ::testing::internal::CaptureStderr();
  McpCallToolResult result = Run("ls");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(Text(result), "SUMMARY\nError: unexpected failure: runtime_error");
  EXPECT_NE(log.find("drov_shell unexpected exception"), std::string::npos) << log;
  EXPECT_EQ(ledger_.calls().size(), 1u);

  service_.throw_runtime_error = false;
  service_.throw_cancellation = true;
  std::stop_source stop;
  stop.request_stop();
  EXPECT_THROW(Run("ls", std::nullopt, std::nullopt, std::nullopt, stop.get_token()),
               common::OperationCanceledError);
  EXPECT_EQ(ledger_.calls().size(), 1u);
}

TEST_F(DrovShellToolTest, RecordsItsArgumentsAndSurvivesAFailingLedger) {
  Run("a<b");
  Run("ls", "raw", 900, "sub");
  ASSERT_EQ(ledger_.calls().size(), 2u);
  EXPECT_EQ(ledger_.calls()[0].tool_name, "drov_shell");
  EXPECT_EQ(ledger_.calls()[0].args, R"({"command":"a\u003Cb","timeoutMs":"120000"})");
  EXPECT_EQ(ledger_.calls()[1].args,
            R"({"command":"ls","cwd":"sub","mode":"raw","timeoutMs":"900"})");

  ledger_.fail = true;
  ::testing::internal::CaptureStderr();
  McpCallToolResult result = Run("ls");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(UpToStats(result), "SUMMARY\nCommand completed (exit 0).\n\nDETAILS\ncompressed out");
  EXPECT_NE(log.find("drov_shell evidence recording failed"), std::string::npos) << log;
}

}  // namespace
}  // namespace drov::infrastructure::mcp::tools

#include "infrastructure/mcp/tools/drov_shell_tool.h"

#include <cxxabi.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string_view>
#include <typeinfo>

#include "common/cancellation.h"
#include "common/log.h"
#include "common/text.h"
#include "domain/runner/compression_options.h"
#include "infrastructure/mcp/mcp_tool_result.h"
#include "infrastructure/runner/shell_line_invocation.h"

namespace drov::infrastructure::mcp::tools {

using domain::rewrite::RewriteContext;
using domain::rewrite::RewriteDecision;
using domain::rewrite::RewriteOutcome;
using domain::runner::CommandInvocation;
using protocol::McpCallToolResult;

namespace {

constexpr std::string_view kLogCategory = "Drov.Infrastructure.Mcp.Tools.DrovShellTool";

/// The simple name of the exception being handled, without namespaces, as
/// the agent sees it in "unexpected failure: <name>".
std::string CurrentExceptionTypeName() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (type == nullptr) return "Exception";
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : type->name();
  const size_t template_start = name.find('<');
  const size_t last_scope = name.rfind("::", template_start);
  return last_scope == std::string::npos ? name : name.substr(last_scope + 2);
}

std::string DescribeCurrentException() {
  try {
    throw;
  } catch (const std::exception& e) {
    return CurrentExceptionTypeName() + ": " + e.what();
  } catch (...) {
    return CurrentExceptionTypeName();
  }
}

std::string Completed(int exit_code, const std::string& output, int tokens, int64_t ms) {
  return "SUMMARY\nCommand completed (exit " + std::to_string(exit_code) + ").\n\nDETAILS\n" +
         std::string(common::Trim(output)) + "\n\nSTATS\ntokens=" + std::to_string(tokens) +
         " duration=" + std::to_string(ms) + "ms";
}

}  // namespace

DrovShellTool::DrovShellTool(const application::ports::ICommandRunnerService& runner_service,
                             const application::ports::ICommandRunner& runner,
                             const application::ports::ICommandRewriteRegistry& rewrite_registry,
                             const application::ports::ITokenCounter& token_counter,
                             const application::ports::ISessionResolver& resolver,
                             const application::ports::IEvidenceLedger& ledger,
                             const McpRuntimeOptions& runtime_options, std::string drov_program)
    : runner_service_(runner_service),
      runner_(runner),
      rewrite_registry_(rewrite_registry),
      token_counter_(token_counter),
      runtime_options_(runtime_options),
      drov_program_(std::move(drov_program)),
      evidence_(resolver, ledger, std::string(kLogCategory)) {}

McpCallToolResult DrovShellTool::Call(const protocol::McpToolArguments& arguments,
                                      std::stop_token stop) const {
  return Execute(arguments.String("command"), arguments.String("cwd"), arguments.String("mode"),
                 arguments.Integer("timeoutMs"), stop);
}

McpCallToolResult DrovShellTool::Execute(const std::optional<std::string>& command,
                                         const std::optional<std::string>& cwd,
                                         const std::optional<std::string>& mode,
                                         std::optional<int> timeout_ms,
                                         std::stop_token stop) const {
  Stopwatch stopwatch;
  std::string args_json = McpToolResult::BuildArgsJson(
      {{"command", command},
       {"cwd", cwd},
       {"mode", mode},
       {"timeoutMs", std::to_string(timeout_ms.value_or(kDefaultTimeoutMs))}});
  McpCallToolResult result;
  try {
    result = Run(command, cwd, mode, timeout_ms, stopwatch, stop);
  } catch (const common::OperationCanceledError&) {
    if (stop.stop_requested()) throw;
    common::Log(common::LogLevel::kWarning, kLogCategory,
                "drov_shell unexpected exception\n" + DescribeCurrentException());
    result =
        McpToolResult::Err("SUMMARY\nError: unexpected failure: " + CurrentExceptionTypeName());
  } catch (...) {
    common::Log(common::LogLevel::kWarning, kLogCategory,
                "drov_shell unexpected exception\n" + DescribeCurrentException());
    result =
        McpToolResult::Err("SUMMARY\nError: unexpected failure: " + CurrentExceptionTypeName());
  }
  RecordEvidence(std::move(args_json), result, stopwatch.ElapsedMilliseconds(), stop);
  return result;
}

McpCallToolResult DrovShellTool::Run(const std::optional<std::string>& command,
                                     const std::optional<std::string>& cwd,
                                     const std::optional<std::string>& mode,
                                     std::optional<int> timeout_ms, const Stopwatch& stopwatch,
                                     std::stop_token stop) const {
  if (runtime_options_.read_only) {
    return McpToolResult::Err("SUMMARY\nBlocked: drov_shell is disabled in read-only mode.");
  }
  if (!command || common::IsNullOrWhiteSpace(*command)) {
    return McpToolResult::Err("SUMMARY\nError: command is required.");
  }
  const application::services::RunPolicy::Override given =
      application::services::RunPolicy::FromMilliseconds(timeout_ms);
  if (given.refused) {
    return McpToolResult::Err("SUMMARY\nError: timeoutMs must be greater than 0.");
  }
  const int timeout = timeout_ms.value_or(kDefaultTimeoutMs);

  // The user's configuration is not consulted here; a rewritten line carries
  // the tool's time-out so the inner Drov does not cut the run shorter.
  RewriteContext context;
  context.is_drov_disabled = false;
  context.generic_wrapper_enabled = true;
  context.timeout_ms = timeout;
  if (!drov_program_.empty()) context.drov_program = drov_program_;
  // The line's paths are judged where it runs.
  if (cwd) context.scope.working_directory = *cwd;
  const RewriteDecision decision = rewrite_registry_.Rewrite(*command, context);
  std::string line = *command;
  switch (decision.outcome) {
    case RewriteOutcome::Deny:
      return McpToolResult::Err("SUMMARY\nCommand denied by rewrite policy.");
    case RewriteOutcome::Ask:
      // Nobody on this road can confirm, so the line does not run.
      return McpToolResult::Err(
          "SUMMARY\nCommand requires confirmation by the rewrite policy; not run.");
    case RewriteOutcome::Rewritten:
    case RewriteOutcome::GenericWrapper:
      if (decision.command) line = *decision.command;
      break;
    case RewriteOutcome::Passthrough:
      break;
  }

  std::optional<runner::ShellLineInvocation> run = runner::CreateShellLineInvocation(line);
  if (!run) {
    return McpToolResult::Err("SUMMARY\nError: command produced no arguments after tokenisation.");
  }
  CommandInvocation* invocation = &run->invocation;
  invocation->working_directory = cwd;
  invocation->timeout = std::chrono::milliseconds(timeout);

  std::string output;
  int exit_code = 0;
  if (!mode) {
    auto run = runner_service_.RunBuffered(*invocation,
                                           domain::runner::CompressionOptions::Default(), stop);
    if (!run.IsOk()) {
      common::Log(common::LogLevel::kDebug, kLogCategory,
                  "drov_shell RunBufferedAsync failed: " + run.Error().message);
      return McpToolResult::Err("SUMMARY\nExecution failed: " + run.Error().message);
    }
    output = std::move(run.Value().text);
    exit_code = run.Value().exit_code;
  } else if (common::EqualsIgnoreCase(*mode, "raw")) {
    auto run = runner_.Run(*invocation, stop);
    if (!run.IsOk()) return McpToolResult::Err("SUMMARY\nExecution failed: " + run.Error().message);
    output = std::move(run.Value().stdout_text);
    if (!run.Value().stderr_text.empty()) output += "\n" + run.Value().stderr_text;
    exit_code = run.Value().exit_code;
  } else {
    return McpToolResult::Err("SUMMARY\nError: unsupported mode '" + *mode +
                              "'. Supported values: raw.");
  }
  const int tokens_count = token_counter_.EstimateTokens(output);
  return McpToolResult::Ok(
      Completed(exit_code, output, tokens_count, stopwatch.ElapsedMilliseconds()));
}

void DrovShellTool::RecordEvidence(std::string args_json, const McpCallToolResult& result,
                                   int64_t duration_ms, std::stop_token stop) const {
  try {
    evidence_.Record(kName, std::move(args_json), McpToolResult::TextOf(result), duration_ms, stop);
  } catch (...) {
    common::Log(common::LogLevel::kWarning, kLogCategory,
                "drov_shell evidence recording failed\n" + DescribeCurrentException());
  }
}

}  // namespace drov::infrastructure::mcp::tools

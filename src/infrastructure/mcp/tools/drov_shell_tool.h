#ifndef DROV_INFRASTRUCTURE_MCP_TOOLS_DROV_SHELL_TOOL_H_
#define DROV_INFRASTRUCTURE_MCP_TOOLS_DROV_SHELL_TOOL_H_

#include <optional>
#include <stop_token>
#include <string>

#include "application/ports/command_rewrite.h"
#include "application/ports/command_runner.h"
#include "application/ports/command_runner_service.h"
#include "application/ports/evidence_ledger.h"
#include "application/ports/session_resolver.h"
#include "application/ports/token_counter.h"
#include "application/services/run_policy.h"
#include "infrastructure/mcp/mcp_runtime_options.h"
#include "infrastructure/mcp/protocol/mcp_tool.h"
#include "infrastructure/mcp/tools/tool_call_evidence.h"

namespace drov::infrastructure::mcp::tools {

/// `drov_shell`: runs one command line for the agent after the rewrite
/// rules of the hook (denied lines are refused, rewritten lines run in their
/// Drov form) and answers with the exit code and the output, compressed by
/// the command runner service unless the mode is "raw". Simple lines start
/// their program directly, others run through the shell interpreter, as
/// `-c` runs them. Every answer, refusals included, is recorded as evidence.
/// Keeps no state; the services must outlive it.
class DrovShellTool {
 public:
  static constexpr const char* kName = "drov_shell";
  static constexpr int kDefaultTimeoutMs =
      static_cast<int>(application::services::RunPolicy::kServeShellTimeout.count());

  /// `drov_program` is the executable a rewritten line starts Drov with (the
  /// serving executable); empty means "drov" from PATH.
  DrovShellTool(const application::ports::ICommandRunnerService& runner_service,
                const application::ports::ICommandRunner& runner,
                const application::ports::ICommandRewriteRegistry& rewrite_registry,
                const application::ports::ITokenCounter& token_counter,
                const application::ports::ISessionResolver& resolver,
                const application::ports::IEvidenceLedger& ledger,
                const McpRuntimeOptions& runtime_options, std::string drov_program);

  /// The MCP entry: binds the declared parameters.
  protocol::McpCallToolResult Call(const protocol::McpToolArguments& arguments,
                                   std::stop_token stop) const;

  protocol::McpCallToolResult Execute(const std::optional<std::string>& command,
                                      const std::optional<std::string>& cwd,
                                      const std::optional<std::string>& mode,
                                      std::optional<int> timeout_ms, std::stop_token stop) const;

 private:
  protocol::McpCallToolResult Run(const std::optional<std::string>& command,
                                  const std::optional<std::string>& cwd,
                                  const std::optional<std::string>& mode,
                                  std::optional<int> timeout_ms, const Stopwatch& stopwatch,
                                  std::stop_token stop) const;
  void RecordEvidence(std::string args_json, const protocol::McpCallToolResult& result,
                      int64_t duration_ms, std::stop_token stop) const;

  const application::ports::ICommandRunnerService& runner_service_;
  const application::ports::ICommandRunner& runner_;
  const application::ports::ICommandRewriteRegistry& rewrite_registry_;
  const application::ports::ITokenCounter& token_counter_;
  const McpRuntimeOptions& runtime_options_;
  const std::string drov_program_;
  ToolCallEvidence evidence_;
};

}  // namespace drov::infrastructure::mcp::tools

#endif  // DROV_INFRASTRUCTURE_MCP_TOOLS_DROV_SHELL_TOOL_H_

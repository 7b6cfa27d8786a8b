#include "infrastructure/mcp/tools/tool_call_evidence.h"

#include "common/diagnostic_redaction.h"
#include "common/log.h"
#include "common/text.h"
#include "infrastructure/mcp/mcp_tool_result.h"

namespace drov::infrastructure::mcp::tools {

using domain::sessions::SessionResolveOptions;
using domain::sessions::ToolCallRecord;

namespace {

constexpr size_t kResultExcerptUnits = 200;

}  // namespace

void ToolCallEvidence::Record(std::string_view tool_name, std::string args_json, std::string_view recorded_text,
                              const Stopwatch& stopwatch, std::stop_token stop) const {
  const common::Guid session_id = ResolveSessionId(stop);
  Store(tool_name, std::move(args_json), recorded_text, session_id, stopwatch.ElapsedMilliseconds(), stop);
}

void ToolCallEvidence::Record(std::string_view tool_name, std::string args_json, std::string_view recorded_text,
                              int64_t duration_ms, std::stop_token stop) const {
  const common::Guid session_id = ResolveSessionId(stop);
  Store(tool_name, std::move(args_json), recorded_text, session_id, duration_ms, stop);
}

common::Guid ToolCallEvidence::ResolveSessionId(std::stop_token stop) const {
  SessionResolveOptions options;
  options.create_if_missing = true;
  auto session = resolver_.Resolve(options, stop);
  if (session.IsOk()) return session.Value().id;
  common::Log(common::LogLevel::kWarning, log_category_,
              unresolved_warning_ + session.Error().message);
  return common::Guid::Empty();
}

void ToolCallEvidence::Store(std::string_view tool_name, std::string args_json, std::string_view text,
                             const common::Guid& session_id, int64_t duration_ms, std::stop_token stop) const {
  args_json = common::RedactDiagnostic(args_json);
  // The text may be a large answer: copied only when it holds a secret.
  std::string redacted;
  const std::string_view recorded_text = common::RedactDiagnosticView(text, redacted);
  ToolCallRecord record;
  record.session_id = session_id;
  record.tool_name = std::string(tool_name);
  record.args_hash = HashString(args_json);
  record.args = std::move(args_json);
  record.result = std::string(common::TruncateUtf16(recorded_text, kResultExcerptUnits));
  record.output_hash = HashString(recorded_text);
  record.duration_ms = duration_ms;
  ledger_.RecordToolCall(record, stop);
}

}  // namespace drov::infrastructure::mcp::tools

#ifndef DROV_DOMAIN_SESSIONS_EVIDENCE_RECORD_H_
#define DROV_DOMAIN_SESSIONS_EVIDENCE_RECORD_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/guid.h"
#include "common/time_format.h"

namespace drov::domain::sessions {

/// What every entry of the evidence ledger carries. Made with the defaults
/// it has a fresh id, no session (all-zero id) and the current UTC time.
struct EvidenceRecord {
  common::Guid id = common::Guid::NewGuid();
  /// All zero when the caller's session could not be resolved.
  common::Guid session_id;
  common::DateTimeOffset recorded_at = common::DateTimeOffset::UtcNow();

  friend bool operator==(const EvidenceRecord&, const EvidenceRecord&) = default;
};

/// One MCP tool call handled by the tool server.
struct ToolCallRecord : EvidenceRecord {
  static constexpr std::string_view kKind = "ToolCall";

  std::string tool_name;
  /// The call's arguments as JSON text.
  std::string args;
  /// Lower-case hexadecimal SHA-256 of the UTF-8 bytes of `args`.
  std::string args_hash;
  /// The start of the tool's result text.
  std::string result;
  /// Lower-case hexadecimal SHA-256 of the whole result text.
  std::string output_hash;
  int64_t duration_ms = 0;

  friend bool operator==(const ToolCallRecord&, const ToolCallRecord&) = default;
};

/// A file read or written on an agent's behalf. The type exists with its
/// stored shape; nothing records one yet.
struct FileTouchRecord : EvidenceRecord {
  static constexpr std::string_view kKind = "FileTouch";

  std::string path;
  std::string operation;
  std::optional<std::string> hash;

  friend bool operator==(const FileTouchRecord&, const FileTouchRecord&) = default;
};

}  // namespace drov::domain::sessions

#endif  // DROV_DOMAIN_SESSIONS_EVIDENCE_RECORD_H_

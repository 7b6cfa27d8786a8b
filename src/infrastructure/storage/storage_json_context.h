#ifndef DROV_INFRASTRUCTURE_STORAGE_STORAGE_JSON_CONTEXT_H_
#define DROV_INFRASTRUCTURE_STORAGE_STORAGE_JSON_CONTEXT_H_

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "domain/runner/command_metrics_record.h"
#include "domain/sessions/evidence_record.h"
#include "domain/sessions/session_stats.h"

namespace drov::infrastructure::storage {

/// A stored JSON document that cannot be read into its record. Not a storage
/// failure: the database answered, the content is wrong.
class StorageJsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The JSON documents kept in database columns. Every document is compact,
/// camelCase, members in declaration order, every member written (absent
/// values as null), text escaped in the writer's default safe mode (so plain
/// ASCII), GUIDs in the 36-character lower-case form and times in ISO 8601
/// with a trimmed fraction and "+00:00". Stateless.
class StorageJsonContext {
 public:
  /// sessions.stats_json: {"toolCallCount":0,"fileTouchCount":0,"tokensSaved":0};
  /// a missing stats object is the literal null.
  static std::string Serialize(const domain::sessions::SessionStats* stats);
  static std::string Serialize(const domain::sessions::SessionStats& stats) {
    return Serialize(&stats);
  }

  /// Reads a stats_json value: one object or null and nothing after it but
  /// white space. Members match by exact name, unknown ones are skipped, a
  /// missing one is 0; a matched member must be an integer JSON number in
  /// range. Returns nothing for null; throws StorageJsonError otherwise.
  static std::optional<domain::sessions::SessionStats> DeserializeSessionStats(
      std::string_view json);

  /// evidence_records.payload_json of a tool call: kind, toolName, args,
  /// argsHash, result, outputHash, durationMs, id, sessionId, recordedAt.
  static std::string Serialize(const domain::sessions::ToolCallRecord& record);

  /// The file touch shape: kind, path, operation, hash, id, sessionId,
  /// recordedAt (declared for completeness; nothing stores one).
  static std::string Serialize(const domain::sessions::FileTouchRecord& record);

  /// The command metrics shape (declared for completeness; metrics are
  /// stored as columns).
  static std::string Serialize(const domain::runner::CommandMetricsRecord& record);
};

}  // namespace drov::infrastructure::storage

#endif  // DROV_INFRASTRUCTURE_STORAGE_STORAGE_JSON_CONTEXT_H_

#include "infrastructure/storage/storage_json_context.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "common/json_writer.h"

namespace drov::infrastructure::storage {

using domain::sessions::SessionStats;

namespace {

template <typename Int>
Int ReadInteger(const nlohmann::json& value, const char* name) {
  bool fits = false;
  if (value.is_number_unsigned()) {
    fits = value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<Int>::max());
  } else if (value.is_number_integer()) {
    int64_t v = value.get<int64_t>();
    fits = v >= std::numeric_limits<Int>::min() && v <= std::numeric_limits<Int>::max();
  }
  if (!fits) {
    throw StorageJsonError(std::string("The JSON value of '") + name +
                           "' could not be converted to an integer of its type.");
  }
  return static_cast<Int>(value.get<int64_t>());
}

// Dates are written as formatted, outside the text escaping: the default
// safe mode would turn the offset's '+' into \u002B.
std::string JsonTime(const common::DateTimeOffset& time) {
  return "\"" + common::FormatIso8601(time) + "\"";
}

}  // namespace

std::string StorageJsonContext::Serialize(const SessionStats* stats) {
  if (stats == nullptr) return "null";
  common::JsonWriter w;
  w.BeginObject()
      .Member("toolCallCount", stats->tool_call_count)
      .Member("fileTouchCount", stats->file_touch_count)
      .Member("tokensSaved", stats->tokens_saved)
      .EndObject();
  return std::move(w).Take();
}

std::optional<SessionStats> StorageJsonContext::DeserializeSessionStats(std::string_view json) {
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(json.begin(), json.end(), nullptr, /*allow_exceptions=*/true,
                                     /*ignore_comments=*/false);
  } catch (const nlohmann::json::parse_error& e) {
    throw StorageJsonError(e.what());
  }
  if (document.is_null()) return std::nullopt;
  if (!document.is_object()) throw StorageJsonError("The JSON value could not be converted to SessionStats.");
  SessionStats stats;
  for (const auto& [name, value] : document.items()) {
    if (name == "toolCallCount") {
      stats.tool_call_count = ReadInteger<int32_t>(value, "toolCallCount");
    } else if (name == "fileTouchCount") {
      stats.file_touch_count = ReadInteger<int32_t>(value, "fileTouchCount");
    } else if (name == "tokensSaved") {
      stats.tokens_saved = ReadInteger<int64_t>(value, "tokensSaved");
    }
  }
  return stats;
}

namespace {

// The members of the evidence base, written after those of each case.
void WriteEvidenceBase(common::JsonWriter& w, const domain::sessions::EvidenceRecord& record) {
  w.Member("id", record.id.ToStringD())
      .Member("sessionId", record.session_id.ToStringD())
      .Key("recordedAt")
      .Raw(JsonTime(record.recorded_at));
}

}  // namespace

std::string StorageJsonContext::Serialize(const domain::sessions::ToolCallRecord& record) {
  common::JsonWriter w;
  w.BeginObject()
      .Member("kind", domain::sessions::ToolCallRecord::kKind)
      .Member("toolName", record.tool_name)
      .Member("args", record.args)
      .Member("argsHash", record.args_hash)
      .Member("result", record.result)
      .Member("outputHash", record.output_hash)
      .Member("durationMs", record.duration_ms);
  WriteEvidenceBase(w, record);
  w.EndObject();
  return std::move(w).Take();
}

std::string StorageJsonContext::Serialize(const domain::sessions::FileTouchRecord& record) {
  common::JsonWriter w;
  w.BeginObject()
      .Member("kind", domain::sessions::FileTouchRecord::kKind)
      .Member("path", record.path)
      .Member("operation", record.operation)
      .Member("hash", record.hash);
  WriteEvidenceBase(w, record);
  w.EndObject();
  return std::move(w).Take();
}

std::string StorageJsonContext::Serialize(const domain::runner::CommandMetricsRecord& record) {
  std::optional<std::string> tee;
  if (record.tee_artifact_id) tee = record.tee_artifact_id->ToStringD();
  common::JsonWriter w;
  w.BeginObject()
      .Member("id", record.id.ToStringD())
      .Member("sessionId", record.session_id.ToStringD())
      .Key("recordedAt")
      .Raw(JsonTime(record.recorded_at))
      .Member("command", record.command)
      .Member("exitCode", record.exit_code)
      .Member("durationMs", record.duration_ms)
      .Member("originalTokens", record.original_tokens)
      .Member("compressedTokens", record.compressed_tokens)
      .Member("reducerId", record.reducer_id)
      .Member("teeArtifactId", tee)
      .EndObject();
  return std::move(w).Take();
}

}  // namespace drov::infrastructure::storage

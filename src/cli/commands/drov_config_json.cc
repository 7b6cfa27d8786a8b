#include "cli/commands/drov_config_json.h"

#include <cstdint>

#include "common/json_writer.h"

namespace drov::cli::commands {

std::string RenderDrovConfigJson(const domain::config::DrovConfig& config) {
  common::JsonWriter writer(common::JsonStyle::Indented());
  writer.BeginObject();
  writer.Member("enabled", config.enabled);
  writer.Member("storage_path", config.storage_path);
  writer.Key("exclude_commands").BeginArray();
  for (const std::string& command : config.exclude_commands) writer.String(command);
  writer.EndArray();
  writer.Member("generic_wrapper_enabled", config.generic_wrapper_enabled);
  writer.Member("show_compression_metadata", config.show_compression_metadata);
  writer.Member("log_level", static_cast<std::int32_t>(config.log_level));
  writer.Member("update_check_enabled", config.update_check_enabled);
  writer.Member("update_channel", config.update_channel);
  writer.Member("release_repository", config.release_repository);
  writer.EndObject();
  return std::move(writer).Take();
}

}  // namespace drov::cli::commands

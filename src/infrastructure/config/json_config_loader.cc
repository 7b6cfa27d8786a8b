#include "infrastructure/config/json_config_loader.h"

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "common/home_directory.h"
#include "common/text.h"
#include "infrastructure/config/config_json_flattener.h"
#include "infrastructure/config/config_value_types.h"
#include "infrastructure/config/drov_config_binder.h"
#include "infrastructure/system/system_file_system.h"

extern char** environ;

namespace drov::infrastructure::config {
namespace {

namespace fs = std::filesystem;
using application::ports::ConfigFileError;

constexpr std::string_view kFileName = "config.json";
constexpr std::string_view kEnvironmentPrefix = "DROV_";

// Keys that decide where Drov keeps its database, tokens and server list,
// and where its updates come from. A cloned repository must not set them.
constexpr std::array<std::string_view, 3> kUserOnlyKeys = {"storage_path", "update_channel",
                                                           "release_repository"};

bool IsUserOnlyKey(std::string_view key) {
  for (std::string_view protected_key : kUserOnlyKeys) {
    if (key.size() < protected_key.size()) continue;
    std::string_view head = key.substr(0, protected_key.size());
    bool whole_or_child = key.size() == protected_key.size() || key[protected_key.size()] == ':';
    if (whole_or_child && common::EqualsIgnoreCaseAscii(head, protected_key)) return true;
  }
  return false;
}

// The reason of a failure as one line of a message.
std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// The settings of one configuration file; a missing file (or a directory in
// its place) gives none, and so does one that is not a regular file of a
// sane size or (with `root`) lies outside the project, after a warning.
// A project file loses the keys only the user may set before its values are
// checked. Anything else that goes wrong names the file.
ConfigLayer ReadFileLayer(const fs::path& path, const std::optional<std::string>& root) {
  std::string full_path = fs::absolute(path).lexically_normal().string();
  try {
    std::optional<std::vector<std::uint8_t>> bytes =
        system::SystemFileSystem().ReadSettingsFile(full_path, root);
    if (!bytes) return {};
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    ConfigLayer layer = FlattenConfigJson(text);
    if (root) std::erase_if(layer, [](const ConfigEntry& e) { return IsUserOnlyKey(e.key); });
    CheckConfigValueTypes(layer, ConfigSourceKind::kFile);
    return layer;
  } catch (const std::exception& failure) {
    std::throw_with_nested(ConfigFileError(full_path, OneLine(failure.what())));
  }
}

// "__" in a variable name separates key segments, since ':' cannot appear
// in the names every shell accepts.
std::string NormaliseVariableName(std::string_view name) {
  std::string key;
  key.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '_' && i + 1 < name.size() && name[i + 1] == '_') {
      key += ':';
      ++i;
    } else {
      key += name[i];
    }
  }
  return key;
}

// DROV_ variables: "__" separates key segments; the prefix ignores letter
// case. A later variable with the same key (letter case ignored) wins.
ConfigLayer ReadEnvironmentLayer() {
  ConfigLayer layer;
  for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
    std::string_view entry(*variable);
    std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) continue;
    std::string key = NormaliseVariableName(entry.substr(0, equals));
    if (key.size() < kEnvironmentPrefix.size() ||
        !common::EqualsIgnoreCaseAscii(std::string_view(key).substr(0, kEnvironmentPrefix.size()),
                                       kEnvironmentPrefix)) {
      continue;
    }
    key.erase(0, kEnvironmentPrefix.size());
    std::erase_if(layer, [&](const ConfigEntry& e) { return common::EqualsIgnoreCase(e.key, key); });
    layer.push_back(ConfigEntry{std::move(key), std::string(entry.substr(equals + 1))});
  }
  return layer;
}

}  // namespace

JsonConfigLoader::JsonConfigLoader(const application::ports::IProjectRootDetector& detector,
                                   std::string user_config_directory)
    : detector_(detector), user_config_directory_(std::move(user_config_directory)) {}

common::Result<domain::config::DrovConfig> JsonConfigLoader::Load(std::stop_token) const {
  std::vector<ConfigLayer> layers;
  layers.push_back(ReadFileLayer(fs::path(user_config_directory_) / kFileName, std::nullopt));

  if (std::optional<std::string> root = detector_.Detect(fs::current_path().string())) {
    layers.push_back(ReadFileLayer(fs::path(*root) / ".drov" / kFileName, *root));
  }

  ConfigLayer environment = ReadEnvironmentLayer();
  try {
    CheckConfigValueTypes(environment, ConfigSourceKind::kEnvironment);
  } catch (const ConfigFormatError& failure) {
    throw application::ports::ConfigEnvironmentError(failure.what());
  }
  layers.push_back(std::move(environment));
  return common::Result<domain::config::DrovConfig>::Ok(BindDrovConfig(layers));
}

std::string UserConfigDirectory() {
  return (fs::path(common::HomeDirectory()) / ".drov").string();
}

}  // namespace drov::infrastructure::config

#include "infrastructure/updates/updates_json_context.h"

#include <nlohmann/json.hpp>

#include "common/json_parse.h"
#include "common/json_writer.h"
#include "common/time_format.h"

namespace drov::infrastructure::updates {

namespace {

using domain::updates::InstallMetadata;
using domain::updates::UpdateInfo;
using Json = nlohmann::ordered_json;

// These documents are a few levels deep (the release's assets hold objects
// that hold objects); a release answer nested past the limit costs nothing to
// refuse, where building it would cost memory in proportion to its depth.
Json Parse(std::string_view text, std::string_view what) {
  try {
    return common::ParseJsonStrict(text, common::kDefaultJsonMaxDepth);
  } catch (const common::JsonTooDeepError&) {
    throw UpdatesJsonError(std::string(what) + " nests deeper than " + std::to_string(common::kDefaultJsonMaxDepth) +
                           " levels.");
  } catch (const common::JsonParseError& error) {
    throw UpdatesJsonError(error.what());
  }
}

const Json* Member(const Json& object, const char* name) {
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> OptionalString(const Json& object, const char* name) {
  const Json* value = Member(object, name);
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_string()) throw UpdatesJsonError(std::string("'") + name + "' is not a string.");
  return value->get<std::string>();
}

common::DateTimeOffset ParseTime(const Json& value, const char* name) {
  if (!value.is_string()) throw UpdatesJsonError(std::string("'") + name + "' is not a date and time.");
  std::optional<common::DateTimeOffset> time = common::ParseIso8601(value.get<std::string>());
  if (!time) throw UpdatesJsonError(std::string("'") + name + "' is not a date and time.");
  return *time;
}

const Json& RequireObject(const Json& document, const char* what) {
  if (!document.is_object()) throw UpdatesJsonError(std::string(what) + " is not a JSON object.");
  return document;
}

void WriteTime(common::JsonWriter& writer, std::string_view name, const std::optional<common::DateTimeOffset>& time) {
  writer.Key(name);
  if (time) {
    writer.String(common::FormatIso8601(*time));
  } else {
    writer.Null();
  }
}

}  // namespace

bool IsValidEntityTag(std::string_view tag) {
  for (char c : tag) {
    if (c < 0x21 || c > 0x7E || c == '"') return false;
  }
  return true;
}

std::string WriteUpdateInfoJson(const UpdateInfo& info) {
  common::JsonWriter writer(common::JsonStyle::Indented());
  writer.BeginObject()
      .Member("current_version", info.current_version)
      .Member("latest_version", info.latest_version)
      .Member("release_url", info.release_url)
      .Member("asset_name", info.asset_name)
      .Member("download_url", info.download_url)
      .Member("checksums_url", info.checksums_url)
      .Member("runtime_identifier", info.runtime_identifier)
      .Member("is_update_available", info.is_update_available);
  WriteTime(writer, "checked_at", info.checked_at);
  writer.Member("e_tag", info.etag).Member("repo", info.repo).Member("channel", info.channel).EndObject();
  return std::move(writer).Take();
}

std::optional<UpdateInfo> ReadUpdateInfoJson(std::string_view text) {
  Json document = Parse(text, "update-check.json");
  if (document.is_null()) return std::nullopt;
  const Json& object = RequireObject(document, "update-check.json");
  UpdateInfo info;
  info.current_version = OptionalString(object, "current_version").value_or("");
  info.latest_version = OptionalString(object, "latest_version").value_or("");
  info.release_url = OptionalString(object, "release_url").value_or("");
  info.asset_name = OptionalString(object, "asset_name").value_or("");
  info.download_url = OptionalString(object, "download_url");
  info.checksums_url = OptionalString(object, "checksums_url");
  info.runtime_identifier = OptionalString(object, "runtime_identifier").value_or("");
  if (const Json* available = Member(object, "is_update_available")) {
    if (!available->is_boolean()) throw UpdatesJsonError("'is_update_available' is not true or false.");
    info.is_update_available = available->get<bool>();
  }
  if (const Json* checked = Member(object, "checked_at")) {
    info.checked_at = ParseTime(*checked, "checked_at");
  } else {
    info.checked_at = *common::ParseIso8601("0001-01-01T00:00:00+00:00");
  }
  info.etag = OptionalString(object, "e_tag");
  if (info.etag && !IsValidEntityTag(*info.etag)) info.etag.reset();
  info.repo = OptionalString(object, "repo");
  info.channel = OptionalString(object, "channel");
  return info;
}

std::string WriteInstallMetadataJson(const InstallMetadata& metadata) {
  common::JsonWriter writer(common::JsonStyle::Indented());
  writer.BeginObject()
      .Member("source", metadata.source)
      .Member("runtime_identifier", metadata.runtime_identifier)
      .Member("install_directory", metadata.install_directory)
      .Member("bin_link_path", metadata.bin_link_path)
      .Member("executable_path", metadata.executable_path)
      .Member("installed_version", metadata.installed_version);
  WriteTime(writer, "installed_at", metadata.installed_at);
  writer.EndObject();
  return std::move(writer).Take();
}

std::optional<InstallMetadata> ReadInstallMetadataJson(std::string_view text) {
  Json document = Parse(text, "install.json");
  if (document.is_null()) return std::nullopt;
  const Json& object = RequireObject(document, "install.json");
  InstallMetadata metadata;
  metadata.source = OptionalString(object, "source");
  metadata.runtime_identifier = OptionalString(object, "runtime_identifier");
  metadata.install_directory = OptionalString(object, "install_directory");
  metadata.bin_link_path = OptionalString(object, "bin_link_path");
  metadata.executable_path = OptionalString(object, "executable_path");
  metadata.installed_version = OptionalString(object, "installed_version");
  if (const Json* installed = Member(object, "installed_at"); installed && !installed->is_null()) {
    metadata.installed_at = ParseTime(*installed, "installed_at");
  }
  return metadata;
}

std::optional<GitHubRelease> ReadGitHubRelease(std::string_view text) {
  Json document = Parse(text, "The release response");
  if (document.is_null()) return std::nullopt;
  const Json& object = RequireObject(document, "The release response");
  GitHubRelease release;
  const Json* tag = Member(object, "tag_name");
  if (tag == nullptr || tag->is_null()) throw UpdatesJsonError("The release response has no 'tag_name'.");
  if (!tag->is_string()) throw UpdatesJsonError("'tag_name' is not a string.");
  release.tag_name = tag->get<std::string>();
  release.html_url = OptionalString(object, "html_url");
  const Json* assets = Member(object, "assets");
  if (assets == nullptr || assets->is_null()) throw UpdatesJsonError("The release response has no 'assets'.");
  if (!assets->is_array()) throw UpdatesJsonError("'assets' is not an array.");
  for (const Json& entry : *assets) {
    if (entry.is_null()) {
      release.assets.emplace_back();
      continue;
    }
    const Json& asset = RequireObject(entry, "An asset");
    release.assets.push_back({OptionalString(asset, "name"), OptionalString(asset, "browser_download_url")});
  }
  return release;
}

}  // namespace drov::infrastructure::updates

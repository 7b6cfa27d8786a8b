#ifndef DROV_INFRASTRUCTURE_UPDATES_UPDATES_JSON_CONTEXT_H_
#define DROV_INFRASTRUCTURE_UPDATES_UPDATES_JSON_CONTEXT_H_

// The JSON of the update files (update-check.json, install.json) and of the
// release document. Members are snake_case and matched exactly; unknown
// members are skipped; comments and trailing commas are errors; a missing
// member reads as absent; a document nested deeper than 64 levels is refused
// unread. Written indented with two spaces, every member present (absent ones
// as null), no line break after the closing brace.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "domain/updates/install_metadata.h"
#include "domain/updates/update_info.h"

namespace drov::infrastructure::updates {

/// A document that is not valid JSON or has a member of the wrong type.
class UpdatesJsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// update-check.json. A document that is JSON null reads as nullopt. A
/// missing "is_update_available" reads as false, a missing "checked_at" as
/// the earliest time (never fresh); null for either is an error. An entity
/// tag that could not be sent back safely reads as absent.
std::string WriteUpdateInfoJson(const domain::updates::UpdateInfo& info);
std::optional<domain::updates::UpdateInfo> ReadUpdateInfoJson(std::string_view text);

/// install.json. Every member is optional; JSON null reads as nullopt.
std::string WriteInstallMetadataJson(const domain::updates::InstallMetadata& metadata);
std::optional<domain::updates::InstallMetadata> ReadInstallMetadataJson(std::string_view text);

/// One asset of a release.
struct GitHubAsset {
  std::optional<std::string> name;
  std::optional<std::string> browser_download_url;
};

/// The members of the release document that Drov reads.
struct GitHubRelease {
  std::string tag_name;
  std::optional<std::string> html_url;
  std::vector<GitHubAsset> assets;
};

/// The latest-release document. nullopt for JSON null. Throws
/// UpdatesJsonError for anything else that is not an object with a
/// "tag_name" string and an "assets" array, naming what is wrong.
std::optional<GitHubRelease> ReadGitHubRelease(std::string_view text);

/// Whether `tag` can go back to the server as a quoted entity tag: visible
/// ASCII without '"' (empty is fine). Anything else could break or extend
/// the request header it is written into.
bool IsValidEntityTag(std::string_view tag);

}  // namespace drov::infrastructure::updates

#endif  // DROV_INFRASTRUCTURE_UPDATES_UPDATES_JSON_CONTEXT_H_

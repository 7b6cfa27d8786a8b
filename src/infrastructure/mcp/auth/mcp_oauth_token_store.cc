#include "infrastructure/mcp/auth/mcp_oauth_token_store.h"

#include <algorithm>
#include <exception>
#include <string_view>
#include <vector>

#include "common/json_fields.h"
#include "common/json_parse.h"
#include "common/json_writer.h"
#include "common/log.h"
#include "infrastructure/mcp/oauth/oauth_metadata.h"
#include "infrastructure/storage/private_directory.h"
#include "infrastructure/system/private_file.h"

namespace drov::infrastructure::mcp::auth {
namespace {

using Json = nlohmann::ordered_json;
using common::JsonFields;
using oauth::OAuthTokenContainer;

constexpr std::string_view kLogCategory = "Drov.Infrastructure.Mcp.Auth.McpOAuthTokenStore";
constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

using Entry = McpOAuthTokenEntry;

/// The whole file; server names compare exactly and keep file order.
struct TokenFile {
  int32_t version = 0;
  bool is_null = false;
  std::optional<std::vector<std::pair<std::string, Entry>>> tokens;

  const Entry* Find(const std::string& server) const {
    if (!tokens) return nullptr;
    for (const auto& [name, entry] : *tokens) {
      if (name == server) return &entry;
    }
    return nullptr;
  }
};

Entry ReadEntry(const Json& value, const std::string& path) {
  const JsonFields fields(value, path);
  Entry entry;
  entry.token_type = fields.String("tokenType").value_or(std::string());
  entry.access_token = fields.String("accessToken").value_or(std::string());
  entry.refresh_token = fields.String("refreshToken");
  entry.expires_in = fields.Int32("expiresIn");
  entry.obtained_at = fields.String("obtainedAt");
  entry.scope = fields.String("scope");
  entry.dcr_client_id = fields.String("dcrClientId");
  entry.dcr_client_secret = fields.String("dcrClientSecret");
  entry.resource = fields.String("resource");
  entry.dcr_redirect_uri = fields.String("dcrRedirectUri");
  return entry;
}

/// The file's content, or none when there is no file. Throws when it
/// cannot be read or is not of the file's shape.
std::optional<TokenFile> ReadTokenFile(const std::filesystem::path& path) {
  std::optional<std::string> text = system::ReadBoundedFile(path, kMaxFileBytes);
  if (!text) return std::nullopt;
  const Json document = common::ParseJsonStrict(*text);
  TokenFile file;
  if (document.is_null()) {
    file.is_null = true;
    return file;
  }
  const JsonFields top(document, "$");
  file.version = top.Int32("version").value_or(0);
  if (const Json* tokens = top.Object("tokens")) {
    file.tokens.emplace();
    for (const auto& [name, value] : tokens->items()) {
      if (value.is_null()) continue;
      file.tokens->emplace_back(name, ReadEntry(value, top.PathOf("tokens") + "." + name));
    }
  }
  return file;
}

std::string Serialize(const std::vector<std::pair<std::string, Entry>>& tokens) {
  common::JsonStyle style = common::JsonStyle::Compact();
  style.omit_null_members = true;
  common::JsonWriter out(style);
  out.BeginObject();
  out.Member("version", kMcpOAuthTokensVersion);
  out.Key("tokens").BeginObject();
  for (const auto& [name, e] : tokens) {
    out.Key(name).BeginObject();
    out.Member("tokenType", e.token_type);
    out.Member("accessToken", e.access_token);
    out.Member("refreshToken", e.refresh_token);
    out.Key("expiresIn");
    if (e.expires_in) {
      out.Int(*e.expires_in);
    } else {
      out.Null();
    }
    out.Member("obtainedAt", e.obtained_at);
    out.Member("scope", e.scope);
    out.Member("dcrClientId", e.dcr_client_id);
    out.Member("dcrClientSecret", e.dcr_client_secret);
    out.Member("resource", e.resource);
    out.Member("dcrRedirectUri", e.dcr_redirect_uri);
    out.EndObject();
  }
  out.EndObject();
  out.EndObject();
  return std::move(out).Take();
}

OAuthTokenContainer ToTokenContainer(const Entry& entry) {
  OAuthTokenContainer tokens;
  tokens.token_type = entry.token_type;
  tokens.access_token = entry.access_token;
  tokens.refresh_token = entry.refresh_token;
  tokens.expires_in = entry.expires_in;
  tokens.scope = entry.scope;
  std::optional<common::DateTimeOffset> obtained =
      entry.obtained_at ? common::ParseIso8601(*entry.obtained_at) : std::nullopt;
  tokens.obtained_at = obtained.value_or(common::DateTimeOffset::UtcNow());
  return tokens;
}

Entry ToEntry(const OAuthTokenContainer& tokens) {
  Entry entry;
  entry.token_type = tokens.token_type.value_or("Bearer");
  entry.access_token = tokens.access_token;
  entry.refresh_token = tokens.refresh_token;
  entry.expires_in = tokens.expires_in;
  entry.obtained_at = common::FormatIso8601Round(tokens.obtained_at);
  entry.scope = tokens.scope;
  return entry;
}

/// The map a write starts from: empty for a missing or unreadable file. A
/// newer file is refused so that a newer Drov's tokens survive.
std::vector<std::pair<std::string, Entry>> LoadForWrite(const std::filesystem::path& path) {
  std::optional<TokenFile> file;
  try {
    file = ReadTokenFile(path);
  } catch (const std::exception&) {
    return {};  // a damaged file is replaced by a valid one
  }
  if (!file || file->is_null) return {};
  if (file->version > kMcpOAuthTokensVersion) {
    throw NewerTokenFileError("mcp-oauth-tokens.json version " + std::to_string(file->version) +
                              " is newer than supported " + std::to_string(kMcpOAuthTokensVersion) +
                              "; refusing to overwrite it.");
  }
  return file->tokens.value_or(std::vector<std::pair<std::string, Entry>>{});
}

void Put(std::vector<std::pair<std::string, Entry>>& tokens, const std::string& server, Entry entry) {
  for (auto& [name, existing] : tokens) {
    if (name == server) {
      existing = std::move(entry);
      return;
    }
  }
  tokens.emplace_back(server, std::move(entry));
}

void Remove(std::vector<std::pair<std::string, Entry>>& tokens, const std::string& server) {
  std::erase_if(tokens, [&](const auto& item) { return item.first == server; });
}

/// The file, or none when it is missing or cannot be read (Debug entry).
std::optional<TokenFile> ReadQuietly(const std::filesystem::path& path) {
  try {
    return ReadTokenFile(path);
  } catch (const std::exception& failure) {
    common::LogLazy(common::LogLevel::kDebug, kLogCategory, [&] {
      return std::string("Failed to read mcp-oauth-tokens.json\n") + failure.what();
    });
    return std::nullopt;
  }
}

}  // namespace

bool UsesOwnRegistration(const domain::mcp::McpOAuthConfig& config, const std::string& server_name,
                         const DcrCredentials& stored) {
  return !config.client_id || config.client_secret_ref == "drov:dcr:" + server_name ||
         (stored.client_id && *stored.client_id == *config.client_id);
}

bool McpOAuthTokenStore::IsExpired(const OAuthTokenContainer& tokens, common::DateTimeOffset now) {
  if (!tokens.expires_in) return false;
  return now.utc >= tokens.obtained_at.utc + std::chrono::seconds(*tokens.expires_in);
}

std::optional<Entry> McpOAuthTokenStore::ReadEntry() const {
  std::optional<TokenFile> file = ReadQuietly(path_);
  const Entry* entry = file ? file->Find(server_name_) : nullptr;
  if (entry == nullptr) return std::nullopt;
  return *entry;
}

McpOAuthEntryState McpOAuthTokenStore::State() const {
  const std::optional<Entry> entry = ReadEntry();
  if (!entry) return McpOAuthEntryState::kMissing;
  if (!entry->resource) return McpOAuthEntryState::kUnbound;
  return oauth::SameOAuthResource(*entry->resource, resource_) ? McpOAuthEntryState::kUsable
                                                               : McpOAuthEntryState::kOtherResource;
}

std::optional<std::string> McpOAuthTokenStore::StoredResource() const {
  const std::optional<Entry> entry = ReadEntry();
  return entry ? entry->resource : std::nullopt;
}

std::optional<OAuthTokenContainer> McpOAuthTokenStore::ReadStored() const {
  std::optional<TokenFile> file = ReadQuietly(path_);
  if (!file || file->is_null) return std::nullopt;
  if (file->version > kMcpOAuthTokensVersion) {
    common::LogLazy(common::LogLevel::kWarning, kLogCategory, [&] {
      return "mcp-oauth-tokens.json version " + std::to_string(file->version) + " is newer than supported " +
             std::to_string(kMcpOAuthTokensVersion) + "; ignoring tokens";
    });
    return std::nullopt;
  }
  const Entry* entry = file->Find(server_name_);
  if (entry == nullptr) return std::nullopt;
  if (!entry->resource || !oauth::SameOAuthResource(*entry->resource, resource_)) {
    common::LogLazy(common::LogLevel::kDebug, kLogCategory, [&] {
      return "The OAuth tokens stored for server '" + server_name_ +
             "' were not issued for its endpoint; not used.";
    });
    return std::nullopt;
  }
  return ToTokenContainer(*entry);
}

std::optional<OAuthTokenContainer> McpOAuthTokenStore::GetTokens(std::stop_token) const {
  std::optional<OAuthTokenContainer> tokens = ReadStored();
  if (!tokens || IsExpired(*tokens, common::DateTimeOffset::UtcNow())) return std::nullopt;
  redaction_->Register(tokens->access_token);
  redaction_->Register(tokens->refresh_token);
  return tokens;
}

std::optional<std::string> McpOAuthTokenStore::GetRefreshToken(std::stop_token) const {
  std::optional<OAuthTokenContainer> tokens = ReadStored();
  if (!tokens || !tokens->refresh_token || tokens->refresh_token->empty()) return std::nullopt;
  redaction_->Register(tokens->refresh_token);
  return tokens->refresh_token;
}

void McpOAuthTokenStore::StoreTokens(const OAuthTokenContainer& tokens, std::stop_token stop) const {
  storage::CreatePrivateDirectories(path_.parent_path());
  std::vector<std::pair<std::string, Entry>> map = LoadForWrite(path_);
  Entry entry = ToEntry(tokens);
  entry.resource = resource_;
  for (const auto& [name, existing] : map) {
    // A registration made for another endpoint stays behind with it.
    if (name == server_name_ && existing.resource &&
        oauth::SameOAuthResource(*existing.resource, resource_)) {
      entry.dcr_client_id = existing.dcr_client_id;
      entry.dcr_client_secret = existing.dcr_client_secret;
      entry.dcr_redirect_uri = existing.dcr_redirect_uri;
    }
  }
  Put(map, server_name_, std::move(entry));
  system::ReplaceFilePrivately(path_, "mcp-oauth-tokens.", Serialize(map), stop);
  redaction_->Register(tokens.access_token);
  redaction_->Register(tokens.refresh_token);
}

DcrCredentials McpOAuthTokenStore::GetDcrCredentials(std::stop_token) const {
  const std::optional<Entry> entry = ReadEntry();
  if (!entry || !entry->resource || !oauth::SameOAuthResource(*entry->resource, resource_))
    return {};
  redaction_->Register(entry->dcr_client_secret);
  return {entry->dcr_client_id, entry->dcr_client_secret, entry->dcr_redirect_uri};
}

void McpOAuthTokenStore::StoreDcrCredentials(const DcrCredentials& registration,
                                             std::stop_token stop) const {
  storage::CreatePrivateDirectories(path_.parent_path());
  std::vector<std::pair<std::string, Entry>> map = LoadForWrite(path_);
  Entry* entry = nullptr;
  for (auto& [name, existing] : map) {
    if (name == server_name_ && existing.resource &&
        oauth::SameOAuthResource(*existing.resource, resource_)) {
      entry = &existing;
    }
  }
  if (entry == nullptr) {
    common::LogLazy(common::LogLevel::kWarning, kLogCategory, [&] {
      return "Cannot persist DCR credentials for server '" + server_name_ +
             "': no token entry found. The SDK may not have stored tokens yet.";
    });
    return;
  }
  entry->dcr_client_id = registration.client_id;
  entry->dcr_client_secret = registration.client_secret;
  entry->dcr_redirect_uri = registration.redirect_uri;
  system::ReplaceFilePrivately(path_, "mcp-oauth-tokens.", Serialize(map), stop);
  redaction_->Register(registration.client_secret);
}

void McpOAuthTokenStore::WriteEntry(const std::optional<Entry>& entry, std::stop_token stop) const {
  if (!entry && !std::filesystem::exists(path_)) return;
  storage::CreatePrivateDirectories(path_.parent_path());
  std::vector<std::pair<std::string, Entry>> map = LoadForWrite(path_);
  const bool present = std::any_of(map.begin(), map.end(),
                                   [&](const auto& item) { return item.first == server_name_; });
  if (!entry && !present) return;
  if (entry) {
    Put(map, server_name_, *entry);
  } else {
    Remove(map, server_name_);
  }
  system::ReplaceFilePrivately(path_, "mcp-oauth-tokens.", Serialize(map), stop);
}

std::optional<std::string> McpOAuthTokenStoreFactory::RegisteredClientSecret(
    const std::string& server_name, std::stop_token) const {
  std::optional<TokenFile> file;
  try {
    file = ReadTokenFile(path_);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const Entry* entry = file ? file->Find(server_name) : nullptr;
  if (entry == nullptr) return std::nullopt;
  redaction_->Register(entry->dcr_client_secret);
  return entry->dcr_client_secret;
}

}  // namespace drov::infrastructure::mcp::auth

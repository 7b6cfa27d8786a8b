#ifndef DROV_INFRASTRUCTURE_MCP_AUTH_MCP_OAUTH_TOKEN_STORE_H_
#define DROV_INFRASTRUCTURE_MCP_AUTH_MCP_OAUTH_TOKEN_STORE_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>

#include "domain/mcp/mcp_auth_config.h"
#include "infrastructure/mcp/auth/secret_redaction_registry.h"
#include "infrastructure/mcp/oauth/oauth_token_container.h"

namespace drov::infrastructure::mcp::auth {

/// The file name of the MCP OAuth tokens inside the data directory.
inline constexpr const char* kMcpOAuthTokensFileName = "mcp-oauth-tokens.json";

/// The format version every write puts; newer files are never overwritten.
inline constexpr int32_t kMcpOAuthTokensVersion = 2;

/// A write found a token file written by a newer Drov: refusing keeps that
/// Drov's tokens. The message names the file's version.
class NewerTokenFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Registration credentials issued by dynamic client registration, with the
/// redirect URI the client was registered for (a later sign-in listens on
/// its port again when it can).
struct DcrCredentials {
  std::optional<std::string> client_id;
  std::optional<std::string> client_secret;
  std::optional<std::string> redirect_uri;
  friend bool operator==(const DcrCredentials&, const DcrCredentials&) = default;
};

/// Whether `config` names the client Drov registered for `server_name`: no
/// client id, the "drov:dcr:" reference to its own registration, or the id
/// of the registration `stored` for the endpoint. Such a client is taken
/// from that stored registration, and may be registered anew; any other is
/// the user's own.
bool UsesOwnRegistration(const domain::mcp::McpOAuthConfig& config, const std::string& server_name,
                         const DcrCredentials& stored);

/// One server's entry as the file holds it. `resource` is the MCP endpoint
/// the tokens were issued for and the client registered with; an entry
/// without one was written by an earlier build, which did not record it.
struct McpOAuthTokenEntry {
  std::string token_type;
  std::string access_token;
  std::optional<std::string> refresh_token;
  std::optional<int32_t> expires_in;
  std::optional<std::string> obtained_at;
  std::optional<std::string> scope;
  std::optional<std::string> dcr_client_id;
  std::optional<std::string> dcr_client_secret;
  std::optional<std::string> resource;
  std::optional<std::string> dcr_redirect_uri;
  friend bool operator==(const McpOAuthTokenEntry&, const McpOAuthTokenEntry&) = default;
};

/// Why a server's stored entry gives no token for the store's resource.
enum class McpOAuthEntryState {
  /// Usable for the resource (its access token may still have expired).
  kUsable,
  /// Nothing is stored for the server (or the file cannot be read).
  kMissing,
  /// Issued for another endpoint: never sent to this one.
  kOtherResource,
  /// Written by an earlier build without the endpoint it was issued for.
  kUnbound,
};

/// One server's entry in mcp-oauth-tokens.json, bound to the resource (the
/// MCP endpoint) the store is made for: the OAuth client's token cache during
/// a sign-in, the proxy's source of the bearer token and of its refresh.
/// Tokens and the registered client are given only for an entry issued for
/// that same resource (SameOAuthResource): a token never reaches another
/// origin, whatever the server's name. Stateless: each call reads the file
/// anew; writes replace the file whole through a private (0600), synced
/// temporary file. Every token and client secret read or written is
/// registered for redaction.
class McpOAuthTokenStore : public oauth::IOAuthTokenCache {
 public:
  McpOAuthTokenStore(std::string server_name, std::filesystem::path file_path, std::string resource,
                     SecretRedactionRegistry& redaction)
      : server_name_(std::move(server_name)),
        path_(std::move(file_path)),
        resource_(std::move(resource)),
        redaction_(&redaction) {}

  /// The server's token set when it is stored for this resource, the file
  /// is readable, not newer than version 2, and the set has not expired;
  /// otherwise none (a Debug entry for an unreadable file, a Warning for a
  /// newer one).
  std::optional<oauth::OAuthTokenContainer> GetTokens(std::stop_token stop) const override;

  /// The stored refresh token for this resource, also of an expired set,
  /// from a file not newer than version 2; registered for redaction.
  std::optional<std::string> GetRefreshToken(std::stop_token stop) const override;

  /// Stores `tokens` as the server's entry for this resource, keeping its
  /// registration when that was made for the same resource, and every
  /// other server's entry. An unreadable file is replaced; a newer one
  /// raises NewerTokenFileError. Other failures (directory, write, rename)
  /// propagate; the old file then stays.
  void StoreTokens(const oauth::OAuthTokenContainer& tokens, std::stop_token stop) const override;

  /// The server's registration for this resource, from a file of any
  /// version; all none when anything is missing, unreadable or bound
  /// elsewhere.
  DcrCredentials GetDcrCredentials(std::stop_token stop) const;

  /// Records the registration in the server's entry for this resource;
  /// without one logs a Warning and writes nothing. Failures as
  /// StoreTokens.
  void StoreDcrCredentials(const DcrCredentials& registration, std::stop_token stop) const;

  /// How the server's entry stands towards this resource.
  McpOAuthEntryState State() const;
  /// The endpoint the server's entry was issued for, when it records one.
  std::optional<std::string> StoredResource() const;

  /// The server's entry as stored, whatever its resource; none when there
  /// is none or the file cannot be read.
  std::optional<McpOAuthTokenEntry> ReadEntry() const;
  /// Puts `entry` back as the server's entry, or removes the entry when it
  /// is none (an absent entry and file stay absent). Failures as
  /// StoreTokens.
  void WriteEntry(const std::optional<McpOAuthTokenEntry>& entry, std::stop_token stop) const;

  /// No lifetime never expires; otherwise expired from obtained + lifetime
  /// on, without a margin.
  static bool IsExpired(const oauth::OAuthTokenContainer& tokens, common::DateTimeOffset now);

  const std::filesystem::path& path() const { return path_; }
  const std::string& resource() const { return resource_; }

 private:
  /// The server's stored set for this resource, expired or not; none when
  /// the file is missing, unreadable (Debug) or newer (Warning), or the
  /// entry is bound elsewhere.
  std::optional<oauth::OAuthTokenContainer> ReadStored() const;

  std::string server_name_;
  std::filesystem::path path_;
  std::string resource_;
  SecretRedactionRegistry* redaction_;
};

/// Makes the store of one server and resource; the data directory is fixed
/// for the process.
class McpOAuthTokenStoreFactory {
 public:
  McpOAuthTokenStoreFactory(std::filesystem::path data_directory, SecretRedactionRegistry& redaction)
      : path_(std::move(data_directory) / kMcpOAuthTokensFileName), redaction_(&redaction) {}

  /// The store of `server_name`'s tokens for `resource`, the endpoint they
  /// are sent to.
  McpOAuthTokenStore Create(const std::string& server_name, const std::string& resource) const {
    return McpOAuthTokenStore(server_name, path_, resource, *redaction_);
  }

  /// The client secret registered for `server_name`, for whatever endpoint:
  /// what a "drov:dcr:" reference written into a configuration names. The
  /// sign-in and the refresh take their client from Create's bound store.
  std::optional<std::string> RegisteredClientSecret(const std::string& server_name,
                                                    std::stop_token stop) const;

 private:
  std::filesystem::path path_;
  SecretRedactionRegistry* redaction_;
};

}  // namespace drov::infrastructure::mcp::auth

#endif  // DROV_INFRASTRUCTURE_MCP_AUTH_MCP_OAUTH_TOKEN_STORE_H_

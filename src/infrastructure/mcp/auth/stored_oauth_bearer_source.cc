#include "infrastructure/mcp/auth/stored_oauth_bearer_source.h"

#include <atomic>
#include <variant>

#include "application/ports/mcp_auth_provider.h"
#include "common/log.h"
#include "common/shell_quote.h"
#include "infrastructure/mcp/http/url_reference.h"
#include "infrastructure/mcp/oauth/mcp_oauth_client.h"

namespace drov::infrastructure::mcp::auth {
namespace {

using application::ports::McpCredentialResolutionError;
constexpr std::string_view kLogCategory = "Drov.Infrastructure.Mcp.Auth.StoredOAuthBearerSources";

/// One connection's source: the OAuth client without a sign-in of its own.
class StoredOAuthBearerSource : public mcp::http::IBearerTokenSource {
 public:
  StoredOAuthBearerSource(std::shared_ptr<oauth::McpOAuthClient> client, std::string server_name)
      : client_(std::move(client)), server_name_(std::move(server_name)) {}

  std::optional<std::string> CurrentToken(std::stop_token stop) override {
    return client_->CurrentAccessToken(stop);
  }

  std::optional<std::string> OnUnauthorized(const infrastructure::http::HttpResponseHead& head,
                                            std::stop_token stop) override {
    // A refused refresh is not tried again: the requests that follow fail
    // with the same advice at once.
    if (refused_) throw McpCredentialResolutionError(Refused());
    try {
      return client_->HandleUnauthorized(head.headers.FindAll("WWW-Authenticate"), stop);
    } catch (const oauth::OAuthClientError& failure) {
      common::Log(common::LogLevel::kDebug, kLogCategory,
                  "No new token for server '" + server_name_ + "': " + failure.what());
      refused_ = true;
      throw McpCredentialResolutionError(Refused());
    }
  }

 private:
  std::string Refused() const {
    return "Server '" + server_name_ +
           "' refused the stored OAuth token and it could not be refreshed. " +
           StoredOAuthBearerSources::SignInAgain(server_name_);
  }

  std::shared_ptr<oauth::McpOAuthClient> client_;
  std::string server_name_;
  std::atomic<bool> refused_{false};
};

/// Why the store gives no token for the endpoint, with the way out.
std::string NoTokenMessage(const McpOAuthTokenStore& store, const std::string& name,
                           bool had_refresh_token) {
  std::string why;
  switch (store.State()) {
    case McpOAuthEntryState::kMissing:
      why = "No valid OAuth token for '" + name + "'.";
      break;
    case McpOAuthEntryState::kOtherResource:
      why = "The OAuth token stored for '" + name + "' was issued for " +
            mcp::http::UrlWithoutQuery(store.StoredResource().value_or("")) + ", not " +
            mcp::http::UrlWithoutQuery(store.resource()) + "; it is not sent there.";
      break;
    case McpOAuthEntryState::kUnbound:
      why = "The OAuth token stored for '" + name +
            "' was kept by an earlier Drov without the address it was issued for; it is not sent.";
      break;
    case McpOAuthEntryState::kUsable:
      why = had_refresh_token
                ? "The OAuth token for '" + name + "' has expired and could not be refreshed."
                : "The OAuth token for '" + name + "' has expired.";
      break;
  }
  return why + " " + StoredOAuthBearerSources::SignInAgain(name);
}

}  // namespace

std::string StoredOAuthBearerSources::SignInAgain(const std::string& server_name) {
  return "Run: drov mcp auth login --server " + common::ShellWord(server_name);
}

std::shared_ptr<mcp::http::IBearerTokenSource> StoredOAuthBearerSources::Create(
    const domain::mcp::McpServerDefinition& definition, const std::string& endpoint,
    std::shared_ptr<const infrastructure::http::TlsOptions> tls, std::stop_token stop) const {
  const auto& config = std::get<domain::mcp::McpOAuthConfig>(*definition.auth);
  auto store = std::make_shared<McpOAuthTokenStore>(stores_.Create(definition.name, endpoint));
  const DcrCredentials registered = store->GetDcrCredentials(stop);
  oauth::McpOAuthClientOptions options;
  // Drov's own client is the registration stored for this endpoint, never
  // one made for another.
  if (UsesOwnRegistration(config, definition.name, registered)) {
    options.client_id = registered.client_id;
    options.client_secret = registered.client_secret;
  } else {
    options.client_id = config.client_id;
    if (config.client_secret_ref) {
      options.client_secret = resolver_.Resolve(*config.client_secret_ref, definition.name, stop);
    }
  }
  options.scopes = config.scopes;
  options.token_cache = store;
  options.register_secret = [this](std::string_view secret) { redaction_.Register(secret); };
  options.tls = std::move(tls);
  std::shared_ptr<oauth::McpOAuthClient> client;
  try {
    client = std::make_shared<oauth::McpOAuthClient>(http_, endpoint, std::move(options));
  } catch (const oauth::OAuthClientError& failure) {
    throw McpCredentialResolutionError(failure.what());
  }
  const bool had_refresh_token = store->GetRefreshToken(stop).has_value();
  const std::optional<std::string> token = client->CurrentAccessToken(stop);
  if (!token || token->empty()) {
    throw McpCredentialResolutionError(NoTokenMessage(*store, definition.name, had_refresh_token));
  }
  return std::make_shared<StoredOAuthBearerSource>(std::move(client), definition.name);
}

}  // namespace drov::infrastructure::mcp::auth

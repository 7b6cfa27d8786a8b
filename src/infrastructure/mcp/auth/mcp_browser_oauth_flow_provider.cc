#include "infrastructure/mcp/auth/mcp_browser_oauth_flow_provider.h"

#include <exception>
#include <stdexcept>

#include "common/absolute_uri.h"
#include "common/cancellation.h"
#include "common/log.h"
#include "infrastructure/http/url_origin.h"
#include "infrastructure/mcp/connection/mcp_tls.h"

namespace drov::infrastructure::mcp::auth {
namespace {

namespace ports = application::ports;
constexpr std::string_view kLogCategory = "Drov.Infrastructure.Mcp.Auth.McpBrowserOAuthFlowProvider";
constexpr std::chrono::seconds kDefaultCallbackTimeout{300};

/// The port of a loopback redirect URI, or 0.
int LoopbackPortOf(const std::string& redirect_uri) {
  std::optional<http::UrlOrigin> origin = http::ParseUrlOrigin(redirect_uri);
  return origin && origin->scheme == "http" && http::IsLoopbackHost(origin->host) ? origin->port
                                                                                  : 0;
}

ports::McpBrowserOAuthFlowResult Failure(std::string message) {
  return ports::McpBrowserOAuthFlowResult{false, std::nullopt, std::nullopt, std::move(message)};
}

}  // namespace

ports::McpBrowserOAuthFlowResult McpBrowserOAuthFlowProvider::StartFlow(
    const std::string& server_name, const std::string& endpoint, const domain::mcp::McpOAuthConfig& config,
    const ports::McpBrowserOAuthOptions& options, std::stop_token stop,
    const std::function<void(const std::string&)>& progress) const {
  if (!common::IsAbsoluteUri(endpoint)) {
    throw std::invalid_argument("The endpoint '" + endpoint + "' is not an absolute URI.");
  }
  std::shared_ptr<const http::TlsOptions> tls = connection::BuildTlsOptions(options.tls);

  // Tokens and the registered client belong to this endpoint: what was
  // stored for another one is neither used nor kept.
  auto store =
      std::make_shared<McpOAuthTokenStore>(token_store_factory_.Create(server_name, endpoint));
  const DcrCredentials stored = store->GetDcrCredentials(stop);
  // Drov's own client comes from the registration stored for this endpoint
  // (none: register one), and may be registered anew for another redirect.
  const bool own_client = UsesOwnRegistration(config, server_name, stored);
  std::optional<std::string> client_id = own_client ? stored.client_id : config.client_id;
  std::optional<std::string> client_secret = own_client ? stored.client_secret : std::nullopt;
  const std::optional<std::string> registered_redirect =
      own_client ? stored.redirect_uri : std::nullopt;
  if (!own_client && config.client_secret_ref) {
    client_secret = secret_resolver_.Resolve(*config.client_secret_ref, server_name, stop);
  }

  // The loopback port the client was registered with, when it is free, so
  // that a server which matches redirects exactly accepts it again.
  oauth::OAuthCallbackListener listener(registered_redirect ? LoopbackPortOf(*registered_redirect)
                                                            : 0);
  oauth::DrovBrowserOAuthDelegate delegate(
      browser_launcher_, listener, progress,
      {options.no_browser, options.callback_timeout.value_or(kDefaultCallbackTimeout), options.interactive},
      paste_input_());
  listener.Start();

  oauth::OAuthRegistration registered;
  oauth::McpOAuthClientOptions settings;
  const std::string redirect_uri = listener.GetRedirectUri();
  settings.redirect_uri = redirect_uri;
  settings.client_id = client_id;
  settings.client_secret = client_secret;
  settings.registered_redirect_uri = registered_redirect;
  settings.client_reregistrable = own_client;
  settings.scopes = config.scopes;
  settings.authorization_redirect = [&delegate](const std::string& url, const std::string& redirect_uri,
                                                std::stop_token wait) -> std::optional<std::string> {
    return delegate.Handle(url, redirect_uri, wait);
  };
  settings.token_cache = store;
  settings.on_registered = [&registered,
                            &server_name](const oauth::OAuthRegistration& registration) {
    registered = registration;
    common::Log(common::LogLevel::kInformation, kLogCategory,
                "Dynamic client registration succeeded for server '" + server_name +
                    "': clientId=" + registration.client_id.value_or(""));
  };
  settings.register_secret = [this](std::string_view secret) { redaction_.Register(secret); };
  settings.tls = tls;

  ports::McpBrowserOAuthFlowResult result;
  std::unique_ptr<client::IMcpClient> connected;
  try {
    auto oauth_client = std::make_shared<oauth::McpOAuthClient>(http_, endpoint, std::move(settings));
    if (options.step_up_scope) oauth_client->StepUp(*options.step_up_scope, stop);
    connected = connector_(server_name, endpoint, oauth_client, tls, stop);
    const std::vector<client::McpClientTool> tools = connected->ListTools(stop, std::nullopt);
    if (registered.client_id) {
      store->StoreDcrCredentials({registered.client_id, registered.client_secret, redirect_uri},
                                 stop);
    }
    domain::mcp::McpOAuthConfig completed;
    completed.client_id = registered.client_id ? registered.client_id : client_id;
    // "drov:dcr:" marks Drov's own registration, with or without a secret.
    completed.client_secret_ref = own_client ? std::optional<std::string>("drov:dcr:" + server_name)
                                             : config.client_secret_ref;
    completed.scopes = config.scopes;
    result = {true, completed, static_cast<int32_t>(tools.size()), std::nullopt};
  } catch (const common::OperationCanceledError&) {
    result = Failure("Cancelled");
  } catch (const std::exception& failure) {
    if (stop.stop_requested()) {
      result = Failure("Cancelled");
    } else {
      common::LogLazy(common::LogLevel::kDebug, kLogCategory, [&] {
        return "OAuth browser flow failed for server '" + server_name + "'\n" + failure.what();
      });
      result = Failure(failure.what());
    }
  }
  if (connected) connected->Close();
  listener.Stop();
  return result;
}

}  // namespace drov::infrastructure::mcp::auth

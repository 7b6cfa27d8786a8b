#include "infrastructure/mcp/auth/mcp_browser_oauth_flow_provider.h"

#include <exception>
#include <stdexcept>

#include "common/absolute_uri.h"
#include "common/cancellation.h"
#include "common/log.h"
#include "infrastructure/mcp/connection/mcp_tls.h"

namespace drov::infrastructure::mcp::auth {
namespace {

namespace ports = application::ports;
constexpr std::string_view kLogCategory = "Drov.Infrastructure.Mcp.Auth.McpBrowserOAuthFlowProvider";
constexpr std::chrono::seconds kDefaultCallbackTimeout{300};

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

  oauth::OAuthCallbackListener listener;
  oauth::DrovBrowserOAuthDelegate delegate(
      browser_launcher_, listener, progress,
      {options.no_browser, options.callback_timeout.value_or(kDefaultCallbackTimeout), options.interactive},
      paste_input_());
  listener.Start();
  auto store = std::make_shared<McpOAuthTokenStore>(token_store_factory_.Create(server_name));
  std::optional<std::string> client_secret;
  if (config.client_secret_ref) client_secret = secret_resolver_.Resolve(*config.client_secret_ref, server_name, stop);

  oauth::OAuthRegistration registered;
  oauth::McpOAuthClientOptions settings;
  settings.redirect_uri = listener.GetRedirectUri();
  settings.client_id = config.client_id;
  settings.client_secret = client_secret;
  settings.scopes = config.scopes;
  settings.authorization_redirect = [&delegate](const std::string& url, const std::string& redirect_uri,
                                                std::stop_token wait) -> std::optional<std::string> {
    return delegate.Handle(url, redirect_uri, wait);
  };
  settings.token_cache = store;
  if (!config.client_id) {
    settings.on_registered = [&registered, &server_name](const oauth::OAuthRegistration& registration) {
      registered = registration;
      common::Log(common::LogLevel::kInformation, kLogCategory,
                  "Dynamic client registration succeeded for server '" + server_name +
                      "': clientId=" + registration.client_id.value_or(""));
    };
  }
  settings.register_secret = [this](std::string_view secret) { redaction_.Register(secret); };
  settings.tls = tls;

  ports::McpBrowserOAuthFlowResult result;
  std::unique_ptr<client::IMcpClient> connected;
  try {
    auto oauth_client = std::make_shared<oauth::McpOAuthClient>(http_, endpoint, std::move(settings));
    if (options.step_up_scope) oauth_client->StepUp(*options.step_up_scope, stop);
    connected = connector_(server_name, endpoint, oauth_client, tls, stop);
    const std::vector<client::McpClientTool> tools = connected->ListTools(stop, std::nullopt);
    if (registered.client_id && registered.client_secret) {
      store->StoreDcrCredentials(registered.client_id, registered.client_secret, stop);
    }
    domain::mcp::McpOAuthConfig completed;
    completed.client_id = registered.client_id ? registered.client_id : config.client_id;
    completed.client_secret_ref =
        registered.client_secret ? std::optional<std::string>("drov:dcr:" + server_name) : config.client_secret_ref;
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

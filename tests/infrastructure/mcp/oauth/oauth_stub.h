#ifndef DROV_TESTS_INFRASTRUCTURE_MCP_OAUTH_OAUTH_STUB_H_
#define DROV_TESTS_INFRASTRUCTURE_MCP_OAUTH_OAUTH_STUB_H_

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "infrastructure/mcp/oauth/pkce.h"
#include "loopback_http_server.h"

namespace drov::testing {

using infrastructure::mcp::oauth::CodeChallengeS256;

/// The query parameters of a URL, decoded.
inline std::map<std::string, std::string> QueryOf(const std::string& url) {
  httplib::Params params;
  httplib::detail::parse_query_text(url.substr(url.find('?') + 1), params);
  return {params.begin(), params.end()};
}

/// An MCP endpoint and its authorization server on one loopback port. The
/// documents it serves can be replaced per test; every OAuth request is
/// recorded. "/authorize" approves at once and redirects with "the-code";
/// "/mcp" answers 200 to the bearer tokens it issued, else 401.
/// Unless told which redirect URIs it accepts, when it refuses the others.
class OAuthStub {
 public:
  OAuthStub()
      : server_([this](httplib::Server& s, LoopbackHttpServer&) {
          s.Get("/.well-known/oauth-protected-resource/mcp", [this](const httplib::Request&, httplib::Response& res) {
            Serve(res, resource_metadata);
          });
          s.Get("/.well-known/oauth-authorization-server", [this](const httplib::Request&, httplib::Response& res) {
            Serve(res, server_metadata);
          });
          s.Post("/register", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            registrations.push_back(nlohmann::json::parse(req.body));
            res.status = 201;
            res.set_content(registration_response, "application/json");
          });
          s.Get("/authorize", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            authorize_redirects.push_back(req.get_param_value("redirect_uri"));
            if (!accepted_redirect_uris.empty() &&
                !accepted_redirect_uris.count(req.get_param_value("redirect_uri"))) {
              // As RFC 6749 section 4.1.2.1 has it: a page for the person,
              // no redirect.
              res.status = 400;
              res.set_content(
                  "<html><body><h1>oops! something went wrong</h1><pre>error: invalid_redirect_uri"
                  "</pre></body></html>",
                  "text/html");
              return;
            }
            last_challenge = req.get_param_value("code_challenge");
            res.set_redirect(req.get_param_value("redirect_uri") + "?code=the-code&state=" +
                             httplib::detail::encode_query_param(req.get_param_value("state")));
          });
          s.Post("/mcp", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string bearer = req.get_header_value("Authorization");
            if (bearer == "Bearer at-1" || bearer == "Bearer at-2") {
              res.set_content("{}", "application/json");
              return;
            }
            res.status = 401;
            res.set_header("WWW-Authenticate",
                           "Bearer error=\"invalid_token\", resource_metadata=\"" +
                               Url("/.well-known/oauth-protected-resource/mcp") + "\"");
          });
          s.Post("/token", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            token_requests.push_back({req.params.begin(), req.params.end()});
            token_authorizations.push_back(req.get_header_value("Authorization"));
            auto& form = token_requests.back();
            const bool good_code = form["grant_type"] == "authorization_code" && form["code"] == "the-code" &&
                                   CodeChallengeS256(form["code_verifier"]) == last_challenge;
            const bool good_refresh = form["grant_type"] == "refresh_token" && form["refresh_token"] == "rt-1";
            if (!good_code && !good_refresh) {
              res.status = 400;
              res.set_content(R"({"error":"invalid_grant","error_description":"bad\u001b[2Jgrant"})",
                              "application/json");
              return;
            }
            res.set_content(good_code ? code_token_response : refresh_token_response, "application/json");
          });
        }) {
    resource_metadata = R"({"resource":")" + Url("/mcp") + R"(","authorization_servers":[")" + Url("/") +
                        R"("],"scopes_supported":["mcp:tools"]})";
    server_metadata = R"({"issuer":")" + Url("/") + R"(","authorization_endpoint":")" + Url("/authorize?tenant=t1") +
                      R"(","token_endpoint":")" + Url("/token") + R"(","registration_endpoint":")" +
                      Url("/register") +
                      R"(","token_endpoint_auth_methods_supported":["client_secret_post","none"],)"
                      R"("code_challenge_methods_supported":["S256"]})";
  }

  std::string Url(const std::string& path) const { return "http://localhost:" + std::to_string(server_.port()) + path; }

  std::mutex mutex;
  std::string resource_metadata;
  std::string server_metadata;
  std::string registration_response = R"({"client_id":"cid-1","client_secret":"csecret-1"})";
  std::string code_token_response =
      R"({"access_token":"at-1","token_type":"bearer","expires_in":3600,"refresh_token":"rt-1","scope":"mcp:tools"})";
  std::string refresh_token_response = R"({"access_token":"at-2","token_type":"Bearer","expires_in":3600})";
  std::string last_challenge;
  std::vector<nlohmann::json> registrations;
  /// When not empty, "/authorize" refuses every other redirect URI.
  std::set<std::string> accepted_redirect_uris;
  /// The redirect URI of every request "/authorize" received.
  std::vector<std::string> authorize_redirects;
  std::vector<std::map<std::string, std::string>> token_requests;
  std::vector<std::string> token_authorizations;

 private:
  static void Serve(httplib::Response& res, const std::string& body) {
    if (body.empty()) {
      res.status = 404;
      return;
    }
    res.set_content(body, "application/json");
  }
  LoopbackHttpServer server_;
};

}  // namespace drov::testing

#endif  // DROV_TESTS_INFRASTRUCTURE_MCP_OAUTH_OAUTH_STUB_H_

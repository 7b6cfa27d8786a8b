#include "infrastructure/mcp/oauth/token_endpoint_auth.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "common/base64.h"
#include "common/json_fields.h"
#include "common/json_parse.h"
#include "infrastructure/http/form_encoding.h"
#include "infrastructure/mcp/oauth/oauth_metadata.h"

namespace drov::infrastructure::mcp::oauth {
namespace {

using Json = nlohmann::ordered_json;

bool Contains(const std::optional<std::vector<std::string>>& list, std::string_view value) {
  if (!list) return false;
  for (const std::string& item : *list) {
    if (item == value) return true;
  }
  return false;
}

std::string FormEncoded(std::string_view value) {
  return http::FormEncode({{"", std::string(value)}}).substr(1);  // without the "=" of the empty name
}

}  // namespace

std::string ChooseTokenEndpointAuthMethod(const std::optional<std::vector<std::string>>& supported) {
  if (!supported) return "client_secret_basic";
  if (Contains(supported, "client_secret_post")) return "client_secret_post";
  if (Contains(supported, "client_secret_basic")) return "client_secret_basic";
  return "none";
}

std::string BasicClientAuthorization(std::string_view client_id, std::string_view client_secret) {
  return "Basic " + common::Base64Encode(FormEncoded(client_id) + ":" + FormEncoded(client_secret));
}

std::string DescribeOAuthErrorBody(std::string_view body) {
  try {
    const Json document = common::ParseJsonStrict(body);
    if (!document.is_object()) return "";
    const common::JsonFields fields(document, "$");
    const std::optional<std::string> error = fields.String("error");
    if (!error) return "";
    std::string text = ": " + SanitizeServerText(*error);
    if (std::optional<std::string> description = fields.String("error_description")) {
      text += " (" + SanitizeServerText(*description) + ")";
    }
    return text;
  } catch (const std::exception&) {
    return "";
  }
}

std::optional<std::optional<std::vector<std::string>>> TokenEndpointAuthMethods(std::string_view metadata_body,
                                                                                std::string_view token_url) {
  try {
    const Json document = common::ParseJsonStrict(metadata_body);
    if (!document.is_object()) return std::nullopt;
    const common::JsonFields fields(document, "$");
    if (fields.String("token_endpoint") != std::optional<std::string>(token_url)) return std::nullopt;
    return fields.StringList("token_endpoint_auth_methods_supported");
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace drov::infrastructure::mcp::oauth

#include "infrastructure/mcp/secrets/environment_secret_resolver.h"

#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "common/cancellation.h"
#include "common/log.h"
#include "common/text.h"
#include "infrastructure/system/private_file.h"
#include "infrastructure/system/system_file_system.h"

namespace drov::infrastructure::mcp::secrets {
namespace {

constexpr std::string_view kLogCategory = "Drov.Infrastructure.Mcp.Secrets.EnvironmentSecretResolver";
constexpr std::string_view kEnvPrefix = "env:";
constexpr std::string_view kFilePrefix = "file:";
constexpr std::string_view kDcrPrefix = "drov:dcr:";

std::optional<std::string> ReadSecretFile(const std::string& path, std::stop_token stop) {
  try {
    common::ThrowIfCancellationRequested(stop);
    std::optional<std::string> bytes =
        system::ReadBoundedFile(path, EnvironmentSecretResolver::kMaxSecretFileBytes);
    if (!bytes) throw std::runtime_error("Could not find file '" + path + "'.");
    const std::string text = system::DecodeFileText(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
    return std::string(common::Trim(text));
  } catch (const std::exception& failure) {
    common::LogLazy(common::LogLevel::kInformation, kLogCategory, [&] {
      return "Failed to read secret file " + path + ": " + failure.what();
    });
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> EnvironmentSecretResolver::Resolve(std::string_view reference,
                                                             std::string_view owner_server,
                                                             std::stop_token stop) const {
  if (reference.starts_with(kEnvPrefix)) {
    const char* value = std::getenv(std::string(reference.substr(kEnvPrefix.size())).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }
  if (reference.starts_with(kFilePrefix)) {
    return ReadSecretFile(std::string(reference.substr(kFilePrefix.size())), stop);
  }
  if (reference.starts_with(kDcrPrefix)) {
    const std::string server(reference.substr(kDcrPrefix.size()));
    if (!common::EqualsIgnoreCase(server, owner_server)) {
      common::LogLazy(common::LogLevel::kWarning, kLogCategory, [&] {
        return "Secret reference '" + std::string(reference) + "' names another server's registration; it is not "
               "resolved for server '" + std::string(owner_server) + "'.";
      });
      return std::nullopt;
    }
    try {
      return token_stores_.RegisteredClientSecret(server, stop);
    } catch (const std::exception& failure) {
      common::LogLazy(common::LogLevel::kInformation, kLogCategory, [&] {
        return "Failed to resolve DCR credential for server " + server + ": " + failure.what();
      });
      return std::nullopt;
    }
  }
  return std::string(reference);
}

}  // namespace drov::infrastructure::mcp::secrets

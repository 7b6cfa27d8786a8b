#ifndef DROV_APPLICATION_PORTS_CONFIG_LOADER_H_
#define DROV_APPLICATION_PORTS_CONFIG_LOADER_H_

#include <stdexcept>
#include <stop_token>
#include <string>

#include "common/result.h"
#include "domain/config/drov_config.h"

namespace drov::application::ports {

/// Raised when a configuration file exists but cannot be read or parsed (not
/// JSON, root not an object, a key repeated). The message is "Failed to load
/// configuration from file '<full path>'."; the cause is attached as a nested
/// exception (std::rethrow_if_nested). Callers that can live with defaults
/// catch it; the others let it end the command.
class ConfigFileError : public std::runtime_error {
 public:
  explicit ConfigFileError(const std::string& path)
      : std::runtime_error("Failed to load configuration from file '" + path + "'."), path_(path) {}

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

/// Reads the user's configuration. Nothing is cached: each call sees the
/// files and environment as they are at that moment, so callers may call it
/// as often as they need and from several threads.
class IConfigLoader {
 public:
  virtual ~IConfigLoader() = default;

  /// Always a success when it returns; a broken configuration file raises
  /// ConfigFileError, and errors of project-root detection pass through. The
  /// token is accepted for symmetry with other ports and not consulted.
  virtual common::Result<domain::config::DrovConfig> Load(std::stop_token stop) const = 0;
};

}  // namespace drov::application::ports

#endif  // DROV_APPLICATION_PORTS_CONFIG_LOADER_H_

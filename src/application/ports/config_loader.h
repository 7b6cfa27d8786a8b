#ifndef DROV_APPLICATION_PORTS_CONFIG_LOADER_H_
#define DROV_APPLICATION_PORTS_CONFIG_LOADER_H_

#include <stdexcept>
#include <stop_token>
#include <string>

#include "common/result.h"
#include "domain/config/drov_config.h"

namespace drov::application::ports {

/// Raised when a configuration file exists but cannot be read or is not an
/// acceptable configuration (not JSON, root not an object, a key repeated, a
/// value of the wrong type). The message is one line: "Failed to load
/// configuration from file '<full path>': " and the reason, with its
/// position where the parser gives one; the cause is also attached as a
/// nested exception (std::rethrow_if_nested). Callers that can live with
/// defaults catch it and say so; the others report it and fail.
class ConfigFileError : public std::runtime_error {
 public:
  ConfigFileError(const std::string& path, const std::string& reason)
      : std::runtime_error("Failed to load configuration from file '" + path + "': " + reason), path_(path) {}

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

/// Raised when a DROV_ environment variable sets a configuration key to a
/// value of the wrong type. The message is one line naming the variable.
class ConfigEnvironmentError : public std::runtime_error {
 public:
  explicit ConfigEnvironmentError(const std::string& reason)
      : std::runtime_error("Failed to load configuration from the environment: " + reason) {}
};

/// Reads the user's configuration. Nothing is cached: each call sees the
/// files and environment as they are at that moment, so callers may call it
/// as often as they need and from several threads.
class IConfigLoader {
 public:
  virtual ~IConfigLoader() = default;

  /// Always a success when it returns; a broken configuration file raises
  /// ConfigFileError, a DROV_ variable of the wrong type
  /// ConfigEnvironmentError, and errors of project-root detection pass
  /// through. The token is accepted for symmetry with other ports and not
  /// consulted.
  virtual common::Result<domain::config::DrovConfig> Load(std::stop_token stop) const = 0;
};

}  // namespace drov::application::ports

#endif  // DROV_APPLICATION_PORTS_CONFIG_LOADER_H_

#ifndef DROV_DOMAIN_CONFIG_DROV_CONFIG_H_
#define DROV_DOMAIN_CONFIG_DROV_CONFIG_H_

#include <string>
#include <vector>

#include "domain/config/log_level.h"

namespace drov::domain::config {

/// The user's settings as resolved from the configuration files and the
/// `DROV_` environment variables. A plain value: copy it and change a field to
/// get a variant. Fields start at the defaults, except `storage_path`, which
/// depends on the home directory; use Default() for the complete defaults.
struct DrovConfig {
  bool enabled = true;
  /// Where Drov keeps its database, tokens and server list.
  std::string storage_path;
  std::vector<std::string> exclude_commands;
  /// Whether the rewrite wraps commands that no tool strategy accepts.
  bool generic_wrapper_enabled = true;
  bool show_compression_metadata = true;
  /// Shown by `config show` only; it does not change what is logged.
  LogLevel log_level = LogLevel::kWarning;
  bool update_check_enabled = true;
  std::string update_channel = "stable";
  /// "owner/name" of the repository whose releases self-update reads.
  std::string release_repository;

  /// The one shared instance with every default (`storage_path` is the
  /// `.drov` directory in the user's home). Built on first use; callers that
  /// cannot load the configuration fall back to it.
  static const DrovConfig& Default();

  friend bool operator==(const DrovConfig&, const DrovConfig&) = default;
};

}  // namespace drov::domain::config

#endif  // DROV_DOMAIN_CONFIG_DROV_CONFIG_H_

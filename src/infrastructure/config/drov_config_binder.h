#ifndef DROV_INFRASTRUCTURE_CONFIG_DROV_CONFIG_BINDER_H_
#define DROV_INFRASTRUCTURE_CONFIG_DROV_CONFIG_BINDER_H_

#include <vector>

#include "domain/config/drov_config.h"
#include "infrastructure/config/config_json_flattener.h"

namespace drov::infrastructure::config {

/// One configuration source's settings, in the order the source gave them.
using ConfigLayer = std::vector<ConfigEntry>;

/// Binds layered settings (earliest first, later ones win key by key, keys
/// compared ignoring letter case) into a configuration that starts from
/// DrovConfig::Default():
/// - booleans accept "true"/"false" in any case around white space;
/// - `storage_path`, `update_channel`, `release_repository` are taken as they
///   stand, an empty text included;
/// - `log_level` accepts a level name in any case or any 32-bit integer;
/// - `exclude_commands` is the union of the children of every layer ordered
///   by index, each from the last layer that has it; a child without a value
///   of its own gives ""; a plain value on the key itself is ignored.
/// A missing or absent (null) value keeps the default. The loader refuses a
/// value of the wrong type before binding (CheckConfigValueTypes); one that
/// still does not parse here keeps the default too.
domain::config::DrovConfig BindDrovConfig(const std::vector<ConfigLayer>& layers);

}  // namespace drov::infrastructure::config

#endif  // DROV_INFRASTRUCTURE_CONFIG_DROV_CONFIG_BINDER_H_

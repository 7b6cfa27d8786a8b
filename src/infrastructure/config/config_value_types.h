#ifndef DROV_INFRASTRUCTURE_CONFIG_CONFIG_VALUE_TYPES_H_
#define DROV_INFRASTRUCTURE_CONFIG_CONFIG_VALUE_TYPES_H_

#include "infrastructure/config/drov_config_binder.h"

namespace drov::infrastructure::config {

/// Where a configuration source's settings came from, which decides how an
/// error names a key: `"enabled"` in a file, `DROV_ENABLED` in the
/// environment.
enum class ConfigSourceKind { kFile, kEnvironment };

/// Checks that every setting of one source that a DrovConfig key reads has
/// the type that key takes: the four switches true or false (a JSON boolean,
/// or the text "true"/"false" in any case, as a variable writes it), the
/// three texts strings, `log_level` a level name or a whole number, and
/// `exclude_commands` a list of strings. Null, and a variable set to
/// nothing, are allowed everywhere (they unset the key); keys Drov does not
/// read are left alone. Raises
/// ConfigFormatError with one line naming the first key in the source's
/// order, the type it takes and what it was given:
///   "enabled" must be true or false, not "yes"
/// A value of the wrong type is never taken for the default: a user who
/// wrote `"enabled": "no"` must learn that Drov did not read it as false.
void CheckConfigValueTypes(const ConfigLayer& layer, ConfigSourceKind source);

}  // namespace drov::infrastructure::config

#endif  // DROV_INFRASTRUCTURE_CONFIG_CONFIG_VALUE_TYPES_H_

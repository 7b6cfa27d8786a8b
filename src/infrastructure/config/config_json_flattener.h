#ifndef DROV_INFRASTRUCTURE_CONFIG_CONFIG_JSON_FLATTENER_H_
#define DROV_INFRASTRUCTURE_CONFIG_CONFIG_JSON_FLATTENER_H_

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace drov::infrastructure::config {

/// What a setting was written as. Environment variables are always text.
enum class ConfigValueKind { kText, kNumber, kBoolean, kNull, kEmptyList, kEmptyObject };

/// One setting of a configuration source: a colon-separated key path
/// ("exclude_commands:0"), its text and what it was written as. An absent
/// value (JSON null) still counts as set: it hides the same key in earlier
/// sources.
struct ConfigEntry {
  std::string key;
  std::optional<std::string> value;
  ConfigValueKind kind = ConfigValueKind::kText;

  friend bool operator==(const ConfigEntry&, const ConfigEntry&) = default;
};

/// Raised when a configuration document is not acceptable: not JSON, a root
/// that is not an object, or a key path given twice.
class ConfigFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Flattens a configuration document into its settings, in document order.
/// A member's key is its path of member names joined by ':'; array items take
/// their index as the last segment. Strings keep their text, numbers the
/// text they were written with, booleans become "True"/"False", null an
/// absent value, and an empty object or array sets its own key to "". `//`
/// and `/* */` comments are skipped and a trailing comma before `}` or `]` is
/// accepted. The root must be an object, and no key path may occur twice
/// (letter case ignored). Raises ConfigFormatError otherwise.
std::vector<ConfigEntry> FlattenConfigJson(std::string_view text);

/// The text with every trailing comma (a comma after a value whose next
/// significant character is `}` or `]`) blanked out, so a strict parser
/// accepts it. Strings and comments are left alone, and offsets do not move,
/// so parse-error positions still point into the original text.
std::string BlankTrailingCommas(std::string_view text);

}  // namespace drov::infrastructure::config

#endif  // DROV_INFRASTRUCTURE_CONFIG_CONFIG_JSON_FLATTENER_H_

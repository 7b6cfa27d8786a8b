#ifndef DROV_DOMAIN_CONFIG_LOG_LEVEL_H_
#define DROV_DOMAIN_CONFIG_LOG_LEVEL_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace drov::domain::config {

/// The logging level scale of the configuration's `log_level` key. The
/// underlying integer is what `config show` prints; a configured integer
/// outside 0..6 is kept as it stands, so values need not name a member.
enum class LogLevel : std::int32_t {
  kTrace = 0,
  kDebug = 1,
  kInformation = 2,
  kWarning = 3,
  kError = 4,
  kCritical = 5,
  kNone = 6,
};

/// The member whose name ("Debug", "Warning", ...) equals `name` with ASCII
/// letter case ignored; none for any other text.
std::optional<LogLevel> LogLevelFromName(std::string_view name);

}  // namespace drov::domain::config

#endif  // DROV_DOMAIN_CONFIG_LOG_LEVEL_H_

#ifndef DROV_COMMON_LOG_H_
#define DROV_COMMON_LOG_H_

// A small levelled logger writing to standard error (standard output carries
// results and protocols). The minimum level is process-wide, set once at
// start-up; a disabled call costs one relaxed atomic load.

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace drov::common {

/// Severity of a log message; the numbers are the configuration's values.
enum class LogLevel : int {
  kTrace = 0,
  kDebug = 1,
  kInformation = 2,
  kWarning = 3,
  kError = 4,
  kCritical = 5,
  kNone = 6,
};

namespace log_internal {
// Kept here so IsLogEnabled can be inlined; use SetMinimumLogLevel.
extern std::atomic<int> minimum_level;
}  // namespace log_internal

/// Sets the lowest level that is written (default kWarning). kNone silences
/// everything.
void SetMinimumLogLevel(LogLevel level);
LogLevel MinimumLogLevel();

inline bool IsLogEnabled(LogLevel level) {
  return level != LogLevel::kNone &&
         static_cast<int>(level) >= log_internal::minimum_level.load(std::memory_order_relaxed);
}

/// Writes one entry when `level` is enabled:
///   "drov: warning: <message>\n"
/// with each further line of the message indented by two spaces. The entry
/// is for the person reading the terminal: `category` names the component
/// for the code's reader and is not shown. The entry is written with a
/// single write call so concurrent entries do not interleave.
void Log(LogLevel level, std::string_view category, std::string_view message);

/// As Log, but builds the message only when the level is enabled:
/// `LogLazy(LogLevel::kDebug, "Drov.Hooks", [&] { return Describe(x); });`
template <typename MakeMessage>
void LogLazy(LogLevel level, std::string_view category, MakeMessage&& make_message) {
  if (IsLogEnabled(level)) Log(level, category, std::forward<MakeMessage>(make_message)());
}

/// The word an entry shows for its level: "trace", "debug", "info",
/// "warning", "error", "critical" ("none" for kNone).
std::string_view LogLevelTag(LogLevel level);

/// The level's name: "Trace", "Debug", "Information", "Warning", "Error",
/// "Critical", "None".
std::string_view LogLevelName(LogLevel level);

/// Parses a level name (case-insensitive) or its number 0..6.
std::optional<LogLevel> ParseLogLevel(std::string_view text);

}  // namespace drov::common

#endif  // DROV_COMMON_LOG_H_

/*
 * Filters, formats and writes log entries. Log drops a disabled entry, then builds the whole text
 * in one string and passes it to standard error. The threshold is one process-wide atomic shared
 * by the setter, the getter and the inline check, and names and tags are looked up by the level's
 * number.
 */
#include "common/log.h"

#include <unistd.h>

#include <cerrno>

#include "common/diagnostic_redaction.h"
#include "common/number_format.h"
#include "common/text.h"

namespace drov::common {

namespace log_internal {
std::atomic<int> minimum_level{static_cast<int>(LogLevel::kWarning)};
}  // namespace log_internal

namespace {

// Positions in both tables must match the LogLevel numbers, since lookups and ParseLogLevel
// convert between the two directly.
constexpr std::string_view kNames[] = {"Trace", "Debug", "Information", "Warning",
                                       "Error", "Critical", "None"};
constexpr std::string_view kTags[] = {"trace", "debug", "info", "warning", "error", "critical", "none"};
constexpr std::string_view kIndent = "  ";

size_t Index(LogLevel level) {
  const int i = static_cast<int>(level);
  // A value outside 0..6 falls back to the entry for kNone, which keeps the table lookups in
  // range.
  return (i >= 0 && i <= 6) ? static_cast<size_t>(i) : 6;
}

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report a failing standard error
    }
    // A write may take only part of the text; the next round sends the remainder.
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

void SetMinimumLogLevel(LogLevel level) {
  log_internal::minimum_level.store(static_cast<int>(level), std::memory_order_relaxed);
}

LogLevel MinimumLogLevel() {
  return static_cast<LogLevel>(log_internal::minimum_level.load(std::memory_order_relaxed));
}

std::string_view LogLevelTag(LogLevel level) { return kTags[Index(level)]; }

std::string_view LogLevelName(LogLevel level) { return kNames[Index(level)]; }

std::optional<LogLevel> ParseLogLevel(std::string_view text) {
  text = Trim(text);
  // Numeric text is decided here: `7` is refused and never compared with the names.
  if (std::optional<int32_t> number = ParseInt32(text)) {
    if (*number < 0 || *number > 6) return std::nullopt;
    return static_cast<LogLevel>(*number);
  }
  for (size_t i = 0; i < std::size(kNames); ++i) {
    if (EqualsIgnoreCaseAscii(text, kNames[i])) return static_cast<LogLevel>(i);
  }
  return std::nullopt;
}

void Log(LogLevel level, std::string_view category, std::string_view message) {
  if (!IsLogEnabled(level)) return;
  (void)category;
  std::string entry;
  entry.reserve(message.size() + 24);
  entry.append("drov: ");
  entry.append(LogLevelTag(level));
  entry.append(": ");
  // Redacted as a whole before splitting, so that text running over a line break is passed on in
  // one piece.
  const std::string redacted = RedactDiagnostic(message);
  bool first = true;
  for (std::string_view line : SplitLines(redacted)) {
    if (!first) entry.append(kIndent);
    first = false;
    entry.append(line);
    entry.push_back('\n');
  }
  WriteAll(STDERR_FILENO, entry);
}

}  // namespace drov::common

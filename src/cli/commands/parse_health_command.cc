#include "cli/commands/parse_health_command.h"

#include <cstdio>

#include "common/number_format.h"
#include "common/text.h"

namespace drov::cli::commands {

using application::services::ParseHealthRow;
using domain::metrics::ParseTier;

namespace {

// Pads to a width counted in UTF-16 units; a longer value is never cut.
std::string PadRight(std::string_view text, size_t width) {
  std::string out(text);
  size_t length = common::Utf16Length(text);
  if (length < width) out.append(width - length, ' ');
  return out;
}

std::string PadLeft(std::string_view text, size_t width) {
  size_t length = common::Utf16Length(text);
  std::string out = length < width ? std::string(width - length, ' ') : std::string();
  out.append(text);
  return out;
}

std::string_view DisplayName(ParseTier tier) {
  switch (tier) {
    case ParseTier::Full:
      return "Full";
    case ParseTier::Degraded:
      return "Degraded";
    case ParseTier::Passthrough:
      return "Passthrough";
  }
  return "Unknown";
}

}  // namespace

std::string RenderParseHealthReport(const std::vector<ParseHealthRow>& rows) {
  if (rows.empty()) return "No parse metrics recorded yet. Run some commands first.\n";
  std::string out = PadRight("EXECUTABLE", 20) + " " + PadRight("TIER", 14) + " " +
                    PadLeft("COUNT", 6) + "  " + PadLeft("PCT", 6) + "\n";
  out += std::string(52, '-') + "\n";
  for (const ParseHealthRow& row : rows) {
    out += PadRight(row.executable, 20) + " " + PadRight(DisplayName(row.tier), 14) + " " +
           PadLeft(common::FormatInt(row.count), 6) + "  " +
           PadLeft(common::FormatFixed(row.pct, 1), 5) + "%\n";
  }
  return out;
}

Command BuildParseHealthCommand(
    std::function<const application::services::ParseHealthService&()> service) {
  Command command("parse-health", "Report parse tier distribution from recent runs.");
  command.SetAction([service = std::move(service)](const ParseResult&, InvocationContext& context) {
    std::string text = RenderParseHealthReport(service().GetReport(context.StopToken()));
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  });
  return command;
}

}  // namespace drov::cli::commands

#include "cli/commands/trust_command.h"

#include <cstdio>
#include <string_view>

#include "cli/commands/table_text.h"
#include "common/text.h"
#include "common/time_format.h"

namespace drov::cli::commands {

using domain::filters::TrustRecord;

namespace {

void Write(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

// A value longer than `limit` keeps its end, where paths differ most.
std::string KeepEnd(std::string_view text, std::size_t limit) {
  if (common::Utf16Length(text) <= limit) return std::string(text);
  return "\u2026" + std::string(LastUnits(text, limit - 1));
}

std::string_view FileNameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "yyyy-MM-dd HH:mm" in the record's own offset, cut (not rounded) to the
// minute.
std::string GrantedMinute(const common::DateTimeOffset& time) {
  const std::string round_trip = common::FormatIso8601Round(time);  // yyyy-MM-ddTHH:mm:ss...
  return round_trip.substr(0, 10) + " " + round_trip.substr(11, 5);
}

}  // namespace

std::string RenderTrustStatus(const std::vector<TrustRecord>& records) {
  if (records.empty()) return "No trust records found.\n";
  std::string out = PadRight("PROJECT ROOT", 40) + " " + PadRight("FILE", 35) + " " +
                    PadRight("GRANTED AT", 25) + " HASH (first 8)\n";
  out += std::string(115, '-') + "\n";
  for (const TrustRecord& record : records) {
    out += PadRight(KeepEnd(record.project_root, 38), 40) + " " +
           PadRight(KeepEnd(FileNameOf(record.filter_file_path), 33), 35) + " " +
           GrantedMinute(record.granted_at) + std::string(11, ' ') +
           record.file_hash.substr(0, 8) + "\n";
  }
  return out;
}

Command TrustCommand::Build() const {
  Command trust("trust", "Manage trust for project-local filters.");
  trust.AddSubcommand(BuildFilters());
  trust.AddSubcommand(BuildStatus());
  return trust;
}

Command TrustCommand::BuildFilters() const {
  Command filters("filters", "Grant trust to .drov/filters/ in the current project.");
  filters.SetAction([service = trust_service_](const ParseResult&, InvocationContext& context) {
    common::Result<application::services::TrustGrant> grant = service().GrantFilters(context.StopToken());
    if (!grant.IsOk()) {
      Write(stderr, "error: " + grant.Error().code + ": " + grant.Error().message + "\n");
      return 1;
    }
    // Nothing trusted (no project, no filter directory, no filter file a
    // run would load) is a failure a script must see, with the reason why.
    if (grant.Value().trusted == 0) {
      Write(stderr, grant.Value().report + "\n");
      return 1;
    }
    Write(stdout, grant.Value().report + "\n");
    return 0;
  });
  return filters;
}

Command TrustCommand::BuildStatus() const {
  Command status("status", "List all trust records.");
  status.SetAction([service = trust_service_](const ParseResult&, InvocationContext& context) {
    Write(stdout, RenderTrustStatus(service().GetStatus(context.StopToken())));
    return 0;
  });
  return status;
}

}  // namespace drov::cli::commands

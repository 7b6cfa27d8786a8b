/*
 * Lists the artifacts stored for the session of the current directory. The built command holds
 * only the two service providers. When it runs, it resolves the session first, because the
 * artifact service is asked by session id, and then prints the table or a fixed line. Either
 * lookup failing ends the run at once with one line on standard error, so standard output stays
 * empty in that case.
 */
#include "cli/commands/artifacts_command.h"

#include <cstdio>
#include <filesystem>

#include "common/number_format.h"
#include "common/text.h"
#include "common/time_format.h"

namespace drov::cli::commands {

using domain::sessions::ArtifactRef;

namespace {

void Write(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

int Fail(const std::string& message) {
  Write(stderr, "error: " + message + "\n");
  return 1;
}

// Widths count UTF-16 units, as the columns of the other tables do.
std::string PadRight(std::string_view text, size_t width) {
  std::string out(text);
  const size_t length = common::Utf16Length(text);
  // The test also guards the unsigned subtraction: for a text wider than its column, width -
  // length would wrap to a huge count.
  if (length < width) out.append(width - length, ' ');
  return out;
}

std::string PadLeft(std::string_view text, size_t width) {
  const size_t length = common::Utf16Length(text);
  std::string out = length < width ? std::string(width - length, ' ') : std::string();
  out.append(text);
  return out;
}

std::string Row(std::string_view id, std::string_view mime_type, std::string_view size,
                std::string_view created) {
  // With no overlong value the creation time starts after 36+2+20+2+8+2 = 70 units. It comes last
  // and is left unpadded.
  return PadRight(id, 36) + "  " + PadRight(mime_type, 20) + "  " + PadLeft(size, 8) + "  " +
         std::string(created) + "\n";
}

}  // namespace

std::string ArtifactsCommand::RenderTable(const std::vector<ArtifactRef>& artifacts) {
  std::string table = Row("ID", "MIME TYPE", "SIZE", "CREATED");
  for (const ArtifactRef& artifact : artifacts) {
    table += Row(artifact.id.ToStringD(), artifact.mime_type, common::FormatInt(artifact.size_bytes),
                 common::FormatIso8601Round(artifact.created_at));
  }
  return table;
}

Command ArtifactsCommand::Build() const {
  Command artifacts("artifacts", "Manage session artifacts.");
  Command list("list", "List artifacts for the current session.");
  // Copies of the providers go into the action, so it does not depend on this object still
  // existing when it runs.
  list.SetAction([artifact_service = artifact_service_, session_service = session_service_](
                     const ParseResult&, InvocationContext& context) {
    domain::sessions::SessionResolveOptions options;
    options.project_root = std::filesystem::current_path().string();
    auto session = session_service().Status(options, context.StopToken());
    if (!session.IsOk()) return Fail(session.Error().message);
    auto listed = artifact_service().List(session.Value().id, context.StopToken());
    if (!listed.IsOk()) return Fail(listed.Error().message);
    Write(stdout, listed.Value().empty() ? std::string("No artifacts.\n") : RenderTable(listed.Value()));
    return 0;
  });
  artifacts.AddSubcommand(std::move(list));
  return artifacts;
}

}  // namespace drov::cli::commands

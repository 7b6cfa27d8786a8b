#include "cli/commands/session_command.h"

#include <array>
#include <cstdio>
#include <filesystem>

#include "common/number_format.h"
#include "common/time_format.h"

namespace drov::cli::commands {

using application::services::SessionService;
using common::Guid;
using domain::sessions::ContextSession;
using domain::sessions::SessionResolveOptions;

namespace {

void Write(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

int Fail(const std::string& message) {
  Write(stderr, "error: " + message + "\n");
  return 1;
}

/// The options of every lookup of these commands: the working directory
/// itself, not its project root.
SessionResolveOptions CurrentDirectoryOptions() {
  SessionResolveOptions options;
  options.project_root = std::filesystem::current_path().string();
  return options;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(char c) {
  if (c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}

/// Reads "0x" and one to `max_digits` hexadecimal digits at `text`, moving
/// past them.
std::optional<uint32_t> ReadHexGroup(std::string_view& text, size_t max_digits) {
  if (text.size() < 3 || text[0] != '0' || (text[1] | 0x20) != 'x') return std::nullopt;
  text.remove_prefix(2);
  size_t digits = 0;
  uint32_t value = 0;
  while (digits < text.size() && IsHexDigit(text[digits])) {
    value = value * 16 + static_cast<uint32_t>(HexValue(text[digits]));
    ++digits;
  }
  if (digits == 0 || digits > max_digits) return std::nullopt;
  text.remove_prefix(digits);
  return value;
}

bool Consume(std::string_view& text, std::string_view expected) {
  if (!text.starts_with(expected)) return false;
  text.remove_prefix(expected.size());
  return true;
}

/// "{0xdddddddd,0xdddd,0xdddd,{0xdd,0xdd,0xdd,0xdd,0xdd,0xdd,0xdd,0xdd}}",
/// white space allowed anywhere, groups with fewer digits too.
std::optional<Guid> ParseHexGroupForm(std::string_view typed) {
  std::string compact;
  for (char c : typed) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') compact += c;
  }
  std::string_view text = compact;
  std::array<uint8_t, 16> bytes{};
  if (!Consume(text, "{")) return std::nullopt;
  auto first = ReadHexGroup(text, 8);
  if (!first || !Consume(text, ",")) return std::nullopt;
  auto second = ReadHexGroup(text, 4);
  if (!second || !Consume(text, ",")) return std::nullopt;
  auto third = ReadHexGroup(text, 4);
  if (!third || !Consume(text, ",{")) return std::nullopt;
  for (int shift = 24, i = 0; i < 4; shift -= 8, ++i) bytes[i] = (*first >> shift) & 0xFF;
  bytes[4] = (*second >> 8) & 0xFF;
  bytes[5] = *second & 0xFF;
  bytes[6] = (*third >> 8) & 0xFF;
  bytes[7] = *third & 0xFF;
  for (int i = 8; i < 16; ++i) {
    if (i > 8 && !Consume(text, ",")) return std::nullopt;
    auto byte = ReadHexGroup(text, 2);
    if (!byte) return std::nullopt;
    bytes[i] = static_cast<uint8_t>(*byte);
  }
  if (!Consume(text, "}}") || !text.empty()) return std::nullopt;
  return Guid(bytes);
}

}  // namespace

std::string SessionCommand::PrintSession(const ContextSession& session) {
  std::string block;
  block += "id:           " + session.id.ToStringD() + "\n";
  block += "project_root: " + session.project_root + "\n";
  block += "created_at:   " + common::FormatIso8601Round(session.created_at) + "\n";
  block += "updated_at:   " + common::FormatIso8601Round(session.updated_at) + "\n";
  if (session.checkpointed_at) {
    block += "checkpoint:   " + common::FormatIso8601Round(*session.checkpointed_at) + "\n";
  }
  block += "tool_calls:   " + common::FormatInt(session.stats.tool_call_count) + "\n";
  block += "file_touches: " + common::FormatInt(session.stats.file_touch_count) + "\n";
  block += "tokens_saved: " + common::FormatInt(session.stats.tokens_saved) + "\n";
  return block;
}

std::optional<Guid> SessionCommand::ParseSessionId(std::string_view text) {
  if (auto guid = Guid::TryParse(text)) return guid;
  return ParseHexGroupForm(text);
}

Command SessionCommand::Build() const {
  Command session("session", "Manage context sessions.");
  const ServiceProvider service = session_service_;

  // Prints the block of a found session, or the failure.
  auto print_or_fail = [](const common::Result<ContextSession>& result) {
    if (!result.IsOk()) return Fail(result.Error().message);
    Write(stdout, PrintSession(result.Value()));
    return 0;
  };

  Command status("status", "Show the current session.");
  status.SetAction([service, print_or_fail](const ParseResult&, InvocationContext& context) {
    return print_or_fail(service().Status(CurrentDirectoryOptions(), context.StopToken()));
  });
  session.AddSubcommand(std::move(status));

  Command init("init", "Start a new session or resume the latest one for this project.");
  init.SetAction([service, print_or_fail](const ParseResult&, InvocationContext& context) {
    return print_or_fail(service().Init(CurrentDirectoryOptions(), context.StopToken()));
  });
  session.AddSubcommand(std::move(init));

  Command attach("attach", "Attach to an existing session by ID.");
  attach.AddArgument({"session-id", "Session ID to attach to.", 1, 1});
  attach.SetAction([service, print_or_fail](const ParseResult& parsed, InvocationContext& context) {
    const std::string typed = parsed.Argument("session-id");
    std::optional<Guid> id = ParseSessionId(typed);
    if (!id) return Fail("invalid session ID '" + typed + "'");
    return print_or_fail(service().Attach(*id, context.StopToken()));
  });
  session.AddSubcommand(std::move(attach));

  Command checkpoint("checkpoint", "Force a checkpoint for the current session.");
  checkpoint.SetAction([service](const ParseResult&, InvocationContext& context) {
    const SessionService& sessions = service();
    auto current = sessions.Status(CurrentDirectoryOptions(), context.StopToken());
    if (!current.IsOk()) return Fail(current.Error().message);
    auto done = sessions.Checkpoint(current.Value().id, context.StopToken());
    if (!done.IsOk()) return Fail(done.Error().message);
    Write(stdout, "Checkpointed session " + done.Value().id.ToStringD() + " at " +
                      common::FormatIso8601Round(*done.Value().checkpointed_at) + "\n");
    return 0;
  });
  session.AddSubcommand(std::move(checkpoint));
  return session;
}

}  // namespace drov::cli::commands

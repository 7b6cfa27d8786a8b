#include "application/services/command_runner_service.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "common/cancellation.h"
#include "common/log.h"
#include "common/number_format.h"
#include "common/text.h"
#include "domain/config/drov_config.h"
#include "domain/runner/compression_result.h"

namespace drov::application::services {

namespace {

using common::Error;
using common::Guid;
using common::LogLevel;
using common::Result;
using domain::metrics::ParseMetricsRecord;
using domain::metrics::ParseTier;
using domain::runner::BufferedRunOutput;
using domain::runner::CommandInvocation;
using domain::runner::CommandMetricsRecord;
using domain::runner::CommandOutput;
using domain::runner::CompressionOptions;
using domain::runner::CompressionResult;
using domain::runner::ToolRunMode;

constexpr std::string_view kLogCategory = "Drov.Application.Services.CommandRunnerService";
// The id the generic reducer lists for its truncation stage.
constexpr std::string_view kTruncateStageId = "truncate";

void LogDebug(std::string_view message, const std::exception& error) {
  common::LogLazy(LogLevel::kDebug, kLogCategory,
                  [&] { return std::string(message) + "\n" + error.what(); });
}

std::string Seconds(double seconds) { return common::FormatCustom0Hashes(seconds, 3); }

/// The text with trailing white space removed, a line feed, and the line.
std::string AppendLine(std::string_view text, std::string_view line) {
  std::string result(common::TrimEnd(text));
  result += '\n';
  result += line;
  return result;
}

std::string Footer(int before, int after, std::string_view reducer_id) {
  const double percent =
      common::RoundHalfToEven((1.0 - static_cast<double>(after) / before) * 100.0);
  return "[drov: " + std::to_string(before) + "\u2192" + std::to_string(after) + " tok, -" +
         common::FormatInt(static_cast<std::int64_t>(percent)) +
         "%, reducer=" + std::string(reducer_id) + "]";
}

std::int64_t WholeMilliseconds(std::chrono::nanoseconds duration) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

/// Whether two texts differ in white space alone: an output whose only
/// "saving" is a trimmed line break or blank run claims none.
bool SameButWhiteSpace(std::string_view a, std::string_view b) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  size_t i = 0;
  size_t j = 0;
  while (true) {
    while (i < a.size() && is_space(a[i])) ++i;
    while (j < b.size() && is_space(b[j])) ++j;
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (a[i++] != b[j++]) return false;
  }
}

bool RunFailed(const CommandOutput& output) {
  return output.exit_code != 0 || output.was_timed_out;
}

}  // namespace

CommandRunnerService::CommandRunnerService(
    const ports::ICommandRunner& runner, std::vector<const ports::IOutputCompressor*> compressors,
    const ports::ITokenCounter& token_counter, const ports::IArtifactRepository& artifacts,
    const ports::IEvidenceLedger& evidence_ledger, const ports::ISessionResolver& session_resolver,
    const ports::IConfigLoader& config_loader, const ports::IFilterStep& filter_step,
    const ports::IParseMetricsRepository& parse_metrics)
    : runner_(runner),
      compressors_(std::move(compressors)),
      token_counter_(token_counter),
      artifacts_(artifacts),
      evidence_ledger_(evidence_ledger),
      session_resolver_(session_resolver),
      config_loader_(config_loader),
      filter_step_(filter_step),
      parse_metrics_(parse_metrics) {}

Result<BufferedRunOutput> CommandRunnerService::RunBuffered(const CommandInvocation& invocation,
                                                            const CompressionOptions& options,
                                                            std::stop_token cancel) const {
  // What does not depend on the run's output is done while the child runs,
  // not before or after it: a short command's answer comes that much sooner.
  std::optional<CompressionOptions> resolved;
  std::optional<Guid> session_id;
  // One pipe for both streams: the agent reads them in the order the command
  // wrote them, as `2>&1` shows them.
  CommandInvocation joined = invocation;
  joined.joins_streams = true;
  Result<CommandOutput> run =
      runner_.RunAlongside(joined, cancel, [&](const std::function<bool()>& child_running) {
        try {
          resolved = ResolveCompressionOptions(options, cancel);
          session_id = ResolveSessionIdBestEffort(cancel);
          filter_step_.Prepare(invocation);
          // Counting needs the vocabulary only for output there is; opened
          // while the child still runs it costs no wait, whereas a child
          // already gone may have printed nothing.
          if (child_running()) token_counter_.Prepare();
        } catch (const common::OperationCanceledError&) {
          // The run sees the same stop and ends as cancelled.
        }
      });
  if (!run.IsOk()) return Result<BufferedRunOutput>::Fail(run.Error());
  CommandOutput output = std::move(run).Value();
  const CompressionOptions effective =
      resolved ? *resolved : ResolveCompressionOptions(options, cancel);

  // The text as printed. Standard output alone is not copied: a large output
  // would cost its size again at every copy.
  std::string built_text;
  std::string timeout_line;
  const bool whole_is_stdout = output.stderr_text.empty() && !output.was_timed_out;
  if (!whole_is_stdout) {
    built_text = output.CombinedText();
    if (output.was_timed_out) {
      built_text = AppendTimeoutDiagnostic(built_text, invocation, output);
      timeout_line = TimeoutLine(invocation, output);
    }
  }
  const std::string_view full_text = whole_is_stdout ? output.stdout_text : built_text;

  const int tokens_before = token_counter_.EstimateTokens(full_text);
  std::string reducer_id = CompressionResult::kPassthroughId;
  bool truncated = false;
  bool cut = false;  // the text the filters get was cut to a marker
  // The text so far; while `changed` is false it is `full_text`.
  std::string current_text;
  bool changed = false;
  auto current = [&]() -> std::string_view { return changed ? current_text : full_text; };

  if (tokens_before > effective.small_output_threshold && !compressors_.empty()) {
    const ports::IOutputCompressor* compressor = nullptr;
    for (const ports::IOutputCompressor* candidate : compressors_) {
      if (candidate->CanHandle(invocation)) {
        compressor = candidate;
        break;
      }
    }
    if (compressor == nullptr) {
      return Result<BufferedRunOutput>::Fail(Error("NO_COMPRESSOR", "No compressor registered."));
    }
    CompressionResult reduced = compressor->Compress(invocation, output, effective);
    truncated = reduced.was_truncated;
    if (reduced.compressed_tokens < tokens_before) {
      // Cut to a marker by the truncation stage (a tool reducer that only
      // dropped context lines left no marker, and a filter may still cut).
      cut = reduced.was_truncated &&
            std::find(reduced.stages_applied.begin(), reduced.stages_applied.end(),
                      kTruncateStageId) != reduced.stages_applied.end();
      reducer_id = std::move(reduced.reducer_id);
      current_text = std::move(reduced.text);
      changed = true;
    }
  }

  if (!session_id) session_id = ResolveSessionIdBestEffort(cancel);
  std::optional<Guid> artifact_id;
  if ((RunFailed(output) && effective.tee_on_failure) ||
      (truncated && effective.tee_on_truncation)) {
    artifact_id = Tee(full_text, *session_id, cancel);
  }

  std::optional<std::string> filter_id;
  bool users_filter = false;
  if (auto filtered = filter_step_.Apply(invocation, output, current(), cut)) {
    current_text = std::move(filtered->text);
    changed = true;
    filter_id = std::move(filtered->filter_id);
    users_filter = filtered->users_own;
  }

  // A reducer builds its text from the captured streams and a filter may cut
  // lines: neither may hide that the process was killed.
  if (!timeout_line.empty() && !common::Contains(current(), timeout_line)) {
    current_text = AppendTimeoutDiagnostic(current(), invocation, output);
    changed = true;
  }
  if (changed && current_text == full_text) changed = false;

  // The agent gets exactly what the command printed, or a changed text with
  // the footer that says so. A change whose saving the footer would eat, or
  // that only touched white space, is not worth an unmarked difference. A
  // configuration that turns the footer off asks for changes without it, and
  // a filter of the user's own (or a trusted project's) is applied as written.
  int tokens_after = changed ? token_counter_.EstimateTokens(current_text) : tokens_before;
  if (changed && effective.show_compression_metadata) {
    bool footed = false;
    if (tokens_before > effective.small_output_threshold && tokens_after < tokens_before &&
        !SameButWhiteSpace(current_text, full_text)) {
      std::string with_footer =
          AppendLine(current_text, Footer(tokens_before, tokens_after, reducer_id));
      if (token_counter_.EstimateTokens(with_footer) < tokens_before) {
        current_text = std::move(with_footer);
        footed = true;
      }
    }
    if (!footed && !users_filter) {
      changed = false;
      tokens_after = tokens_before;
      reducer_id = CompressionResult::kPassthroughId;
      filter_id.reset();
    }
  }

  CommandMetricsRecord metrics;
  metrics.session_id = *session_id;
  metrics.command = invocation.original_command;
  metrics.exit_code = output.exit_code;
  metrics.duration_ms = WholeMilliseconds(output.duration);
  metrics.original_tokens = tokens_before;
  metrics.compressed_tokens = tokens_after;
  metrics.reducer_id = reducer_id;
  metrics.tee_artifact_id = artifact_id;
  RecordCommandMetricsBestEffort(metrics, cancel);

  ParseMetricsRecord parse;
  parse.run_id = metrics.id.ToStringD();
  parse.executable = invocation.executable;
  parse.arguments = common::Join(invocation.arguments, " ");
  parse.parse_tier = ParseTier::Passthrough;
  parse.filter_id = filter_id;
  parse.recorded_at = std::chrono::system_clock::now();
  RecordParseMetricsBestEffort(parse, cancel);

  std::string text;
  if (changed) {
    text = std::move(current_text);
  } else if (whole_is_stdout) {
    text = std::move(output.stdout_text);
  } else {
    text = std::move(built_text);
  }
  if (artifact_id) {
    text = AppendLine(text, "[drov: full output -> artifact:" + artifact_id->ToStringN() + "]");
  }
  const bool as_printed = !changed && !artifact_id && !output.was_timed_out;
  return Result<BufferedRunOutput>::Ok(
      BufferedRunOutput{std::move(text), output.exit_code, as_printed});
}

Result<int> CommandRunnerService::RunPassthrough(const CommandInvocation& invocation,
                                                 std::stop_token cancel) const {
  CommandInvocation passthrough = invocation;
  passthrough.mode = ToolRunMode::Passthrough;
  std::optional<Guid> session_id;
  Result<CommandOutput> run = runner_.RunAlongside(passthrough, cancel, [&](const auto&) {
    try {
      session_id = ResolveSessionIdBestEffort(cancel);
    } catch (const common::OperationCanceledError&) {
      // The run sees the same stop and ends as cancelled.
    }
  });
  if (!run.IsOk()) return Result<int>::Fail(run.Error());
  const CommandOutput& output = run.Value();

  CommandMetricsRecord metrics;
  metrics.session_id = session_id ? *session_id : ResolveSessionIdBestEffort(cancel);
  metrics.command = invocation.original_command;
  metrics.exit_code = output.exit_code;
  metrics.duration_ms = WholeMilliseconds(output.duration);
  metrics.reducer_id = CompressionResult::kPassthroughId;
  RecordCommandMetricsBestEffort(metrics, cancel);
  return Result<int>::Ok(output.exit_code);
}

std::string CommandRunnerService::TimeoutLine(const CommandInvocation& invocation,
                                              const CommandOutput& output) {
  const double timeout_seconds = std::chrono::duration<double>(invocation.timeout).count();
  const double elapsed_seconds = std::chrono::duration<double>(output.duration).count();
  return "[drov: command timed out after " + Seconds(timeout_seconds) +
         "s; killed process; exit=" + std::to_string(CommandOutput::kTimedOutExitCode) +
         "; elapsed=" + Seconds(elapsed_seconds) + "s]";
}

std::string CommandRunnerService::AppendTimeoutDiagnostic(std::string_view text,
                                                          const CommandInvocation& invocation,
                                                          const CommandOutput& output) {
  std::string line = TimeoutLine(invocation, output);
  if (common::IsNullOrWhiteSpace(text)) return line;
  return AppendLine(text, line);
}

CompressionOptions CommandRunnerService::ResolveCompressionOptions(
    const CompressionOptions& options, std::stop_token cancel) const {
  try {
    auto loaded = config_loader_.Load(cancel);
    const bool configured = loaded.IsOk()
                                ? loaded.Value().show_compression_metadata
                                : domain::config::DrovConfig::Default().show_compression_metadata;
    CompressionOptions effective = options;
    effective.show_compression_metadata = options.show_compression_metadata && configured;
    return effective;
  } catch (const common::OperationCanceledError&) {
    throw;
  } catch (const std::exception& error) {
    // The run goes on, but a configuration the user wrote and Drov ignores
    // must not pass in silence.
    common::Log(LogLevel::kWarning, kLogCategory, std::string(error.what()) + "; the default settings apply.");
    return options;
  }
}

Guid CommandRunnerService::ResolveSessionIdBestEffort(std::stop_token cancel) const {
  try {
    domain::sessions::SessionResolveOptions options;
    options.create_if_missing = true;
    auto session = session_resolver_.Resolve(options, cancel);
    if (session.IsOk()) return session.Value().id;
    common::LogLazy(LogLevel::kDebug, kLogCategory, [&] {
      return "Session not resolved, recording with empty ID: " + session.Error().message;
    });
  } catch (const common::OperationCanceledError&) {
    throw;
  } catch (const std::exception& error) {
    LogDebug("Failed to resolve session, recording with empty ID", error);
  }
  return Guid::Empty();
}

std::optional<Guid> CommandRunnerService::Tee(std::string_view text, const Guid& session_id,
                                              std::stop_token cancel) const {
  try {
    auto stored = artifacts_.Store(text, "text/plain", session_id, cancel);
    if (stored.IsOk()) return stored.Value().id;
    common::LogLazy(LogLevel::kDebug, kLogCategory,
                    [&] { return "Failed to tee command output: " + stored.Error().message; });
  } catch (const common::OperationCanceledError&) {
    throw;
  } catch (const std::exception& error) {
    LogDebug("Failed to tee command output", error);
  }
  return std::nullopt;
}

void CommandRunnerService::RecordCommandMetricsBestEffort(const CommandMetricsRecord& record,
                                                          std::stop_token cancel) const {
  try {
    evidence_ledger_.RecordCommandMetrics(record, cancel);
  } catch (const common::OperationCanceledError&) {
    throw;
  } catch (const std::exception& error) {
    LogDebug("Failed to record command metrics", error);
  }
}

void CommandRunnerService::RecordParseMetricsBestEffort(const ParseMetricsRecord& record,
                                                        std::stop_token cancel) const {
  try {
    parse_metrics_.Record(record, cancel);
  } catch (const common::OperationCanceledError&) {
    throw;
  } catch (const std::exception& error) {
    LogDebug("Failed to record parse metrics", error);
  }
}

}  // namespace drov::application::services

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

/// The texts of one buffered run as its steps shape them.
struct CommandRunnerService::RunTexts {
  CommandOutput output;
  /// The output as printed when it is more than standard output alone (both
  /// streams, the time-out line); empty otherwise, so that a large output is
  /// not copied before a step has anything to change.
  std::string built;
  std::string timeout_line;  // empty unless the run timed out
  int tokens_before = 0;
  /// The text so far; while `changed` is false it is Full().
  std::string current;
  bool changed = false;
  std::string reducer_id = CompressionResult::kPassthroughId;
  bool truncated = false;
  bool cut = false;  // the text the filters get was cut to a marker
  std::optional<std::string> filter_id;
  bool users_filter = false;
  int tokens_after = 0;

  /// The output as printed.
  std::string_view Full() const {
    return built.empty() && timeout_line.empty() ? std::string_view(output.stdout_text)
                                                 : std::string_view(built);
  }
  std::string_view Current() const { return changed ? std::string_view(current) : Full(); }
  void Replace(std::string text) {
    current = std::move(text);
    changed = true;
  }
};

Result<BufferedRunOutput> CommandRunnerService::RunBuffered(const CommandInvocation& invocation,
                                                            const CompressionOptions& options,
                                                            std::stop_token cancel) const {
  std::optional<CompressionOptions> resolved;
  std::optional<Guid> session_id;
  Result<CommandOutput> run = RunChild(invocation, options, cancel, resolved, session_id);
  if (!run.IsOk()) return Result<BufferedRunOutput>::Fail(run.Error());
  const CompressionOptions effective =
      resolved ? *resolved : ResolveCompressionOptions(options, cancel);

  RunTexts texts = TextsOf(std::move(run).Value(), invocation);
  texts.tokens_before = token_counter_.EstimateTokens(texts.Full());
  if (std::optional<Error> failed = Reduce(invocation, effective, texts)) {
    return Result<BufferedRunOutput>::Fail(*failed);
  }
  if (!session_id) session_id = ResolveSessionIdBestEffort(cancel);
  std::optional<Guid> artifact_id;
  if ((RunFailed(texts.output) && effective.tee_on_failure) ||
      (texts.truncated && effective.tee_on_truncation)) {
    artifact_id = Tee(texts.Full(), *session_id, cancel);
  }
  Filter(invocation, texts);
  KeepTimeoutLine(invocation, texts);
  Foot(effective, texts);
  RecordMetrics(invocation, texts, *session_id, artifact_id, cancel);
  return Result<BufferedRunOutput>::Ok(AnswerOf(std::move(texts), artifact_id));
}

Result<CommandOutput> CommandRunnerService::RunChild(
    const CommandInvocation& invocation, const CompressionOptions& options, std::stop_token cancel,
    std::optional<CompressionOptions>& resolved, std::optional<Guid>& session_id) const {
  // One pipe for both streams: the agent reads them in the order the command
  // wrote them, as `2>&1` shows them.
  CommandInvocation joined = invocation;
  joined.joins_streams = true;
  // What does not depend on the run's output is done while the child runs,
  // not before or after it: a short command's answer comes that much sooner.
  return runner_.RunAlongside(joined, cancel, [&](const std::function<bool()>& child_running) {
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
}

CommandRunnerService::RunTexts CommandRunnerService::TextsOf(CommandOutput output,
                                                             const CommandInvocation& invocation) {
  RunTexts texts;
  texts.output = std::move(output);
  const CommandOutput& out = texts.output;
  if (!out.stderr_text.empty() || out.was_timed_out) {
    texts.built = out.CombinedText();
    if (out.was_timed_out) {
      texts.built = AppendTimeoutDiagnostic(texts.built, invocation, out);
      texts.timeout_line = TimeoutLine(invocation, out);
    }
  }
  return texts;
}

std::optional<Error> CommandRunnerService::Reduce(const CommandInvocation& invocation,
                                                  const CompressionOptions& options,
                                                  RunTexts& texts) const {
  if (texts.tokens_before <= options.small_output_threshold || compressors_.empty()) {
    return std::nullopt;
  }
  const auto accepting = std::find_if(
      compressors_.begin(), compressors_.end(),
      [&](const ports::IOutputCompressor* candidate) { return candidate->CanHandle(invocation); });
  if (accepting == compressors_.end()) return Error("NO_COMPRESSOR", "No compressor registered.");
  CompressionResult reduced = (*accepting)->Compress(invocation, texts.output, options);
  texts.truncated = reduced.was_truncated;
  if (reduced.compressed_tokens < texts.tokens_before) {
    // Cut to a marker by the truncation stage (a tool reducer that only
    // dropped context lines left no marker, and a filter may still cut).
    texts.cut = reduced.was_truncated &&
                std::find(reduced.stages_applied.begin(), reduced.stages_applied.end(),
                          kTruncateStageId) != reduced.stages_applied.end();
    texts.reducer_id = std::move(reduced.reducer_id);
    texts.Replace(std::move(reduced.text));
  }
  return std::nullopt;
}

void CommandRunnerService::Filter(const CommandInvocation& invocation, RunTexts& texts) const {
  if (auto filtered = filter_step_.Apply(invocation, texts.output, texts.Current(), texts.cut)) {
    texts.Replace(std::move(filtered->text));
    texts.filter_id = std::move(filtered->filter_id);
    texts.users_filter = filtered->users_own;
  }
}

void CommandRunnerService::KeepTimeoutLine(const CommandInvocation& invocation, RunTexts& texts) {
  // A reducer builds its text from the captured streams and a filter may cut
  // lines: neither may hide that the process was killed.
  if (!texts.timeout_line.empty() && !common::Contains(texts.Current(), texts.timeout_line)) {
    texts.Replace(AppendTimeoutDiagnostic(texts.Current(), invocation, texts.output));
  }
  if (texts.changed && texts.current == texts.Full()) texts.changed = false;
}

void CommandRunnerService::Foot(const CompressionOptions& options, RunTexts& texts) const {
  // The agent gets exactly what the command printed, or a changed text with
  // the footer that says so. A change whose saving the footer would eat, or
  // that only touched white space, is not worth an unmarked difference. A
  // configuration that turns the footer off asks for changes without it, and
  // a filter of the user's own (or a trusted project's) is applied as written.
  texts.tokens_after =
      texts.changed ? token_counter_.EstimateTokens(texts.current) : texts.tokens_before;
  if (!texts.changed || !options.show_compression_metadata) return;
  if (texts.tokens_before > options.small_output_threshold &&
      texts.tokens_after < texts.tokens_before &&
      !SameButWhiteSpace(texts.current, texts.Full())) {
    std::string with_footer = AppendLine(
        texts.current, Footer(texts.tokens_before, texts.tokens_after, texts.reducer_id));
    if (token_counter_.EstimateTokens(with_footer) < texts.tokens_before) {
      texts.current = std::move(with_footer);
      return;
    }
  }
  if (!texts.users_filter) {
    texts.changed = false;
    texts.tokens_after = texts.tokens_before;
    texts.reducer_id = CompressionResult::kPassthroughId;
    texts.filter_id.reset();
  }
}

void CommandRunnerService::RecordMetrics(const CommandInvocation& invocation,
                                         const RunTexts& texts, const Guid& session_id,
                                         const std::optional<Guid>& artifact_id,
                                         std::stop_token cancel) const {
  CommandMetricsRecord metrics;
  metrics.session_id = session_id;
  metrics.command = invocation.original_command;
  metrics.exit_code = texts.output.exit_code;
  metrics.duration_ms = WholeMilliseconds(texts.output.duration);
  metrics.original_tokens = texts.tokens_before;
  metrics.compressed_tokens = texts.tokens_after;
  metrics.reducer_id = texts.reducer_id;
  metrics.tee_artifact_id = artifact_id;
  RecordCommandMetricsBestEffort(metrics, cancel);

  ParseMetricsRecord parse;
  parse.run_id = metrics.id.ToStringD();
  parse.executable = invocation.executable;
  parse.arguments = common::Join(invocation.arguments, " ");
  parse.parse_tier = ParseTier::Passthrough;
  parse.filter_id = texts.filter_id;
  parse.recorded_at = std::chrono::system_clock::now();
  RecordParseMetricsBestEffort(parse, cancel);
}

BufferedRunOutput CommandRunnerService::AnswerOf(RunTexts texts,
                                                 const std::optional<Guid>& artifact_id) {
  std::string text;
  if (texts.changed) {
    text = std::move(texts.current);
  } else if (texts.built.empty() && texts.timeout_line.empty()) {
    text = std::move(texts.output.stdout_text);
  } else {
    text = std::move(texts.built);
  }
  if (artifact_id) {
    text = AppendLine(text, "[drov: full output -> artifact:" + artifact_id->ToStringN() + "]");
  }
  const bool as_printed = !texts.changed && !artifact_id && !texts.output.was_timed_out;
  return BufferedRunOutput{std::move(text), texts.output.exit_code, as_printed};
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

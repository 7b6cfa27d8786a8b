#ifndef DROV_APPLICATION_SERVICES_COMMAND_RUNNER_SERVICE_H_
#define DROV_APPLICATION_SERVICES_COMMAND_RUNNER_SERVICE_H_

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "application/ports/artifact_repository.h"
#include "application/ports/command_runner.h"
#include "application/ports/command_runner_service.h"
#include "application/ports/config_loader.h"
#include "application/ports/evidence_ledger.h"
#include "application/ports/filter_step.h"
#include "application/ports/output_compressor.h"
#include "application/ports/parse_metrics_repository.h"
#include "application/ports/session_resolver.h"
#include "application/ports/token_counter.h"
#include "common/guid.h"

namespace drov::application::services {

/// Turns a command invocation into the text an agent gets back.
///
/// A buffered run: process runner, one text of standard output and standard
/// error (plus the time-out line), the first accepting output reducer when
/// the text is above the small-output threshold, the session and an optional
/// artifact, the declarative-filter step, a recount, command and parse
/// metrics, and the saving footer. A passthrough run lets the child use
/// Drov's streams and records only its metrics.
///
/// Session, artifact and metrics work is best effort: a failure there is
/// logged at Debug level and never fails the run, but a cancellation raised
/// inside it ends the run. Errors raised by the runner, a reducer, the token
/// counter or the filter step are not caught.
///
/// Holds only references to its dependencies, which must outlive it; keeps no
/// per-call state, so one instance serves concurrent calls.
class CommandRunnerService final : public ports::ICommandRunnerService {
 public:
  /// The reducers are consulted in the order given. While the list is empty
  /// (no reducer registered yet) every output goes through unreduced.
  CommandRunnerService(
      const ports::ICommandRunner& runner, std::vector<const ports::IOutputCompressor*> compressors,
      const ports::ITokenCounter& token_counter, const ports::IArtifactRepository& artifacts,
      const ports::IEvidenceLedger& evidence_ledger,
      const ports::ISessionResolver& session_resolver, const ports::IConfigLoader& config_loader,
      const ports::IFilterStep& filter_step, const ports::IParseMetricsRepository& parse_metrics);

  common::Result<domain::runner::BufferedRunOutput> RunBuffered(
      const domain::runner::CommandInvocation& invocation,
      const domain::runner::CompressionOptions& options, std::stop_token cancel) const override;

  common::Result<int> RunPassthrough(const domain::runner::CommandInvocation& invocation,
                                     std::stop_token cancel) const override;

  /// The time-out line alone: "[drov: command timed out after T s; killed
  /// process; exit=124; elapsed=E s]" (seconds as "0.###").
  static std::string TimeoutLine(const domain::runner::CommandInvocation& invocation,
                                 const domain::runner::CommandOutput& output);

  /// The text followed by the time-out line; the line alone when the text is
  /// blank.
  static std::string AppendTimeoutDiagnostic(std::string_view text,
                                             const domain::runner::CommandInvocation& invocation,
                                             const domain::runner::CommandOutput& output);

 private:
  struct RunTexts;

  // The steps of a buffered run, in their order.
  /// Runs the child and, while it runs, resolves the options and the session.
  common::Result<domain::runner::CommandOutput> RunChild(
      const domain::runner::CommandInvocation& invocation,
      const domain::runner::CompressionOptions& options, std::stop_token cancel,
      std::optional<domain::runner::CompressionOptions>& resolved,
      std::optional<common::Guid>& session_id) const;
  /// The output as printed, with the time-out line when the run timed out.
  static RunTexts TextsOf(domain::runner::CommandOutput output,
                          const domain::runner::CommandInvocation& invocation);
  /// The first accepting reducer, above the small-output threshold; a failure
  /// when none accepts.
  std::optional<common::Error> Reduce(const domain::runner::CommandInvocation& invocation,
                                      const domain::runner::CompressionOptions& options,
                                      RunTexts& texts) const;
  void Filter(const domain::runner::CommandInvocation& invocation, RunTexts& texts) const;
  static void KeepTimeoutLine(const domain::runner::CommandInvocation& invocation,
                              RunTexts& texts);
  /// Counts the final text once and adds the footer, or takes the change back.
  void Foot(const domain::runner::CompressionOptions& options, RunTexts& texts) const;
  void RecordMetrics(const domain::runner::CommandInvocation& invocation, const RunTexts& texts,
                     const common::Guid& session_id, const std::optional<common::Guid>& artifact_id,
                     std::stop_token cancel) const;
  static domain::runner::BufferedRunOutput AnswerOf(RunTexts texts,
                                                    const std::optional<common::Guid>& artifact_id);

  domain::runner::CompressionOptions ResolveCompressionOptions(
      const domain::runner::CompressionOptions& options, std::stop_token cancel) const;
  common::Guid ResolveSessionIdBestEffort(std::stop_token cancel) const;
  std::optional<common::Guid> Tee(std::string_view text, const common::Guid& session_id,
                                  std::stop_token cancel) const;
  void RecordCommandMetricsBestEffort(const domain::runner::CommandMetricsRecord& record,
                                      std::stop_token cancel) const;
  void RecordParseMetricsBestEffort(const domain::metrics::ParseMetricsRecord& record,
                                    std::stop_token cancel) const;

  const ports::ICommandRunner& runner_;
  const std::vector<const ports::IOutputCompressor*> compressors_;
  const ports::ITokenCounter& token_counter_;
  const ports::IArtifactRepository& artifacts_;
  const ports::IEvidenceLedger& evidence_ledger_;
  const ports::ISessionResolver& session_resolver_;
  const ports::IConfigLoader& config_loader_;
  const ports::IFilterStep& filter_step_;
  const ports::IParseMetricsRepository& parse_metrics_;
};

}  // namespace drov::application::services

#endif  // DROV_APPLICATION_SERVICES_COMMAND_RUNNER_SERVICE_H_

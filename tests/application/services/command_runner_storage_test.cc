// The command runner service on the real SQLite session, artifact, evidence
// and parse-metrics stores: what a buffered run leaves in the database and
// the artifacts directory.

#include <gtest/gtest.h>

#include <filesystem>

#include "application/services/command_runner_service.h"
#include "infrastructure/noop/noop_filter_step.h"
#include "infrastructure/runner/process_command_runner.h"
#include "infrastructure/storage/session_resolver.h"
#include "infrastructure/storage/sqlite_artifact_repository.h"
#include "infrastructure/storage/sqlite_evidence_ledger.h"
#include "infrastructure/storage/sqlite_parse_metrics_repository.h"
#include "infrastructure/storage/sqlite_session_repository.h"
#include "infrastructure/storage/storage_test_support.h"
#include "test_support.h"

namespace drov::application::services {
namespace {

namespace storage = infrastructure::storage;
using domain::runner::CommandInvocation;
using domain::runner::CompressionOptions;
using drov::testing::QueryOne;
using drov::testing::ReadFile;
using drov::testing::TempDir;

class CharCounter : public ports::ITokenCounter {
 public:
  int EstimateTokens(std::string_view text) const override { return static_cast<int>(text.size()); }
};

class DefaultConfig : public ports::IConfigLoader {
 public:
  common::Result<domain::config::DrovConfig> Load(std::stop_token) const override {
    return common::Result<domain::config::DrovConfig>::Ok(domain::config::DrovConfig());
  }
};

class FixedRoot : public ports::IProjectRootDetector {
 public:
  std::optional<std::string> Detect(const std::string&) const override { return "/project"; }
};

/// The service as the composition root wires it, on a data directory of
/// the test's own.
struct StoredRun {
  explicit StoredRun(const std::filesystem::path& data) : options{data.string()} {}

  common::Result<domain::runner::BufferedRunOutput> Run(const std::string& script,
                                                        const CompressionOptions& compression) {
    CommandRunnerService service(runner, {}, counter, artifacts, ledger, resolver, config, filters,
                                 parse_metrics);
    return service.RunBuffered(CommandInvocation::Buffered("sh", {"-c", script}, script),
                               compression, {});
  }

  storage::DrovDataOptions options;
  storage::SqliteSchemaInitializer gate{options};
  storage::SqliteSessionRepository sessions{options, gate};
  storage::SqliteArtifactRepository artifacts{options, gate};
  storage::SqliteEvidenceLedger ledger{options, gate};
  storage::SqliteParseMetricsRepository parse_metrics{options, gate};
  FixedRoot detector;
  storage::SessionResolver resolver{sessions, detector};
  infrastructure::runner::ProcessCommandRunner runner;
  CharCounter counter;
  DefaultConfig config;
  infrastructure::noop::NoopFilterStep filters;
};

TEST(CommandRunnerStorageTest, FailedRunIsRecordedUnderTheProjectSessionWithItsArtifact) {
  TempDir dir;
  StoredRun run(dir.path() / "data");
  CompressionOptions tee;
  tee.tee_on_failure = true;

  auto result = run.Run("echo secret-output; exit 3", tee);

  ASSERT_TRUE(result.IsOk());
  EXPECT_EQ(result.Value().exit_code, 3);
  const std::string db = run.options.DatabasePath();
  const std::string session = QueryOne(db, "SELECT id FROM sessions WHERE project_root = '/project'");
  const std::string artifact = QueryOne(db, "SELECT id FROM artifact_refs");
  EXPECT_EQ(QueryOne(db, "SELECT session_id FROM artifact_refs"), session);
  EXPECT_EQ(QueryOne(db, "SELECT session_id || '|' || exit_code || '|' || tee_artifact_id FROM command_metrics"),
            session + "|3|" + artifact);
  EXPECT_EQ(QueryOne(db, "SELECT run_id FROM parse_metrics"), QueryOne(db, "SELECT id FROM command_metrics"));
  EXPECT_EQ(ReadFile(QueryOne(db, "SELECT storage_path FROM artifact_refs")), "secret-output\n");

  // The line names the artifact in its 32-digit form and promises nothing more.
  std::string compact = artifact;
  std::erase(compact, '-');
  EXPECT_EQ(result.Value().text, "secret-output\n[drov: full output -> artifact:" + compact + "]");
}

TEST(CommandRunnerStorageTest, UnusableStorageNeverFailsTheRun) {
  TempDir dir;
  dir.Write("data/drov.db", std::string(300, 'x'));
  StoredRun run(dir.path() / "data");
  CompressionOptions tee;
  tee.tee_on_failure = true;

  auto result = run.Run("echo out; exit 3", tee);

  ASSERT_TRUE(result.IsOk());
  EXPECT_EQ(result.Value().text, "out\n");
  EXPECT_EQ(result.Value().exit_code, 3);
  EXPECT_FALSE(std::filesystem::exists(run.options.ArtifactsDirectory()));
}

}  // namespace
}  // namespace drov::application::services

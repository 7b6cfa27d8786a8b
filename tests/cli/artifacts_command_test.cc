// The `artifacts` command: the table layout, then `artifacts list` end to end
// against a fresh data directory.

#include "cli/commands/artifacts_command.h"

#include <gtest/gtest.h>

#include "infrastructure/storage/sqlite_artifact_repository.h"
#include "test_support.h"

namespace drov::cli::commands {
namespace {

namespace fs = std::filesystem;
using common::Guid;
using domain::sessions::ArtifactRef;

ArtifactRef Artifact(const char* id, std::string mime_type, int64_t size, const char* created) {
  ArtifactRef artifact;
  artifact.id = Guid::Parse(id);
  artifact.mime_type = std::move(mime_type);
  artifact.size_bytes = size;
  artifact.created_at = *common::ParseIso8601(created);
  return artifact;
}

TEST(ArtifactsCommandTest, TableColumnsArePaddedNeverCut) {
  const std::vector<ArtifactRef> artifacts = {
      Artifact("0f8fad5b-d9cb-469f-a165-70867728950e", "text/plain", 3, "2026-01-02T03:04:05.5Z"),
      Artifact("00000000-0000-0000-0000-000000000001", "application/vnd.long-media-type", 123456789,
               "2026-01-01T00:00:00Z"),
  };
  EXPECT_EQ(ArtifactsCommand::RenderTable(artifacts),
            "ID                                    MIME TYPE                 SIZE  CREATED\n"
            "0f8fad5b-d9cb-469f-a165-70867728950e  text/plain                   3  2026-01-02T03:04:05.5000000+00:00\n"
            "00000000-0000-0000-0000-000000000001  application/vnd.long-media-type  123456789  "
            "2026-01-01T00:00:00.0000000+00:00\n");
}

TEST(ArtifactsCommandEndToEndTest, ListsTheCurrentSessionsArtifactsLatestFirst) {
  testing::TempDir dir;
  const fs::path project = fs::canonical(dir.path()) / "project";
  fs::create_directories(project / ".git");
  testing::RunSpec spec;
  spec.env = {{"HOME", dir.path().string()}, {"DROV_STORAGE_PATH", (dir.path() / "data").string()}};
  spec.cwd = project;

  testing::ProcessRun no_session = testing::RunDrov({"artifacts", "list"}, spec);
  EXPECT_EQ(no_session.exit_code, 1);
  EXPECT_EQ(no_session.out, "");
  EXPECT_EQ(no_session.err, "error: No active session. Run 'drov session init' to create one.\n");

  const Guid session = Guid::Parse(testing::RunDrov({"session", "init"}, spec).out.substr(14, 36));
  testing::ProcessRun empty = testing::RunDrov({"artifacts", "list"}, spec);
  EXPECT_EQ(empty.exit_code, 0) << empty.err;
  EXPECT_EQ(empty.out, "No artifacts.\n");

  infrastructure::storage::DrovDataOptions options{(dir.path() / "data").string()};
  infrastructure::storage::SqliteSchemaInitializer gate(options);
  infrastructure::storage::SqliteArtifactRepository repository(options, gate);
  auto first = repository.Store("first output", "text/plain", session, {});
  auto second = repository.Store("second", "text/plain", session, {});
  auto elsewhere = repository.Store("other session", "text/plain", Guid::Empty(), {});
  ASSERT_TRUE(first.IsOk() && second.IsOk() && elsewhere.IsOk());

  testing::ProcessRun listed = testing::RunDrov({"artifacts", "list"}, spec);
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_EQ(listed.out, ArtifactsCommand::RenderTable({second.Value(), first.Value()}));
}

}  // namespace
}  // namespace drov::cli::commands

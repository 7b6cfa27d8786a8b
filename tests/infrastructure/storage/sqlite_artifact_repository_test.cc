/*
 * Checks the artifact store, which keeps content in a file of its own and describes it in a
 * database row. One group of tests follows a store call through both halves and compares the
 * returned reference, the file and the row. Another breaks the database or the artifacts path
 * beforehand and checks that the failed call leaves no stray file or row. Listing works from the
 * rows alone, so its test inserts them by hand without making files.
 */
#include "infrastructure/storage/sqlite_artifact_repository.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "infrastructure/storage/storage_test_support.h"
#include "test_support.h"

namespace drov::infrastructure::storage {
namespace {

namespace fs = std::filesystem;
using common::Guid;
using domain::sessions::ArtifactRef;
using drov::testing::ExecSql;
using drov::testing::QueryOne;
using drov::testing::ReadFile;
using drov::testing::TempDir;

// Gives the permission bits without the file type. The struct is zeroed first so that the result
// is defined even when stat fails, which is recorded as a test failure.
unsigned ModeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

// A directory that was never created counts as holding no files; directory_iterator would throw on
// it.
size_t FilesIn(const fs::path& directory) {
  if (!fs::exists(directory)) return 0;
  return static_cast<size_t>(std::distance(fs::directory_iterator(directory), fs::directory_iterator()));
}

class ArtifactRepositoryTest : public ::testing::Test {
 protected:
  // Unwraps a store that should succeed. On failure the message is recorded and a default
  // reference returned, so the test continues without reading a missing value.
  ArtifactRef Store(std::string_view content, const Guid& session) {
    auto stored = repository_.Store(content, "text/plain", session, {});
    EXPECT_TRUE(stored.IsOk()) << stored.Error().message;
    return stored.IsOk() ? stored.Value() : ArtifactRef{};
  }
  std::string Db() const { return options_.DatabasePath(); }

  TempDir dir_;
  DrovDataOptions options_{(dir_.path() / "data").string()};
  // Built from the options and used by the repository, so it has to stand between the two.
  SqliteSchemaInitializer gate_{options_};
  SqliteArtifactRepository repository_{options_, gate_};
  Guid session_ = Guid::NewGuid();
};

TEST_F(ArtifactRepositoryTest, StoresTheBytesInAPrivateFileNamedByTheIdAndARow) {
  // Taken before the call, to give created_at a lower bound.
  const common::DateTimeOffset before = common::DateTimeOffset::UtcNow();
  ArtifactRef artifact = Store("abc", session_);

  const fs::path file = fs::path(options_.ArtifactsDirectory()) / artifact.id.ToStringD();
  EXPECT_EQ(artifact.storage_path, file.string());
  EXPECT_EQ(artifact.session_id, session_);
  EXPECT_EQ(artifact.mime_type, "text/plain");
  EXPECT_EQ(artifact.size_bytes, 3);
  EXPECT_GE(artifact.created_at, before);
  EXPECT_EQ(ReadFile(file), "abc");
  // Full outputs may carry secrets: owner-only file in an owner-only directory.
  EXPECT_EQ(ModeOf(file), 0600u);
  EXPECT_EQ(ModeOf(options_.ArtifactsDirectory()), 0700u);

  auto listed = repository_.ListForSession(session_, {});
  ASSERT_TRUE(listed.IsOk());
  // The listed reference has been read back from the row and must equal the one Store handed out.
  EXPECT_EQ(listed.Value(), std::vector<ArtifactRef>{artifact});
  EXPECT_EQ(QueryOne(Db(), "SELECT id || '|' || session_id || '|' || size_bytes || '|' || storage_path "
                           "FROM artifact_refs"),
            artifact.id.ToStringD() + "|" + session_.ToStringD() + "|3|" + file.string());
}

TEST_F(ArtifactRepositoryTest, SizeCountsUtf8BytesAndEmptyContentIsAnEmptyFile) {
  struct Case {
    std::string content;
    int64_t size;
  };
  // Nine characters but 15 bytes: h 1, e-acute 2, llo 3, space 1, arrow 3, space 1 and the emoji
  // 4. A count of characters would give the wrong size.
  const Case cases[] = {{"h\u00e9llo \u2192 \U0001F600", 15}, {"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    // The empty Guid is accepted as a session and stored as the all-zero id, not as NULL.
    ArtifactRef artifact = Store(c.content, Guid::Empty());
    EXPECT_EQ(artifact.size_bytes, c.size);
    EXPECT_EQ(ReadFile(artifact.storage_path), c.content);  // no byte-order mark
    EXPECT_EQ(QueryOne(Db(), "SELECT size_bytes || '|' || session_id FROM artifact_refs WHERE id = '" +
                                 artifact.id.ToStringD() + "'"),
              std::to_string(c.size) + "|00000000-0000-0000-0000-000000000000");
  }
}

TEST_F(ArtifactRepositoryTest, FailedInsertLeavesNoFileBehind) {
  ASSERT_TRUE(gate_.Init().IsOk());
  // The file can still be written but its row cannot, so a file made before the insert has to be
  // removed again.
  ExecSql(Db(), "DROP TABLE artifact_refs;");
  auto stored = repository_.Store("secret output", "text/plain", session_, {});
  ASSERT_FALSE(stored.IsOk());
  EXPECT_EQ(stored.Error().code, "storage.db_error");
  EXPECT_EQ(FilesIn(options_.ArtifactsDirectory()), 0u);
}

TEST_F(ArtifactRepositoryTest, ArtifactsPathThatIsAFileIsAnIoError) {
  ASSERT_TRUE(gate_.Init().IsOk());
  // A plain file stands where the directory belongs, so no artifact can be written. It must keep
  // its content, and no row may point to an artifact that was not stored.
  dir_.Write("data/artifacts", "in the way");
  auto stored = repository_.Store("x", "text/plain", session_, {});
  ASSERT_FALSE(stored.IsOk());
  EXPECT_EQ(stored.Error().code, "storage.io_error");
  EXPECT_EQ(ReadFile(options_.ArtifactsDirectory()), "in the way");
  EXPECT_EQ(QueryOne(Db(), "SELECT COUNT(*) FROM artifact_refs"), "0");
}

TEST_F(ArtifactRepositoryTest, ListIsPerSessionLatestFirstAndDoesNotOpenTheFiles) {
  ASSERT_TRUE(gate_.Init().IsOk());
  const std::string s = session_.ToStringD();
  // Inserted in the order a, c, b with times of 1, 3 and 2 seconds, so insertion order cannot pass
  // for latest first. Row d is the newest but belongs to another session and must not be listed.
  // The /gone paths are not created here, so the listing has to do without the files.
  ExecSql(Db(),
          "INSERT INTO artifact_refs (id, session_id, created_at, mime_type, size_bytes, storage_path) VALUES "
          "('00000000-0000-0000-0000-00000000000a', '" + s + "', '2026-01-01T00:00:01.0000000+00:00', 'a', 1, '/gone/a'),"
          "('00000000-0000-0000-0000-00000000000c', '" + s + "', '2026-01-01T00:00:03.0000000+00:00', 'c', 3, '/gone/c'),"
          "('00000000-0000-0000-0000-00000000000b', '" + s + "', '2026-01-01T00:00:02.0000000+00:00', 'b', 2, '/gone/b'),"
          "('00000000-0000-0000-0000-00000000000d', '" + Guid::Empty().ToStringD() +
              "', '2026-01-01T00:00:04.0000000+00:00', 'd', 4, '/gone/d');");
  auto listed = repository_.ListForSession(session_, {});
  ASSERT_TRUE(listed.IsOk());
  std::vector<std::string> types;
  for (const auto& a : listed.Value()) types.push_back(a.mime_type);
  EXPECT_THAT(types, ::testing::ElementsAre("c", "b", "a"));

  // A session without artifacts gives an empty list, not an error.
  auto none = repository_.ListForSession(Guid::NewGuid(), {});
  ASSERT_TRUE(none.IsOk());
  EXPECT_TRUE(none.Value().empty());
}

TEST(ArtifactRepositoryGateTest, FailedGateWritesNothing) {
  TempDir dir;
  // 300 letters are no SQLite database, so preparing the schema fails and both calls must pass
  // that error on.
  dir.Write("data/drov.db", std::string(300, 'x'));
  DrovDataOptions options{(dir.path() / "data").string()};
  SqliteSchemaInitializer gate(options);
  SqliteArtifactRepository repository(options, gate);
  auto stored = repository.Store("x", "text/plain", Guid::Empty(), {});
  ASSERT_FALSE(stored.IsOk());
  EXPECT_EQ(stored.Error().code, "storage.db_error");
  // Not even the directory may appear, so the gate has to be checked before any work on files.
  EXPECT_FALSE(fs::exists(options.ArtifactsDirectory()));
  auto listed = repository.ListForSession(Guid::Empty(), {});
  ASSERT_FALSE(listed.IsOk());
  EXPECT_EQ(listed.Error().code, "storage.db_error");
}

}  // namespace
}  // namespace drov::infrastructure::storage

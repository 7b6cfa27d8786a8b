#include "infrastructure/storage/sqlite_storage_provisioner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "infrastructure/storage/storage_test_support.h"
#include "test_support.h"

namespace drov::infrastructure::storage {
namespace {

using drov::testing::QueryOne;
using drov::testing::TempDir;

TEST(StorageProvisionerTest, CreatesDatabaseAndPrivateArtifactsDirectoryAndRepeats) {
  TempDir dir;
  DrovDataOptions options{(dir.path() / "data").string()};
  SqliteSchemaInitializer gate(options);
  SqliteStorageProvisioner provisioner(options, gate);

  ASSERT_TRUE(provisioner.Provision({}).IsOk());
  EXPECT_EQ(QueryOne(options.DatabasePath(), "SELECT value FROM schema_metadata"), "3");
  EXPECT_TRUE(std::filesystem::is_empty(options.ArtifactsDirectory()));
  struct stat info;
  ASSERT_EQ(::stat(options.ArtifactsDirectory().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700);

  EXPECT_TRUE(provisioner.Provision({}).IsOk());
}

TEST(StorageProvisionerTest, ArtifactsPathThatIsAFileIsAnIoError) {
  TempDir dir;
  DrovDataOptions options{(dir.path() / "data").string()};
  dir.Write("data/artifacts", "not a directory");
  SqliteSchemaInitializer gate(options);
  auto outcome = SqliteStorageProvisioner(options, gate).Provision({});
  ASSERT_FALSE(outcome.IsOk());
  EXPECT_EQ(outcome.Error().code, "storage.io_error");
}

TEST(StorageProvisionerTest, GateFailureIsHandedOnUnchanged) {
  TempDir dir;
  DrovDataOptions options{(dir.path() / "data").string()};
  dir.Write("data/drov.db", std::string(200, 'x'));
  SqliteSchemaInitializer gate(options);
  auto outcome = SqliteStorageProvisioner(options, gate).Provision({});
  ASSERT_FALSE(outcome.IsOk());
  EXPECT_EQ(outcome.Error().code, "schema.db_error");
  EXPECT_FALSE(std::filesystem::exists(options.ArtifactsDirectory()));
}

}  // namespace
}  // namespace drov::infrastructure::storage

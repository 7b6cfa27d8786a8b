#include "infrastructure/trust/sqlite_trust_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "infrastructure/storage/storage_test_support.h"
#include "test_support.h"

namespace drov::infrastructure::trust {
namespace {

using domain::filters::TrustRecord;
using drov::testing::ExecSql;
using drov::testing::QueryColumn;
using drov::testing::TempDir;

const std::string kHashA(64, 'A');
const std::string kHashB(64, 'B');

common::DateTimeOffset At(int second) {
  using namespace std::chrono;
  return common::DateTimeOffset{
      time_point_cast<common::Ticks>(sys_days{year{2026} / 5 / 9} + hours(10) + seconds(second)), 0};
}

TrustRecord Record(std::string root, std::string file, std::string hash, int second) {
  return TrustRecord{std::move(root), std::move(file), std::move(hash), At(second)};
}

class SqliteTrustStoreTest : public ::testing::Test {
 protected:
  std::string Db() const { return options_.DatabasePath(); }

  TempDir dir_;
  storage::DrovDataOptions options_{(dir_.path() / "data").string()};
  storage::SqliteSchemaInitializer gate_{options_};
  SqliteTrustStore store_{options_, gate_};
};

TEST_F(SqliteTrustStoreTest, ARegrantReplacesHashAndTimeOfTheOneRecord) {
  ASSERT_TRUE(store_.Grant(Record("/p", "/p/.drov/filters/a.json", kHashA, 1), {}).IsOk());
  EXPECT_TRUE(store_.IsTrusted("/p", "/p/.drov/filters/a.json", kHashA));

  ASSERT_TRUE(store_.Grant(Record("/p", "/p/.drov/filters/a.json", kHashB, 2), {}).IsOk());
  EXPECT_FALSE(store_.IsTrusted("/p", "/p/.drov/filters/a.json", kHashA));
  EXPECT_TRUE(store_.IsTrusted("/p", "/p/.drov/filters/a.json", kHashB));
  EXPECT_EQ(QueryColumn(Db(), "SELECT id || '|' || file_hash || '|' || granted_at FROM trust_records"),
            std::vector<std::string>{"1|" + kHashB + "|2026-05-09T10:00:02.0000000+00:00"});
}

TEST_F(SqliteTrustStoreTest, TrustNeedsTheExactRootFileAndHash) {
  const std::string upper = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
  const std::string lower = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  ASSERT_TRUE(store_.Grant(Record("/p", "/p/.drov/filters/a.json", upper, 1), {}).IsOk());

  EXPECT_TRUE(store_.IsTrusted("/p", "/p/.drov/filters/a.json", upper));
  EXPECT_FALSE(store_.IsTrusted("/p", "/p/.drov/filters/a.json", lower));
  EXPECT_FALSE(store_.IsTrusted("/P", "/p/.drov/filters/a.json", upper));
  EXPECT_FALSE(store_.IsTrusted("/q", "/q/.drov/filters/a.json", upper));
  EXPECT_FALSE(store_.IsTrusted("/p", "/p/.drov/filters/b.json", upper));
}

TEST_F(SqliteTrustStoreTest, RecordsOfAllProjectsComeBackNewestFirst) {
  const std::vector<TrustRecord> granted = {
      Record("/p", "/p/.drov/filters/a.json", kHashA, 1),
      Record("/q", "/q/.drov/filters/a.json", kHashA, 3),
      Record("/p", "/p/.drov/filters/b.json", kHashB, 2),
  };
  for (const auto& record : granted) ASSERT_TRUE(store_.Grant(record, {}).IsOk());

  EXPECT_EQ(store_.GetAll({}), (std::vector<TrustRecord>{granted[1], granted[2], granted[0]}));
}

TEST_F(SqliteTrustStoreTest, AStoredTimeThatCannotBeReadIsAnError) {
  ASSERT_TRUE(gate_.Init().IsOk());
  ExecSql(Db(), "INSERT INTO trust_records (project_root, filter_file, file_hash, granted_at) "
                "VALUES ('/p', 'f', 'H', 'yesterday');");
  EXPECT_THROW(store_.GetAll({}), std::runtime_error);
}

TEST(SqliteTrustStoreUnavailableTest, AnUnusableDatabaseTrustsNothingAndRefusesGrants) {
  TempDir dir;
  dir.Write("blocker", "a file where the data directory should be");
  storage::DrovDataOptions options{(dir.path() / "blocker" / "data").string()};
  storage::SqliteSchemaInitializer gate(options);
  SqliteTrustStore store(options, gate);

  auto granted = store.Grant(Record("/p", "/p/.drov/filters/a.json", kHashA, 1), {});
  ASSERT_FALSE(granted.IsOk());
  EXPECT_EQ(granted.Error().code.rfind("storage.", 0), 0u) << granted.Error().code;
  EXPECT_FALSE(store.IsTrusted("/p", "/p/.drov/filters/a.json", kHashA));
  EXPECT_TRUE(store.GetAll({}).empty());
}

TEST_F(SqliteTrustStoreTest, AFailingStatementIsAbsorbedIntoTheNeutralAnswers) {
  ASSERT_TRUE(store_.Grant(Record("/p", "/p/.drov/filters/a.json", kHashA, 1), {}).IsOk());
  ExecSql(Db(), "DROP TABLE trust_records;");

  auto granted = store_.Grant(Record("/p", "/p/.drov/filters/a.json", kHashA, 2), {});
  ASSERT_FALSE(granted.IsOk());
  EXPECT_EQ(granted.Error().code, "storage.db_error");
  EXPECT_FALSE(store_.IsTrusted("/p", "/p/.drov/filters/a.json", kHashA));
  EXPECT_TRUE(store_.GetAll({}).empty());
}

}  // namespace
}  // namespace drov::infrastructure::trust

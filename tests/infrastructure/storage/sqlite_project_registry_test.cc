/*
 * Tests the registry that records which agents are installed for which project roots, using plain
 * SQL to inspect stored rows or to plant ones the registry would not write. Root path and agent
 * key together identify a registration and are compared exactly as given. Register and Unregister
 * report storage trouble as an error result, whereas GetByAgent answers it with an empty list, yet
 * throws for a stored time it cannot parse. The failure tests separate a gate that fails from a
 * gate that passed before its table vanished.
 */
#include "infrastructure/storage/sqlite_project_registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "infrastructure/storage/storage_test_support.h"
#include "test_support.h"

namespace drov::infrastructure::storage {
namespace {

using drov::testing::ExecSql;
using drov::testing::QueryColumn;
using drov::testing::QueryOne;
using drov::testing::TempDir;
using ::testing::ElementsAre;

class ProjectRegistryTest : public ::testing::Test {
 protected:
  // Keeps the order GetByAgent returns, so the ElementsAre checks on it cover order as well as
  // content.
  std::vector<std::string> Roots(const std::string& agent) {
    std::vector<std::string> roots;
    for (const auto& r : registry_.GetByAgent(agent, {})) roots.push_back(r.root_path);
    return roots;
  }

  TempDir dir_;
  DrovDataOptions options_{(dir_.path() / "data").string()};
  SqliteSchemaInitializer gate_{options_};
  SqliteProjectRegistry registry_{options_, gate_};
};

TEST_F(ProjectRegistryTest, RegisteringAgainMovesTheTimeAndKeepsTheRow) {
  ASSERT_TRUE(registry_.Register("/p", "claude", {}).IsOk());
  auto first = registry_.GetByAgent("claude", {});
  std::string id = QueryOne(options_.DatabasePath(), "SELECT id FROM project_registrations");
  // Makes the second time strictly later; the stored form has seven fractional digits, so 2 ms is
  // not rounded away.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(registry_.Register("/p", "claude", {}).IsOk());

  auto second = registry_.GetByAgent("claude", {});
  ASSERT_EQ(second.size(), 1u);
  EXPECT_GT(second[0].installed_at, first[0].installed_at);
  // An unchanged id shows an update in place; deleting and inserting again could give the row a
  // new one.
  EXPECT_EQ(QueryOne(options_.DatabasePath(), "SELECT id FROM project_registrations"), id);
  // Stored in the fixed-width UTC form.
  EXPECT_THAT(QueryOne(options_.DatabasePath(), "SELECT installed_at FROM project_registrations"),
              ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{7}\\+00:00"));
}

// The four registrations differ only in agent, letter case or a trailing slash, and each stays a
// row of its own, so paths are neither normalised nor case-folded.
TEST_F(ProjectRegistryTest, AgentsAndRootsAreKeptApartVerbatim) {
  ASSERT_TRUE(registry_.Register("/p", "claude", {}).IsOk());
  ASSERT_TRUE(registry_.Register("/p", "codex", {}).IsOk());
  ASSERT_TRUE(registry_.Register("/P", "claude", {}).IsOk());
  ASSERT_TRUE(registry_.Register("/p/", "claude", {}).IsOk());

  EXPECT_THAT(Roots("claude"), ElementsAre("/p", "/P", "/p/"));
  EXPECT_THAT(Roots("codex"), ElementsAre("/p"));
  EXPECT_THAT(Roots("pi"), ElementsAre());

  // Another spelling deletes nothing and still succeeds.
  EXPECT_TRUE(registry_.Unregister("/p/", "codex", {}).IsOk());
  EXPECT_THAT(Roots("codex"), ElementsAre("/p"));
  EXPECT_TRUE(registry_.Unregister("/p", "codex", {}).IsOk());
  EXPECT_THAT(Roots("codex"), ElementsAre());
  EXPECT_THAT(Roots("claude"), ElementsAre("/p", "/P", "/p/"));
}

TEST_F(ProjectRegistryTest, OldestRegistrationComesFirst) {
  ASSERT_TRUE(gate_.Init().IsOk());
  // The later time is inserted first, so returning rows in insertion order would fail.
  ExecSql(options_.DatabasePath(),
          "INSERT INTO project_registrations (root_path, agent_key, installed_at) VALUES "
          "('/late', 'claude', '2026-03-01T00:00:00.0000000+00:00'),"
          "('/early', 'claude', '2025-12-31T23:59:59.9999999+00:00');");
  auto list = registry_.GetByAgent("claude", {});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].root_path, "/early");
  // The fraction is cut, not rounded: 59.9999999 prints as 59 and does not carry over into the new
  // year.
  EXPECT_EQ(list[0].ToString(),
            "ProjectRegistration { RootPath = /early, AgentKey = claude, InstalledAt = 12/31/2025 23:59:59 +00:00 }");
}

TEST_F(ProjectRegistryTest, StoredTimeThatDoesNotParseIsNotAbsorbed) {
  ASSERT_TRUE(gate_.Init().IsOk());
  ExecSql(options_.DatabasePath(),
          "INSERT INTO project_registrations (root_path, agent_key, installed_at) VALUES ('/p', 'claude', 'yesterday');");
  EXPECT_THROW(registry_.GetByAgent("claude", {}), std::runtime_error);
}

TEST(ProjectRegistryFailureTest, GateFailureIsReportedInTheStorageFamily) {
  TempDir dir;
  // This content is no SQLite database, so the gate fails before any registry statement can run.
  dir.Write("data/drov.db", std::string(200, 'x'));
  DrovDataOptions options{(dir.path() / "data").string()};
  SqliteSchemaInitializer gate(options);
  SqliteProjectRegistry registry(options, gate);

  auto registered = registry.Register("/p", "claude", {});
  ASSERT_FALSE(registered.IsOk());
  // The gate's own code for such a file is schema.db_error; the registry's callers see it under
  // the storage prefix.
  EXPECT_EQ(registered.Error().code, "storage.db_error");
  EXPECT_EQ(registry.Unregister("/p", "claude", {}).Error().code, "storage.db_error");
  EXPECT_TRUE(registry.GetByAgent("claude", {}).empty());
}

TEST(ProjectRegistryFailureTest, StatementFailureAfterAGoodGateBecomesAStorageError) {
  TempDir dir;
  DrovDataOptions options{(dir.path() / "data").string()};
  SqliteSchemaInitializer gate(options);
  SqliteProjectRegistry registry(options, gate);
  ASSERT_TRUE(gate.Init().IsOk());
  // The gate does not look again; the table vanishing shows up per statement.
  ExecSql(options.DatabasePath(), "DROP TABLE project_registrations;");

  auto registered = registry.Register("/p", "claude", {});
  ASSERT_FALSE(registered.IsOk());
  EXPECT_EQ(registered.Error().code, "storage.db_error");
  // SQLite's own text is kept in the message, so the cause is not lost behind the general code.
  EXPECT_THAT(registered.Error().message, ::testing::HasSubstr("no such table"));
  EXPECT_TRUE(registry.GetByAgent("claude", {}).empty());
}

}  // namespace
}  // namespace drov::infrastructure::storage

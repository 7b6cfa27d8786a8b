/*
 * Runs session resolution against a real SQLite repository, with only the project-root detector
 * replaced by a fake. A set of options goes into the resolver, which looks a session up by
 * explicit id, by agent id or by root, and otherwise creates and saves one unless that is switched
 * off. The tests compare the returned session or error with what a direct query finds in the
 * database file. Each test gets its own data directory, so the row counts start at zero.
 */
#include "infrastructure/storage/session_resolver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "infrastructure/storage/sqlite_session_repository.h"
#include "infrastructure/storage/storage_test_support.h"
#include "test_support.h"

namespace drov::infrastructure::storage {
namespace {

using common::Guid;
using domain::sessions::ContextSession;
using domain::sessions::SessionBinding;
using domain::sessions::SessionResolveOptions;
using drov::testing::ExecSql;
using drov::testing::QueryOne;
using drov::testing::TempDir;

/// Answers with a fixed root and remembers what it was asked.
class FixedDetector : public application::ports::IProjectRootDetector {
 public:
  // Public so that a test can clear it, which makes the detector report that it found no root.
  std::optional<std::string> root = "/detected";
  // Mutable because Detect is const in the interface but has to record each call.
  mutable std::vector<std::string> asked;

  std::optional<std::string> Detect(const std::string& start) const override {
    asked.push_back(start);
    return root;
  }
};

class SessionResolverTest : public ::testing::Test {
 protected:
  // For calls expected to succeed: a failure is recorded with its message, and a default session
  // is returned so that the test goes on without reading a value that is not there.
  ContextSession Resolve(SessionResolveOptions options) {
    auto resolved = resolver_.Resolve(options, {});
    EXPECT_TRUE(resolved.IsOk()) << resolved.Error().message;
    return resolved.IsOk() ? resolved.Value() : ContextSession{};
  }
  std::string Count() { return QueryOne(options_.DatabasePath(), "SELECT COUNT(*) FROM sessions"); }

  TempDir dir_;
  // The order of these members matters: the gate, repository and resolver are each built from
  // members declared above them, and are destroyed before them.
  DrovDataOptions options_{(dir_.path() / "data").string()};
  SqliteSchemaInitializer gate_{options_};
  SqliteSessionRepository repository_{options_, gate_};
  FixedDetector detector_;
  SessionResolver resolver_{repository_, detector_};
};

TEST_F(SessionResolverTest, CreatesOnceUnderTheDetectedRootThenReturnsItUntouched) {
  ContextSession created = Resolve({});
  EXPECT_EQ(created.project_root, "/detected");
  EXPECT_FALSE(created.binding.has_value());
  EXPECT_FALSE(created.checkpointed_at.has_value());
  EXPECT_EQ(created.stats, domain::sessions::SessionStats{});
  // With no root in the options, the search starts at the process's current directory and is made
  // exactly once.
  EXPECT_EQ(detector_.asked, std::vector<std::string>{std::filesystem::current_path().string()});

  // Kept from before the second resolve: the same text afterwards shows that finding a session
  // does not rewrite its row.
  const std::string stored_update =
      QueryOne(options_.DatabasePath(), "SELECT updated_at FROM sessions");
  ContextSession again = Resolve({});
  EXPECT_EQ(again, created);
  EXPECT_EQ(Count(), "1");
  EXPECT_EQ(QueryOne(options_.DatabasePath(), "SELECT updated_at FROM sessions"), stored_update);
}

TEST_F(SessionResolverTest, RootFallsBackToTheCurrentDirectoryAndAGivenRootIsTakenVerbatim) {
  detector_.root.reset();
  EXPECT_EQ(Resolve({}).project_root, std::filesystem::current_path().string());

  SessionResolveOptions empty_root;
  // An empty string still counts as a given root: it is stored as it is and finds the same session
  // again, whereas an unset root would go to the detector.
  empty_root.project_root = "";
  ContextSession under_empty = Resolve(empty_root);
  EXPECT_EQ(under_empty.project_root, "");
  EXPECT_EQ(Resolve(empty_root).id, under_empty.id);
  EXPECT_EQ(detector_.asked.size(), 1u);  // not consulted when a root is given
}

TEST_F(SessionResolverTest, NothingFoundWithoutCreationIsNotFound) {
  SessionResolveOptions status;
  status.create_if_missing = false;
  auto resolved = resolver_.Resolve(status, {});
  ASSERT_FALSE(resolved.IsOk());
  EXPECT_EQ(resolved.Error(), common::Error("SESSION_NOT_FOUND",
                                            "No active session. Run 'drov session init' to create one."));
  EXPECT_EQ(Count(), "0");
}

TEST_F(SessionResolverTest, ExplicitIdIsLoadedAndNeverCreated) {
  ContextSession existing = Resolve({});
  SessionResolveOptions by_id;
  by_id.explicit_session_id = existing.id;
  // Differs from the session's own root, to show that the id alone decides.
  by_id.project_root = "/elsewhere";
  EXPECT_EQ(Resolve(by_id), existing);

  by_id.explicit_session_id = Guid::Parse("0f8fad5b-d9cb-469f-a165-70867728950e");
  auto missing = resolver_.Resolve(by_id, {});
  ASSERT_FALSE(missing.IsOk());
  EXPECT_EQ(missing.Error(), common::Error("SESSION_NOT_FOUND",
                                           "Session 0f8fad5b-d9cb-469f-a165-70867728950e not found."));
  EXPECT_EQ(Count(), "1");
}

TEST_F(SessionResolverTest, AgentSessionIdFindsOnlyItsOwnBoundSession) {
  // Has the same detected root as the agent sessions below, so only the binding can tell them
  // apart.
  ContextSession unbound = Resolve({});

  SessionResolveOptions agent;
  agent.ombrix_agent_session_id = "agent-A";
  ContextSession bound = Resolve(agent);
  EXPECT_NE(bound.id, unbound.id);
  EXPECT_EQ(bound.binding, (SessionBinding{"agent-A", std::nullopt}));
  EXPECT_EQ(Resolve(agent).id, bound.id);

  // Another agent id, or another letter case, is another session.
  agent.ombrix_agent_session_id = "AGENT-A";
  EXPECT_NE(Resolve(agent).id, bound.id);
  agent.create_if_missing = false;
  agent.ombrix_agent_session_id = "agent-B";
  EXPECT_FALSE(resolver_.Resolve(agent, {}).IsOk());
  // The unbound session, agent-A and AGENT-A; the refused lookup of agent-B added no row.
  EXPECT_EQ(Count(), "3");
}

TEST_F(SessionResolverTest, LookupStorageFailuresCountAsNotFound) {
  // The tables must exist before one can be dropped.
  ASSERT_TRUE(gate_.Init().IsOk());
  ExecSql(options_.DatabasePath(), "DROP TABLE sessions;");

  SessionResolveOptions status;
  status.create_if_missing = false;
  auto not_found = resolver_.Resolve(status, {});
  ASSERT_FALSE(not_found.IsOk());
  // A query that fails is reported with the same code as one that finds nothing.
  EXPECT_EQ(not_found.Error().code, "SESSION_NOT_FOUND");

  // With creation allowed the save's own failure is what comes back.
  auto unsaved = resolver_.Resolve({}, {});
  ASSERT_FALSE(unsaved.IsOk());
  EXPECT_EQ(unsaved.Error().code, "storage.db_error");
}

}  // namespace
}  // namespace drov::infrastructure::storage

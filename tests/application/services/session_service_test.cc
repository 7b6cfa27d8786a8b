#include "application/services/session_service.h"

#include <gtest/gtest.h>

#include "infrastructure/storage/session_resolver.h"
#include "infrastructure/storage/sqlite_session_repository.h"
#include "infrastructure/storage/storage_test_support.h"
#include "test_support.h"

namespace drov::application::services {
namespace {

using common::Guid;
using domain::sessions::ContextSession;
using domain::sessions::SessionResolveOptions;
using drov::testing::QueryOne;
using drov::testing::TempDir;

class NoRoot : public ports::IProjectRootDetector {
 public:
  std::optional<std::string> Detect(const std::string&) const override { return std::nullopt; }
};

class SessionServiceTest : public ::testing::Test {
 protected:
  static SessionResolveOptions Under(const std::string& root) {
    SessionResolveOptions options;
    options.project_root = root;
    return options;
  }
  std::string Row(const std::string& column, const Guid& id) {
    return QueryOne(options_.DatabasePath(),
                    "SELECT " + column + " FROM sessions WHERE id = '" + id.ToStringD() + "'");
  }

  TempDir dir_;
  infrastructure::storage::DrovDataOptions options_{(dir_.path() / "data").string()};
  infrastructure::storage::SqliteSchemaInitializer gate_{options_};
  infrastructure::storage::SqliteSessionRepository repository_{options_, gate_};
  NoRoot detector_;
  infrastructure::storage::SessionResolver resolver_{repository_, detector_};
  SessionService service_{repository_, resolver_};
};

TEST_F(SessionServiceTest, InitCreatesWhateverTheOptionsSayAndStatusNever) {
  SessionResolveOptions no_create = Under("/p");
  no_create.create_if_missing = false;
  auto none = service_.Status(Under("/p"), {});
  ASSERT_FALSE(none.IsOk());
  EXPECT_EQ(none.Error().code, "SESSION_NOT_FOUND");

  auto created = service_.Init(no_create, {});
  ASSERT_TRUE(created.IsOk());
  auto resumed = service_.Init(Under("/p"), {});
  auto status = service_.Status(Under("/p"), {});
  ASSERT_TRUE(resumed.IsOk());
  ASSERT_TRUE(status.IsOk());
  EXPECT_EQ(resumed.Value(), created.Value());
  EXPECT_EQ(status.Value(), created.Value());
}

TEST_F(SessionServiceTest, CheckpointStampsBothTimesKeepsTheRestAndMakesItTheLatest) {
  auto first = service_.Init(Under("/p"), {});
  ASSERT_TRUE(first.IsOk());
  ContextSession later;  // created after the first, so the latest until the checkpoint
  later.project_root = "/p";
  ASSERT_TRUE(repository_.Save(later, {}).IsOk());
  const std::string created_text = Row("created_at", first.Value().id);

  auto checkpointed = service_.Checkpoint(first.Value().id, {});
  ASSERT_TRUE(checkpointed.IsOk());
  const ContextSession& c = checkpointed.Value();
  ASSERT_TRUE(c.checkpointed_at.has_value());
  EXPECT_GE(c.updated_at, *c.checkpointed_at);
  EXPECT_GE(*c.checkpointed_at, first.Value().updated_at);
  ContextSession unchanged = c;
  unchanged.updated_at = first.Value().updated_at;
  unchanged.checkpointed_at.reset();
  EXPECT_EQ(unchanged, first.Value());

  EXPECT_EQ(Row("created_at", c.id), created_text);
  auto status = service_.Status(Under("/p"), {});
  ASSERT_TRUE(status.IsOk());
  EXPECT_EQ(status.Value(), c);
}

TEST_F(SessionServiceTest, CheckpointAndAttachOfAnUnknownIdStoreNothing) {
  const Guid unknown = Guid::Parse("0f8fad5b-d9cb-469f-a165-70867728950e");
  const common::Error not_found("SESSION_NOT_FOUND",
                                "Session 0f8fad5b-d9cb-469f-a165-70867728950e not found.");
  auto checkpoint = service_.Checkpoint(unknown, {});
  ASSERT_FALSE(checkpoint.IsOk());
  EXPECT_EQ(checkpoint.Error(), not_found);
  auto attach = service_.Attach(unknown, {});
  ASSERT_FALSE(attach.IsOk());
  EXPECT_EQ(attach.Error(), not_found);
  EXPECT_EQ(QueryOne(options_.DatabasePath(), "SELECT COUNT(*) FROM sessions"), "0");
}

TEST_F(SessionServiceTest, AttachReturnsTheStoredSessionAndWritesNothing) {
  auto created = service_.Init(Under("/p"), {});
  ASSERT_TRUE(created.IsOk());
  const std::string updated_text = Row("updated_at", created.Value().id);
  auto attached = service_.Attach(created.Value().id, {});
  ASSERT_TRUE(attached.IsOk());
  EXPECT_EQ(attached.Value(), created.Value());
  EXPECT_EQ(Row("updated_at", created.Value().id), updated_text);
  EXPECT_EQ(Row("checkpointed_at", created.Value().id), "<null>");
}

}  // namespace
}  // namespace drov::application::services

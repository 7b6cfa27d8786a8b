#include "infrastructure/mcp/tools/tool_call_evidence.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/log.h"
#include "infrastructure/mcp/mcp_tool_result.h"

namespace drov::infrastructure::mcp::tools {
namespace {

using domain::sessions::ContextSession;
using domain::sessions::SessionResolveOptions;
using domain::sessions::ToolCallRecord;

class FakeResolver : public application::ports::ISessionResolver {
 public:
  std::optional<ContextSession> session;
  mutable std::vector<SessionResolveOptions> asked;

  common::Result<ContextSession> Resolve(const SessionResolveOptions& options, std::stop_token) const override {
    asked.push_back(options);
    if (session) return common::Result<ContextSession>::Ok(*session);
    return common::Result<ContextSession>::Fail({"storage.io_error", "disk gone"});
  }
};

class FakeLedger : public application::ports::IEvidenceLedger {
 public:
  mutable std::vector<ToolCallRecord> calls;
  void RecordToolCall(const ToolCallRecord& record, std::stop_token) const override { calls.push_back(record); }
  void RecordCommandMetrics(const domain::runner::CommandMetricsRecord&, std::stop_token) const override {}
};

TEST(ToolCallEvidenceTest, RecordsAnExcerptAndHashesAgainstTheResolvedSession) {
  FakeResolver resolver;
  resolver.session = ContextSession{};
  FakeLedger ledger;
  ToolCallEvidence evidence(resolver, ledger, "Test");
  const std::string text(250, 'x');
  evidence.Record("drov_session", R"({"action":"status"})", text, Stopwatch(), {});

  ASSERT_EQ(ledger.calls.size(), 1u);
  const ToolCallRecord& record = ledger.calls[0];
  EXPECT_EQ(record.session_id, resolver.session->id);
  EXPECT_EQ(record.tool_name, "drov_session");
  EXPECT_EQ(record.args, R"({"action":"status"})");
  EXPECT_EQ(record.args_hash, HashString(R"({"action":"status"})"));
  EXPECT_EQ(record.result, std::string(200, 'x'));
  EXPECT_EQ(record.output_hash, HashString(text));
  ASSERT_EQ(resolver.asked.size(), 1u);
  EXPECT_TRUE(resolver.asked[0].create_if_missing);
  EXPECT_FALSE(resolver.asked[0].project_root.has_value());
}

TEST(ToolCallEvidenceTest, ExcerptCountsUtf16UnitsAndNeverSplitsACharacter) {
  FakeResolver resolver;
  resolver.session = ContextSession{};
  FakeLedger ledger;
  ToolCallEvidence evidence(resolver, ledger, "Test");
  // 199 units, then a character of two units that would end at 201.
  const std::string text = std::string(198, 'a') + "\xC3\xA9" + "\xF0\x9F\x98\x80" + "tail";
  evidence.Record("t", "{}", text, 7, {});
  EXPECT_EQ(ledger.calls.at(0).result, std::string(198, 'a') + "\xC3\xA9");
  EXPECT_EQ(ledger.calls.at(0).duration_ms, 7);
}

TEST(ToolCallEvidenceTest, UnresolvedSessionIsLoggedAndRecordedAgainstTheEmptyId) {
  FakeResolver resolver;
  FakeLedger ledger;
  ToolCallEvidence evidence(resolver, ledger, "Drov.Test");
  ::testing::internal::CaptureStderr();
  evidence.Record("t", "{}", "SUMMARY", 0, {});
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(ledger.calls.size(), 1u);
  EXPECT_TRUE(ledger.calls[0].session_id.IsEmpty());
  EXPECT_NE(log.find("drov: warning: "), std::string::npos) << log;
  EXPECT_NE(log.find("session not resolved, recording with empty ID: disk gone"), std::string::npos) << log;
}

}  // namespace
}  // namespace drov::infrastructure::mcp::tools

#include "application/services/mcp_server_import_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/sha256.h"

namespace drov::application::services {
namespace {

namespace dm = domain::mcp;
using ports::McpImportCandidateStatus;
using ports::McpImportedConnection;
using ports::McpImportScope;
using S = McpImportCandidateStatus;

dm::McpServerDefinition Stdio(const std::string& name, const std::string& endpoint) {
  dm::McpServerDefinition d;
  d.name = name;
  d.transport = {dm::McpTransportKind::kStdio, endpoint};
  d.auth = dm::NoneAuthConfig{};
  return d;
}

McpImportedConnection Found(const std::string& agent, const std::string& scope, dm::McpServerDefinition server) {
  McpImportedConnection c;
  c.source_agent = agent;
  c.source_scope = scope;
  c.source_name = server.name;
  c.fingerprint = McpServerImportService::ComputeFingerprint(server);
  c.server = std::move(server);
  c.status = S::kImportable;
  return c;
}

McpImportedConnection Skipped(const std::string& agent, const std::string& scope, const std::string& name, S status,
                              const std::string& detail) {
  McpImportedConnection c;
  c.source_agent = agent;
  c.source_scope = scope;
  c.source_name = name;
  c.status = status;
  c.detail = detail;
  return c;
}

class FakeSource : public ports::IMcpConnectionImportSource {
 public:
  FakeSource(std::string key, std::vector<McpImportedConnection> global, std::vector<McpImportedConnection> project)
      : key_(std::move(key)), global_(std::move(global)), project_(std::move(project)) {}
  std::string AgentKey() const override { return key_; }
  std::vector<McpImportedConnection> Discover(const ports::McpImportDiscoveryRequest& request,
                                              std::stop_token) const override {
    ++calls;
    if (request.scope == McpImportScope::kGlobal) return global_;
    if (!request.project_root || request.project_root->empty()) return {};
    return project_;
  }
  mutable int calls = 0;

 private:
  std::string key_;
  std::vector<McpImportedConnection> global_, project_;
};

class FakeStore : public ports::IMcpServerConfigReader, public ports::IMcpServerConfigWriter {
 public:
  common::Result<std::vector<dm::McpServerDefinition>> ReadEditable(std::stop_token) const override {
    ++reads;
    if (read_error) return common::Result<std::vector<dm::McpServerDefinition>>::Fail(*read_error);
    return common::Result<std::vector<dm::McpServerDefinition>>::Ok(servers);
  }
  std::unique_ptr<ports::McpServerConfigEditLock> LockForEdit(std::stop_token) const override {
    ++locks;
    return std::make_unique<ports::McpServerConfigEditLock>();
  }
  common::Result<common::Unit> Write(const std::vector<dm::McpServerDefinition>& list,
                                     std::stop_token) const override {
    ++writes;
    servers = list;
    return common::Result<common::Unit>::Ok({});
  }
  mutable std::vector<dm::McpServerDefinition> servers;
  std::optional<common::Error> read_error;
  mutable int reads = 0, writes = 0, locks = 0;
};


class McpServerImportServiceTest : public ::testing::Test {
 protected:
  common::Result<ports::McpImportReport> Import(ports::McpImportRequest request) {
    McpServerImportService service({&claude_, &codex_}, store_, store_, validator_);
    return service.Import(request, {});
  }
  std::vector<std::string> Lines(const ports::McpImportReport& report) {
    std::vector<std::string> lines;
    for (const auto& source : report.sources) {
      for (const auto& c : source.connections) {
        lines.push_back(source.agent + "/" + source.scope + " " + c.source_name + " " +
                        std::to_string(static_cast<int>(c.status)) + " " + c.detail.value_or("-"));
      }
    }
    return lines;
  }

  FakeSource claude_{"claude", {}, {}};
  FakeSource codex_{"codex", {}, {}};
  FakeStore store_;
  McpConfigValidationService validator_;
};

TEST(McpServerImportFingerprintTest, TextAndInvariants) {
  EXPECT_EQ(McpServerImportService::ComputeFingerprint(Stdio("a", "npx server")),
            common::Sha256Hex("v1|stdio|npx server|none|"));
  // Name, letter case and surrounding spaces of the endpoint, and secret
  // references do not count.
  dm::McpServerDefinition http = Stdio("x", "  HTTPS://H/MCP ");
  http.transport.kind = dm::McpTransportKind::kHttpAutoDetect;
  http.auth = dm::BearerAuthConfig{"env:A"};
  dm::McpServerDefinition same = http;
  same.name = "y";
  same.transport.endpoint = "https://h/mcp";
  same.auth = dm::BearerAuthConfig{"env:B"};
  EXPECT_EQ(McpServerImportService::ComputeFingerprint(http), McpServerImportService::ComputeFingerprint(same));
  EXPECT_EQ(McpServerImportService::ComputeFingerprint(http),
            common::Sha256Hex("v1|httpautodetect|https://h/mcp|bearer|"));
  same.tls = dm::McpTlsConfig{"/CA", std::nullopt, "/k"};
  same.auth = dm::ApiKeyAuthConfig{"X-Key", "env:K", true};
  EXPECT_EQ(McpServerImportService::ComputeFingerprint(same),
            common::Sha256Hex("v1|httpautodetect|https://h/mcp|apikey|x-key|query|/CA||/k"));
  same.auth = dm::OAuth2DeviceCodeConfig{"https://A", "https://T", "Cid", std::vector<std::string>{"R", "w"}};
  same.tls.reset();
  EXPECT_EQ(McpServerImportService::ComputeFingerprint(same),
            common::Sha256Hex("v1|httpautodetect|https://h/mcp|oauth2devicecode|https://a|https://t|cid|r,w|"));
  same.auth = dm::McpOAuthConfig{};
  EXPECT_EQ(McpServerImportService::ComputeFingerprint(same),
            common::Sha256Hex("v1|httpautodetect|https://h/mcp|unknown|"));
}

TEST_F(McpServerImportServiceTest, UnknownAgentTouchesNothing) {
  ports::McpImportRequest request;
  request.agent_key = "pi";
  auto result = Import(request);
  ASSERT_TRUE(result.IsOk());
  EXPECT_EQ(result.Value(), ports::McpImportReport{});
  EXPECT_EQ(claude_.calls + codex_.calls + store_.reads, 0);
}

TEST_F(McpServerImportServiceTest, ClassifiesInOrderAndWritesTheAccepted) {
  store_.servers = {Stdio("same", "npx same"), Stdio("conflicting", "npx old")};
  claude_ = FakeSource("claude",
                       {Skipped("claude", "global", "drov", S::kSkippedSelf, "Drov self-entry"),
                        Found("claude", "global", Stdio("SAME", "npx same")),
                        Found("claude", "global", Stdio("conflicting", "npx new")),
                        Found("claude", "global", Stdio("docs", "npx docs")),
                        Found("claude", "global", Stdio("docs-again", "NPX DOCS "))},
                       {});
  codex_ = FakeSource("codex", {Found("codex", "global", Stdio("docs", "npx other"))}, {});
  ports::McpImportRequest request;
  request.scope = McpImportScope::kAll;
  request.project_root = "/p";
  auto result = Import(request);
  ASSERT_TRUE(result.IsOk());
  EXPECT_EQ(Lines(result.Value()),
            (std::vector<std::string>{
                "claude/global drov 1 Drov self-entry", "claude/global SAME 5 already present",
                "claude/global conflicting 6 conflict \u2014 different configuration already exists",
                "claude/global docs 0 -", "claude/global docs-again 5 duplicate connection",
                "codex/global docs 6 conflict \u2014 same name already accepted from another source"}));
  const ports::McpImportReport& r = result.Value();
  EXPECT_EQ(std::make_tuple(r.imported_count, r.already_present_count, r.skipped_count, r.conflict_count),
            std::make_tuple(1, 1, 1, 2));
  EXPECT_EQ(claude_.calls, 2);  // global, then project
  EXPECT_EQ(store_.writes, 1);
  EXPECT_EQ(store_.locks, 1);
  ASSERT_EQ(store_.servers.size(), 3u);
  EXPECT_EQ(store_.servers[2].name, "docs");

  // Run again: everything accepted before is now already present.
  auto again = Import(request);
  ASSERT_TRUE(again.IsOk());
  EXPECT_EQ(again.Value().imported_count, 0);
  EXPECT_EQ(store_.writes, 1);
}

TEST_F(McpServerImportServiceTest, ReplaceDropsTheConfiguredEntryAndAppends) {
  store_.servers = {Stdio("a", "npx old"), Stdio("b", "npx b")};
  claude_ = FakeSource("claude", {Found("claude", "global", Stdio("A", "npx new"))}, {});
  ports::McpImportRequest request;
  request.replace = true;
  ASSERT_TRUE(Import(request).IsOk());
  ASSERT_EQ(store_.servers.size(), 2u);
  EXPECT_EQ(store_.servers[0].name, "b");
  EXPECT_EQ(store_.servers[1].name, "A");
}

TEST_F(McpServerImportServiceTest, DryRunAndValidationFailures) {
  dm::McpServerDefinition invalid = Stdio("bad", "npx bad");
  invalid.tls = dm::McpTlsConfig{"/ca", std::nullopt, std::nullopt};
  store_.servers = {invalid};
  claude_ = FakeSource("claude", {Found("claude", "global", Stdio("one", "npx 1")),
                                  Found("claude", "global", Stdio("two", "npx 2"))}, {});
  // The dry run says what the real run does: the configured list fails
  // validation once something is added, in both.
  ports::McpImportRequest request;
  request.dry_run = true;
  auto dry = Import(request);
  ASSERT_FALSE(dry.IsOk());
  EXPECT_EQ(dry.Error(), common::Error("ValidationFailed",
                                       "bad.Tls: TLS options are not valid for stdio transport."));
  EXPECT_EQ(store_.writes + store_.locks, 0);

  request.dry_run = false;
  auto failed = Import(request);
  ASSERT_FALSE(failed.IsOk());
  EXPECT_EQ(failed.Error(), common::Error("ValidationFailed", "bad.Tls: TLS options are not valid for stdio transport."));
  EXPECT_EQ(store_.writes, 0);

  // An entry that is itself invalid is skipped alone, dry run or not.
  store_.servers.clear();
  dm::McpServerDefinition unusable = Stdio("tls", "npx tls");
  unusable.tls = dm::McpTlsConfig{"/ca", std::nullopt, std::nullopt};
  claude_ = FakeSource(
      "claude",
      {Found("claude", "global", Stdio("one", "npx 1")), Found("claude", "global", unusable)}, {});
  for (const bool dry_run : {true, false}) {
    request.dry_run = dry_run;
    auto imported = Import(request);
    ASSERT_TRUE(imported.IsOk()) << dry_run;
    EXPECT_EQ(imported.Value().imported_count, 1);
    EXPECT_EQ(imported.Value().skipped_count, 1);
    const auto& skipped = imported.Value().sources[0].connections[1];
    EXPECT_EQ(skipped.status, McpImportCandidateStatus::kSkippedIncomplete);
    EXPECT_EQ(skipped.detail,
              "not a server Drov can use: Tls: TLS options are not valid for stdio transport.");
  }
  ASSERT_EQ(store_.servers.size(), 1u);
  EXPECT_EQ(store_.servers[0].name, "one");

  store_.read_error = common::Error("ParseFailed", "Failed to parse mcp-servers.json: x");
  EXPECT_EQ(Import(request).Error(), *store_.read_error);
}

TEST_F(McpServerImportServiceTest, ProjectEntriesNeedConfirmation) {
  claude_ = FakeSource("claude", {Found("claude", "global", Stdio("g", "npx g"))},
                       {Found("claude", "project", Stdio("p", "npx p")),
                        Found("claude", "project", Stdio("g", "npx g-project"))});
  ports::McpImportRequest request;
  request.scope = McpImportScope::kAll;
  request.project_root = "/repo";

  // No callback: project entries are refused, global ones still imported.
  auto refused = Import(request);
  ASSERT_TRUE(refused.IsOk());
  EXPECT_EQ(Lines(refused.Value()),
            (std::vector<std::string>{"claude/global g 0 -", "claude/project p 2 project entry not confirmed",
                                      "claude/project g 6 conflict \u2014 same name already accepted from another source"}));
  EXPECT_EQ(refused.Value().skipped_count, 1);
  EXPECT_EQ(store_.servers.size(), 1u);

  // Asked once with exactly the entries that would be added.
  std::vector<std::vector<std::string>> asked;
  request.confirm_project_entries = [&](const std::vector<McpImportedConnection>& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.source_name);
    asked.push_back(names);
    return false;
  };
  ASSERT_TRUE(Import(request).IsOk());
  EXPECT_EQ(asked, (std::vector<std::vector<std::string>>{{"p"}}));
  // The question comes before the edit lock, so a slow answer blocks no
  // other process.
  const int locks_before = store_.locks;
  request.confirm_project_entries = [&](const std::vector<McpImportedConnection>&) {
    EXPECT_EQ(store_.locks, locks_before);
    return true;
  };
  auto accepted = Import(request);
  ASSERT_TRUE(accepted.IsOk());
  EXPECT_EQ(store_.servers.size(), 2u);
  EXPECT_EQ(store_.servers[1].name, "p");

  // A dry run reports project entries as importable without asking.
  claude_ = FakeSource("claude", {}, {Found("claude", "project", Stdio("q", "npx q"))});
  request.dry_run = true;
  request.confirm_project_entries = [&](const std::vector<McpImportedConnection>&) -> bool {
    ADD_FAILURE() << "asked during a dry run";
    return false;
  };
  EXPECT_EQ(Lines(Import(request).Value()), (std::vector<std::string>{"claude/project q 0 -"}));
}

}  // namespace
}  // namespace drov::application::services

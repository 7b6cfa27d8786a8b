#include "application/services/init_service.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "application/services/fake_harnesses.h"

namespace drov::application::services {
namespace {

using domain::hooks::InstallEntry;
using domain::hooks::InstallOperation;
using domain::hooks::InstallReport;
using domain::hooks::InstallStatus;
using ports::McpImportReport;
using ports::McpImportScope;
using testing::FakeAdapter;
using testing::FakeDetector;
using testing::FakeHarnessRegistry;
using testing::FakeProjectRegistry;

/// Answers every plan with the status set for its target ("key:scope"),
/// Installed by default, and records what ran.
class FakeInstaller : public ports::IHookInstaller {
 public:
  InstallReport Install(const domain::hooks::InstallPlan& plan, std::string_view key, bool dry_run,
                        std::stop_token) const override {
    InstallReport report{std::string(key), {}};
    for (const auto& operation : plan.operations) {
      const auto* write = operation.As<InstallOperation::WriteFile>();
      const std::string target = write ? write->file_path : "unsupported";
      ran.push_back(target + (dry_run ? " (dry)" : ""));
      auto it = statuses.find(target);
      const std::vector<InstallStatus> wanted =
          it == statuses.end() ? std::vector<InstallStatus>{InstallStatus::kInstalled} : it->second;
      for (InstallStatus status : wanted) report.entries.push_back(InstallEntry{target, status, {}});
    }
    return report;
  }
  std::map<std::string, std::vector<InstallStatus>> statuses;
  mutable std::vector<std::string> ran;
};

class FakeProvisioner : public ports::IStorageProvisioner {
 public:
  common::Result<common::Unit> Provision(std::stop_token) const override {
    ++calls;
    if (fail_with) return common::Result<common::Unit>::Fail(common::Error("schema.failed", *fail_with));
    return common::Result<common::Unit>::Ok({});
  }
  std::optional<std::string> fail_with;
  mutable int calls = 0;
};

/// One import report per scope, or a failure message for it.
class FakeImport : public ports::IMcpServerImportService {
 public:
  common::Result<McpImportReport> Import(const ports::McpImportRequest& request, std::stop_token) const override {
    requests.push_back(request);
    auto failure = failures.find(request.scope);
    if (failure != failures.end()) return common::Result<McpImportReport>::Fail(common::Error("x", failure->second));
    McpImportReport report;
    report.sources.push_back({"claude", request.scope == McpImportScope::kGlobal ? "global" : "project", {}});
    report.imported_count = 1;
    report.skipped_count = 2;
    return common::Result<McpImportReport>::Ok(report);
  }
  std::map<McpImportScope, std::string> failures;
  mutable std::vector<ports::McpImportRequest> requests;
};

class InitServiceTest : public ::testing::Test {
 protected:
  InitServiceTest() : registry_({&claude_, &copilot_, &codex_}) {}

  InitService Service(std::optional<std::string> detected = "/w/proj", bool with_import = true) {
    detector_ = std::make_unique<FakeDetector>(std::move(detected));
    return InitService(registry_, installer_, *detector_, projects_, provisioner_, with_import ? &import_ : nullptr,
                       [] { return std::string("/w/proj/sub"); });
  }
  static std::vector<std::string> Keys(const InitResult& result) {
    std::vector<std::string> keys;
    for (const auto& report : result.reports) keys.push_back(report.harness_key);
    return keys;
  }

  FakeAdapter claude_{"claude"};
  FakeAdapter copilot_{"copilot-cli", false};
  FakeAdapter codex_{"codex"};
  FakeHarnessRegistry registry_;
  FakeInstaller installer_;
  FakeProjectRegistry projects_;
  FakeProvisioner provisioner_;
  FakeImport import_;
  std::unique_ptr<FakeDetector> detector_;
};

TEST_F(InitServiceTest, ScopesRunTheirPlansInRegistryOrderAfterProvisioning) {
  struct Case {
    McpImportScope scope;
    std::optional<std::string> detected;
    std::vector<std::string> ran;
    std::vector<std::string> registered;
    bool project_skipped;
  };
  const std::vector<Case> cases = {
      {McpImportScope::kGlobal, "/w/proj", {"claude:global", "codex:global"}, {}, false},
      {McpImportScope::kProject, "/w/proj", {"claude:/w/proj", "codex:/w/proj"}, {"/w/proj|claude", "/w/proj|codex"},
       false},
      {McpImportScope::kAll, "/w/proj",
       {"claude:global", "codex:global", "claude:/w/proj", "codex:/w/proj"},
       {"/w/proj|claude", "/w/proj|codex"}, false},
      {McpImportScope::kAll, std::nullopt, {"claude:global", "codex:global"}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.scope));
    installer_.ran.clear();
    projects_.registered.clear();
    provisioner_.calls = 0;
    const InitResult result = Service(c.detected).InstallAsync(c.scope, std::nullopt, std::nullopt, false, {});
    EXPECT_EQ(installer_.ran, c.ran);
    EXPECT_EQ(projects_.registered, c.registered);
    EXPECT_EQ(result.project_skipped, c.project_skipped);
    EXPECT_EQ(result.project_root, c.detected);
    EXPECT_EQ(provisioner_.calls, 1);
    EXPECT_FALSE(result.error_message);
    ASSERT_FALSE(result.reports.empty());
    EXPECT_EQ(result.reports.front(),
              (InstallReport{"storage", {InstallEntry{"Database provisioned", InstallStatus::kInstalled, {}}}}));
  }
}

TEST_F(InitServiceTest, ProjectScopeWithoutARootStopsBeforeAnything) {
  const InitResult result = Service(std::nullopt).InstallAsync(McpImportScope::kProject, std::nullopt, std::nullopt, false, {});
  EXPECT_TRUE(result.reports.empty());
  EXPECT_TRUE(result.project_skipped);
  EXPECT_EQ(result.error_message,
            "No project root detected from /w/proj/sub. Run `drov init` for global setup, or pass `--project-root "
            "<path>`.");
  EXPECT_EQ(provisioner_.calls, 0);
  EXPECT_TRUE(installer_.ran.empty());
  EXPECT_TRUE(import_.requests.empty());
}

TEST_F(InitServiceTest, UnavailableAgentsAreSkippedUnlessNamed) {
  InitResult all = Service().InstallAsync(McpImportScope::kGlobal, std::nullopt, std::nullopt, false, {});
  EXPECT_EQ(Keys(all), (std::vector<std::string>{"storage", "claude", "copilot-cli", "codex"}));
  EXPECT_EQ(all.reports[2].entries,
            (std::vector<InstallEntry>{
                {"Harness availability", InstallStatus::kSkipped, "harness not installed on this machine"}}));

  installer_.ran.clear();
  InitResult named = Service().InstallAsync(McpImportScope::kGlobal, "COPILOT-CLI", std::nullopt, false, {});
  EXPECT_EQ(Keys(named), (std::vector<std::string>{"storage", "copilot-cli"}));
  EXPECT_EQ(installer_.ran, (std::vector<std::string>{"copilot-cli:global"}));
  ASSERT_EQ(import_.requests.size(), 2u);
  EXPECT_EQ(import_.requests.back().agent_key, "COPILOT-CLI");
}

TEST_F(InitServiceTest, AnUnknownAgentTouchesNothing) {
  const InitResult result = Service().InstallAsync(McpImportScope::kAll, "nope", std::nullopt, false, {});
  EXPECT_TRUE(result.reports.empty());
  EXPECT_FALSE(result.error_message);
  EXPECT_FALSE(result.project_skipped);
  EXPECT_EQ(result.project_root, "/w/proj");
  EXPECT_EQ(provisioner_.calls, 0);
  EXPECT_TRUE(import_.requests.empty());
}

TEST_F(InitServiceTest, AFailedProvisioningStopsBeforeAnyAgent) {
  provisioner_.fail_with = "disk full";
  const InitResult result = Service().InstallAsync(McpImportScope::kAll, std::nullopt, std::nullopt, false, {});
  EXPECT_EQ(result.reports,
            (std::vector<InstallReport>{
                {"storage", {InstallEntry{"Database provisioning failed", InstallStatus::kError, "disk full"}}}}));
  EXPECT_EQ(result.error_message, "disk full");
  EXPECT_TRUE(installer_.ran.empty());
  EXPECT_TRUE(import_.requests.empty());
}

TEST_F(InitServiceTest, ADryRunNeitherProvisionsNorRegisters) {
  const InitResult result = Service().InstallAsync(McpImportScope::kAll, std::nullopt, std::nullopt, true, {});
  EXPECT_EQ(provisioner_.calls, 0);
  EXPECT_TRUE(projects_.registered.empty());
  EXPECT_EQ(Keys(result), (std::vector<std::string>{"claude", "copilot-cli", "codex", "claude", "copilot-cli", "codex"}));
  EXPECT_EQ(installer_.ran.front(), "claude:global (dry)");
  ASSERT_EQ(import_.requests.size(), 2u);
  EXPECT_TRUE(import_.requests[0].dry_run);
}

TEST_F(InitServiceTest, OnlySuccessfulProjectInstallsAreRegistered) {
  struct Case {
    const char* name;
    std::vector<InstallStatus> statuses;
    bool registered;
  };
  const std::vector<Case> cases = {
      {"installed", {InstallStatus::kInstalled}, true},
      {"already present renews", {InstallStatus::kAlreadyPresent}, true},
      {"installed and skipped", {InstallStatus::kInstalled, InstallStatus::kSkipped}, true},
      {"only skipped", {InstallStatus::kSkipped}, false},
      {"an error", {InstallStatus::kInstalled, InstallStatus::kError}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    installer_.statuses = {{"claude:/w/proj", c.statuses}};
    projects_.registered.clear();
    Service().InstallAsync(McpImportScope::kProject, "claude", std::nullopt, false, {});
    EXPECT_EQ(projects_.registered,
              c.registered ? std::vector<std::string>{"/w/proj|claude"} : std::vector<std::string>{});
  }
}

TEST_F(InitServiceTest, AFailedRegistrationEndsTheReportWithAWarning) {
  projects_.fail_with = "database is locked";
  const InitResult result = Service().InstallAsync(McpImportScope::kProject, "codex", std::nullopt, false, {});
  ASSERT_EQ(Keys(result), (std::vector<std::string>{"storage", "codex"}));
  EXPECT_EQ(result.reports[1].entries.back(),
            (InstallEntry{"Project registration", InstallStatus::kWarning, "database is locked"}));
}

TEST_F(InitServiceTest, ImportsAreRequestedPerScopeAndMerged) {
  const InitResult result = Service().InstallAsync(McpImportScope::kAll, std::nullopt, std::nullopt, false, {});
  ASSERT_EQ(import_.requests.size(), 2u);
  EXPECT_EQ(import_.requests[0].scope, McpImportScope::kGlobal);
  EXPECT_FALSE(import_.requests[0].project_root);
  EXPECT_EQ(import_.requests[1].scope, McpImportScope::kProject);
  EXPECT_EQ(import_.requests[1].project_root, "/w/proj");
  for (const auto& request : import_.requests) {
    EXPECT_FALSE(request.replace);
    EXPECT_FALSE(request.dry_run);
    // Project entries stay out until the user confirms them with mcp import.
    EXPECT_FALSE(request.confirm_project_entries);
  }
  ASSERT_TRUE(result.import_report);
  EXPECT_EQ(result.import_report->sources.size(), 2u);
  EXPECT_EQ(result.import_report->imported_count, 2);
  EXPECT_EQ(result.import_report->skipped_count, 4);
  EXPECT_NE(Keys(result).back(), "mcp-import");
}

TEST_F(InitServiceTest, ImportFailuresBecomeWarnings) {
  struct Case {
    const char* name;
    std::map<McpImportScope, std::string> failures;
    std::vector<InstallEntry> entries;
    int merged_sources;  // -1: no import report
  };
  const std::vector<Case> cases = {
      {"both fail",
       {{McpImportScope::kGlobal, "bad global"}, {McpImportScope::kProject, "bad project"}},
       {{"MCP Server Import", InstallStatus::kWarning, "Global MCP import: bad global"},
        {"Additional Import Issue", InstallStatus::kWarning, "Project MCP import: bad project"}},
       -1},
      {"global fails",
       {{McpImportScope::kGlobal, "bad global"}},
       {{"MCP Server Import", InstallStatus::kWarning, "Global MCP import: bad global"}},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    import_.failures = c.failures;
    const InitResult result = Service().InstallAsync(McpImportScope::kAll, std::nullopt, std::nullopt, false, {});
    ASSERT_EQ(result.reports.back().harness_key, "mcp-import");
    EXPECT_EQ(result.reports.back().entries, c.entries);
    EXPECT_EQ(result.import_report ? static_cast<int>(result.import_report->sources.size()) : -1, c.merged_sources);
  }
}

TEST_F(InitServiceTest, NoImportWhenSkippedOrWithoutTheService) {
  Service().InstallAsync(McpImportScope::kAll, std::nullopt, std::nullopt, false, {}, true);
  EXPECT_TRUE(import_.requests.empty());
  const InitResult result =
      Service("/w/proj", false).InstallAsync(McpImportScope::kAll, std::nullopt, std::nullopt, false, {});
  EXPECT_FALSE(result.import_report);
  EXPECT_EQ(Keys(result).size(), 7u);
}

TEST_F(InitServiceTest, ResolvesTheProjectRoot) {
  struct Case {
    std::optional<std::string> given;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"other", "/w/proj/sub/other"},
      {"../Other/", "/w/proj/Other"},
      {"/abs/Root/.", "/abs/Root"},
      {"/", "/"},
      {"  ", "/w/proj"},
      {std::nullopt, "/w/proj"},
  };
  const InitService service = Service();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given.value_or("<none>"));
    EXPECT_EQ(service.ResolveProjectRoot(c.given), c.expected);
  }
  EXPECT_EQ(detector_->asked_from, "/w/proj/sub");
}

}  // namespace
}  // namespace drov::application::services

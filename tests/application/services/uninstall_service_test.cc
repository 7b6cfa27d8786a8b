#include "application/services/uninstall_service.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "application/services/fake_harnesses.h"

namespace drov::application::services {
namespace {

using domain::hooks::UninstallEntry;
using domain::hooks::UninstallOperation;
using domain::hooks::UninstallReport;
using domain::hooks::UninstallStatus;
using testing::FakeAdapter;
using testing::FakeDetector;
using testing::FakeHarnessRegistry;
using testing::FakeProjectRegistry;

/// Records the targets of each plan it runs; targets listed in `failing`
/// give an Error entry.
class FakeUninstaller : public ports::IHookUninstaller {
 public:
  UninstallReport Uninstall(const domain::hooks::UninstallPlan& plan, std::string_view key, bool dry_run,
                            std::stop_token) const override {
    UninstallReport report{std::string(key), {}};
    std::vector<std::string> targets;
    for (const auto& operation : plan.operations) {
      if (const auto* file = operation.As<UninstallOperation::DeleteFile>()) {
        targets.push_back(file->file_path);
        report.entries.push_back(
            {file->file_path, failing.count(file->file_path) ? UninstallStatus::kError : UninstallStatus::kRemoved, {}});
      } else if (const auto* unsupported = operation.As<UninstallOperation::NotSupported>()) {
        targets.push_back("unsupported");
        report.entries.push_back({unsupported->message, UninstallStatus::kSkipped, {}});
      }
    }
    runs.push_back({std::string(key), targets, dry_run});
    return report;
  }
  struct RunRecord {
    std::string key;
    std::vector<std::string> targets;
    bool dry_run;
    friend bool operator==(const RunRecord&, const RunRecord&) = default;
  };
  std::set<std::string> failing;
  mutable std::vector<RunRecord> runs;
};

class FakeRemover : public ports::IBinaryRemover {
 public:
  ports::BinaryRemoveResult Remove(bool dry_run, std::stop_token) const override {
    return {true, dry_run ? "would" : "did"};
  }
};

class FakeDataDirectory : public ports::IUserDataDirectory {
 public:
  std::string Path() const override { return "/home/u/.drov"; }
  bool Exists() const override { return exists; }
  void Delete() const override {
    if (fail) throw std::runtime_error("permission denied");
    exists = false;
    ++deletions;
  }
  mutable bool exists = true;
  bool fail = false;
  mutable int deletions = 0;
};

// Projects "/w/a" and "/w/c" hold a data directory Drov made; "/w/c"'s
// cannot be deleted.
class FakeProjectData : public ports::IProjectDataDirectories {
 public:
  std::optional<std::string> Find(const std::string& root) const override {
    if (root == "/w/a" || root == "/w/c") return root + "/.drov/data";
    return std::nullopt;
  }
  void Delete(const std::string& directory) const override {
    if (directory == "/w/c/.drov/data") throw std::runtime_error("permission denied");
    deleted.push_back(directory);
  }
  mutable std::vector<std::string> deleted;
};

class UninstallServiceTest : public ::testing::Test {
 protected:
  UninstallServiceTest() : registry_({&claude_, &copilot_, &codex_}) {}

  UninstallService Service(std::optional<std::string> detected) {
    detector_ = std::make_unique<FakeDetector>(std::move(detected));
    return UninstallService(registry_, uninstaller_, remover_, *detector_, projects_, data_, project_data_,
                            [] { return std::string("/w/a/src"); });
  }

  FakeAdapter claude_{"claude"};
  FakeAdapter copilot_{"copilot-cli", true, false};
  FakeAdapter codex_{"codex"};
  FakeHarnessRegistry registry_;
  FakeUninstaller uninstaller_;
  FakeRemover remover_;
  FakeProjectRegistry projects_;
  FakeDataDirectory data_;
  FakeProjectData project_data_;
  std::unique_ptr<FakeDetector> detector_;
};

TEST_F(UninstallServiceTest, MergesTheGlobalPlanWithTheCurrentAndTheRegisteredProjects) {
  projects_.stored = {{"/w/b", "claude"}, {"/w/a", "claude"}, {"/w/c", "codex"}};
  const auto reports = Service("/w/a").UninstallHarnessesAsync(std::nullopt, false, {});
  ASSERT_TRUE(reports);
  EXPECT_EQ(reports->size(), 3u);
  EXPECT_EQ(detector_->asked_from, "/w/a/src");
  using Run = FakeUninstaller::RunRecord;
  EXPECT_EQ(uninstaller_.runs,
            (std::vector<Run>{
                {"claude", {"claude:global", "claude:/w/a", "claude:/w/b"}, false},
                // Nothing but not-supported: the global plan once.
                {"copilot-cli", {"unsupported"}, false},
                {"codex", {"codex:global", "codex:/w/a", "codex:/w/c"}, false},
            }));
  // The registered projects are forgotten; the current one was never registered.
  EXPECT_EQ(projects_.unregistered, (std::vector<std::string>{"/w/b|claude", "/w/a|claude", "/w/c|codex"}));
}

TEST_F(UninstallServiceTest, RegistrationsStayAfterAFailureOrADryRun) {
  projects_.stored = {{"/w/b", "claude"}, {"/w/c", "codex"}};
  uninstaller_.failing = {"claude:/w/b"};
  Service(std::nullopt).UninstallHarnessesAsync(std::nullopt, false, {});
  EXPECT_EQ(projects_.unregistered, (std::vector<std::string>{"/w/c|codex"}));

  projects_.unregistered.clear();
  uninstaller_.failing.clear();
  Service(std::nullopt).UninstallHarnessesAsync(std::nullopt, true, {});
  EXPECT_TRUE(projects_.unregistered.empty());
  EXPECT_TRUE(uninstaller_.runs.back().dry_run);
}

TEST_F(UninstallServiceTest, ANamedAgentOnly) {
  projects_.stored = {{"/w/b", "claude"}, {"/w/c", "codex"}};
  const auto reports = Service(std::nullopt).UninstallHarnessesAsync("CODEX", false, {});
  ASSERT_TRUE(reports);
  ASSERT_EQ(reports->size(), 1u);
  EXPECT_EQ(reports->front().harness_key, "codex");
  EXPECT_EQ(projects_.unregistered, (std::vector<std::string>{"/w/c|codex"}));

  uninstaller_.runs.clear();
  EXPECT_FALSE(Service(std::nullopt).UninstallHarnessesAsync("nope", false, {}));
  EXPECT_TRUE(uninstaller_.runs.empty());
}

TEST_F(UninstallServiceTest, CollectsEachRootOnceComparingExactly) {
  const std::vector<domain::projects::ProjectRegistration> registrations = {
      {"/w/Proj", "codex", {}}, {"/w/proj", "codex", {}}, {"/w/b", "codex", {}}, {"/w/Proj", "codex", {}}};
  EXPECT_EQ(UninstallService::CollectProjectRoots("/w/proj", registrations),
            (std::vector<std::string>{"/w/proj", "/w/Proj", "/w/b"}));
  EXPECT_EQ(UninstallService::CollectProjectRoots(std::nullopt, {}), std::vector<std::string>{});
}

TEST_F(UninstallServiceTest, PurgesTheHomeDataDirectory) {
  struct Case {
    const char* name;
    bool exists;
    bool fail;
    bool dry_run;
    PurgeResult result;
    int deletions;
  };
  const std::vector<Case> cases = {
      {"present", true, false, false, {true, std::nullopt}, 1},
      {"dry run", true, false, true, {true, std::nullopt}, 0},
      {"absent", false, false, false, {false, std::nullopt}, 0},
      {"failure", true, true, false, {false, "permission denied"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    data_.exists = c.exists;
    data_.fail = c.fail;
    data_.deletions = 0;
    EXPECT_EQ(Service(std::nullopt).PurgeDataAsync(c.dry_run, {}), c.result);
    EXPECT_EQ(data_.deletions, c.deletions);
  }
}

TEST_F(UninstallServiceTest, PurgesTheDataDirectoriesDrovMadeInKnownProjects) {
  projects_.stored = {{"/w/b", "claude"}, {"/w/c", "codex"}, {"/w/b", "codex"}};
  const UninstallService service = Service("/w/a");
  const std::vector<std::string> roots = service.KnownProjectRoots({});
  EXPECT_EQ(roots, (std::vector<std::string>{"/w/a", "/w/b", "/w/c"}));

  EXPECT_EQ(service.PurgeProjectDataAsync(roots, true, {}),
            (std::vector<ProjectDataPurge>{{"/w/a/.drov/data", {true, std::nullopt}},
                                           {"/w/c/.drov/data", {true, std::nullopt}}}));
  EXPECT_TRUE(project_data_.deleted.empty());
  EXPECT_EQ(service.PurgeProjectDataAsync(roots, false, {}),
            (std::vector<ProjectDataPurge>{{"/w/a/.drov/data", {true, std::nullopt}},
                                           {"/w/c/.drov/data", {false, "permission denied"}}}));
  EXPECT_EQ(project_data_.deleted, std::vector<std::string>{"/w/a/.drov/data"});
}

}  // namespace
}  // namespace drov::application::services

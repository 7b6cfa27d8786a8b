#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <system_error>

#include "application/services/doctor_service.h"
#include "infrastructure/doctor/agent_integration_checks.h"
#include "infrastructure/updates/update_test_support.h"
#include "test_support.h"

namespace drov::infrastructure::doctor {
namespace {

namespace fs = std::filesystem;
using application::ports::DoctorCheckResult;
using application::ports::DoctorStatus;
using domain::hooks::InstallOperation;
using domain::hooks::InstallPlan;

/// An agent known only by its key, what its installs hold and whether it is
/// on this machine.
class KeyOnlyAdapter : public application::ports::IAgentHarnessAdapter {
 public:
  KeyOnlyAdapter(std::string key, InstallPlan plan, bool available = true)
      : key_(std::move(key)), plan_(std::move(plan)), available_(available) {}
  std::string_view Key() const override { return key_; }
  domain::hooks::HarnessCapability Capability() const override { return {}; }
  std::optional<domain::hooks::AgentHookInput> Parse(
      const domain::hooks::JsonPayload&) const override {
    return std::nullopt;
  }
  domain::hooks::AgentHookOutput Format(const domain::hooks::HookDecision&,
                                        const domain::hooks::AgentHookInput&) const override {
    return {};
  }
  bool IsAvailable() const override { return available_; }
  InstallPlan GetInstallPlan(bool, const std::optional<std::string>&) const override {
    return plan_;
  }
  domain::hooks::UninstallPlan GetUninstallPlan(bool,
                                                const std::optional<std::string>&) const override {
    return {};
  }

 private:
  std::string key_;
  InstallPlan plan_;
  bool available_;
};

class ListRegistry : public application::ports::IHarnessRegistry {
 public:
  explicit ListRegistry(std::vector<const application::ports::IAgentHarnessAdapter*> adapters)
      : adapters_(std::move(adapters)) {}
  const std::vector<const application::ports::IAgentHarnessAdapter*>& All() const override {
    return adapters_;
  }
  const application::ports::IAgentHarnessAdapter* Find(std::string_view) const override {
    return nullptr;
  }

 private:
  std::vector<const application::ports::IAgentHarnessAdapter*> adapters_;
};

class NoRoot : public application::ports::IProjectRootDetector {
 public:
  std::optional<std::string> Detect(const std::string&) const override { return std::nullopt; }
};

/// Real files, except that reading one named `unreadable` fails.
class FileSystemWithAFault : public application::ports::IFileSystem {
 public:
  bool FileExists(const std::string& path) const override { return fs::is_regular_file(path); }
  bool DirectoryExists(const std::string& path) const override { return fs::is_directory(path); }
  std::string ReadAllText(const std::string& path) const override {
    if (path == unreadable)
      throw fs::filesystem_error("read", path, std::make_error_code(std::errc::io_error));
    return drov::testing::ReadFile(path);
  }
  std::vector<std::uint8_t> ReadAllBytes(const std::string&) const override { return {}; }
  std::optional<std::vector<std::uint8_t>> ReadSettingsFile(
      const std::string&, const std::optional<std::string>&) const override {
    return std::nullopt;
  }
  std::vector<std::string> GetFiles(const std::string&, const std::string&, bool) const override {
    return {};
  }
  std::string unreadable;
};

// The advice names only commands that clear it: agents init installs
// nothing into, and agents not on this machine, are never listed.
TEST(HookInstallCheckTest, ListsMissingAgentsWithTheirInstallLine) {
  drov::testing::TempDir home;
  drov::testing::HomeOverride home_override(home.path().string());
  drov::testing::VariableOverride codex_home("CODEX_HOME", (home.path() / ".codex").string());
  const InstallPlan writes{{InstallOperation::WriteFile{"/x", "y"}}};
  const InstallPlan unsupported{{InstallOperation::NotSupported{}}};
  KeyOnlyAdapter claude("claude", writes);
  KeyOnlyAdapter editor("editor", unsupported);
  KeyOnlyAdapter empty("empty", {});
  KeyOnlyAdapter absent("absent", writes, /*available=*/false);
  KeyOnlyAdapter codex("codex", writes);
  NoRoot no_root;
  FileSystemWithAFault file_system;
  const std::string data = (home.path() / ".drov").string();

  // No agent on the machine: nothing to do, and the line says so.
  ListRegistry nowhere({&absent});
  EXPECT_EQ(HookInstallCheck(nowhere, no_root, file_system, data).Run(),
            (DoctorCheckResult{"Harnesses", "no agent found (absent)", DoctorStatus::kOk, std::nullopt}));

  ListRegistry none({});
  EXPECT_EQ(HookInstallCheck(none, no_root, file_system, data).Run(),
            (DoctorCheckResult{"Harnesses", "none registered", DoctorStatus::kFail, std::nullopt}));

  ListRegistry all({&claude, &editor, &empty, &absent, &codex});
  EXPECT_EQ(HookInstallCheck(all, no_root, file_system, data).Run(),
            (DoctorCheckResult{"Harnesses",
                               "without Drov: claude, codex; hooks set by hand: editor, empty; not found: absent",
                               DoctorStatus::kWarn,
                               "Run: `drov init --global --agent claude`; `drov init --global --agent codex`"}));

  // Pi counts as installed once its settings list Drov's package.
  KeyOnlyAdapter pi("pi", writes);
  ListRegistry pi_only({&pi});
  EXPECT_EQ(HookInstallCheck(pi_only, no_root, file_system, data).Run().detail,
            "Run: `drov init --global --agent pi`");
  home.Write(".pi/agent/settings.json", R"({"packages":["npm:other", ")" + data + R"(/pi-drov"]})");
  EXPECT_EQ(HookInstallCheck(pi_only, no_root, file_system, data).Run(),
            (DoctorCheckResult{"Harnesses", "with Drov: pi", DoctorStatus::kOk, std::nullopt}));

  const fs::path program = home.Write("bin/drov", "#!/bin/sh\n");
  fs::permissions(program, fs::perms::owner_all);
  const auto claude_settings = [&](const std::string& command) {
    home.Write(".claude/settings.json", R"({"hooks":{"PreToolUse":[{"matcher":"","hooks":[{"type":"command",)"
                                        R"("command":")" + command + R"(","timeout":5}]}]}})");
  };
  claude_settings(program.string() + " hook");
  home.Write(".codex/hooks.json", R"({"command":"drov hook"})");
  home.Write(".codex/config.toml", "[features]\nhooks = true\n");
  ListRegistry installed({&claude, &codex});
  EXPECT_EQ(HookInstallCheck(installed, no_root, file_system, data).Run(),
            (DoctorCheckResult{"Harnesses", "with Drov: claude, codex", DoctorStatus::kOk, std::nullopt}));

  // A hook whose program is gone or cannot run fails, naming the file.
  const std::string settings = (home.path() / ".claude" / "settings.json").string();
  const std::string gone = (home.path() / "old bin" / "drov").string();
  claude_settings("'" + gone + "' hook");
  EXPECT_EQ(HookInstallCheck(installed, no_root, file_system, data).Run(),
            (DoctorCheckResult{"Harnesses", "with Drov: claude, codex", DoctorStatus::kFail,
                               "The hook in " + settings + " cannot run: " + gone +
                                   " does not exist. Run: `drov init --global --agent claude`"}));
  fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);
  claude_settings(program.string() + " hook");
  EXPECT_EQ(HookInstallCheck(installed, no_root, file_system, data).Run().detail,
            "The hook in " + settings + " cannot run: " + program.string() +
                " is not an executable file. Run: `drov init --global --agent claude`");
  claude_settings(program.string() + " hook");
  fs::permissions(program, fs::perms::owner_all);

  // A file that cannot be read says nothing either way: that agent is not listed.
  home.Write(".codex/config.toml", "[features]\nhooks = false\n");
  file_system.unreadable = (home.path() / ".claude" / "settings.json").string();
  EXPECT_EQ(HookInstallCheck(installed, no_root, file_system, data).Run(),
            (DoctorCheckResult{"Harnesses", "without Drov: codex; settings unreadable: claude", DoctorStatus::kWarn,
                               "Run: `drov init --global --agent codex`"}));
}

}  // namespace
}  // namespace drov::infrastructure::doctor

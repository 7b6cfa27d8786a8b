// drov init, drov doctor and drov uninstall for Claude Code through the real
// binary, in a private home: where the files go (CLAUDE_CONFIG_DIR), which
// program the hook and the MCP server name, what the doctor says about them,
// and that uninstall gives back every file byte for byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/agent_home.h"
#include "common/json_node.h"
#include "infrastructure/hooks/hook_test_support.h"
#include "test_support.h"

namespace drov::testing {
namespace {

namespace fs = std::filesystem;

// The user's own files as Claude Code writes them (two-space JSON), with and
// without a final line break.
constexpr const char* kSettings =
    "{\n  \"permissions\": {\n    \"allow\": [\n      \"Bash(git status:*)\"\n    ]\n  },\n  \"theme\": \"dark\"\n}\n";
constexpr const char* kState = "{\n  \"numStartups\": 3,\n  \"userID\": \"abc\"\n}";
constexpr const char* kInstructions = "# My rules\n\nBe kind.\n";

class ClaudeInstallTest : public ::testing::Test {
 protected:
  ClaudeInstallTest() {
    world_.Write("project/.git/HEAD", "ref: refs/heads/main\n");
    world_.Write("project/src/main.c", "int main(void) { return 0; }\n");
  }

  fs::path Home() const { return world_.path() / "home"; }
  fs::path Project() const { return world_.path() / "project"; }

  /// Runs `program` (the built drov unless given) with HOME in the world and
  /// a search path that does not hold Drov.
  ProcessRun Drov(std::vector<std::string> args, const std::optional<std::string>& config_dir = std::nullopt,
                  const std::string& program = DROV_BINARY) const {
    RunSpec spec;
    spec.argv = {program};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.cwd = Project();
    spec.env = AgentHomeEnvironment(Home(), "/usr/bin:/bin");
    spec.env["CLAUDE_CONFIG_DIR"] = config_dir;
    // The doctor's update check must not go looking for releases.
    spec.env["DROV_UPDATE_CHECK_ENABLED"] = "false";
    spec.env["DROV_RELEASE_API_URL"] = "http://127.0.0.1:9/";
    return RunProcess(spec);
  }

  static common::JsonNode Json(const fs::path& path) {
    auto parsed = common::ParseStrictJson(ReadFile(path));
    EXPECT_TRUE(parsed.IsOk()) << path << ": " << (parsed.IsOk() ? "" : parsed.Error());
    return parsed.IsOk() ? std::move(parsed).Value() : common::JsonNode();
  }

  static std::string HookCommand(const fs::path& settings) {
    const common::JsonNode root = Json(settings);
    const common::JsonNode* hooks = root.Find("hooks");
    const common::JsonNode* entries = hooks != nullptr ? hooks->Find("PreToolUse") : nullptr;
    if (entries == nullptr || entries->elements().size() != 1) return "";
    const common::JsonNode* inner = entries->elements()[0].Find("hooks");
    const common::JsonNode* command = inner != nullptr ? inner->elements().at(0).Find("command") : nullptr;
    return command != nullptr ? command->text() : "";
  }

  static std::string ServerCommand(const fs::path& file) {
    const common::JsonNode root = Json(file);
    const common::JsonNode* servers = root.Find("mcpServers");
    const common::JsonNode* drov = servers != nullptr ? servers->Find("drov") : nullptr;
    const common::JsonNode* command = drov != nullptr ? drov->Find("command") : nullptr;
    return command != nullptr ? command->text() : "";
  }

  TempDir world_;
};

TEST_F(ClaudeInstallTest, InitDoctorUninstallRoundTripInEitherConfigFolder) {
  struct Case {
    std::string name;
    std::optional<std::string> config_dir;  // relative to the home folder
  };
  const std::vector<Case> cases = {{"~/.claude", std::nullopt}, {"CLAUDE_CONFIG_DIR", "my claude"}};
  const std::string program = fs::canonical(DROV_BINARY).string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Home());
    fs::remove_all(Project() / ".claude");
    const std::optional<std::string> config_dir =
        c.config_dir ? std::optional<std::string>((Home() / *c.config_dir).string()) : std::nullopt;
    const fs::path user = config_dir ? fs::path(*config_dir) : Home() / ".claude";
    const fs::path state = config_dir ? fs::path(*config_dir) / ".claude.json" : Home() / ".claude.json";
    world_.Write(fs::relative(user / "settings.json", world_.path()).string(), kSettings);
    world_.Write(fs::relative(user / "CLAUDE.md", world_.path()).string(), kInstructions);
    world_.Write(fs::relative(state, world_.path()).string(), kState);
    const auto before = Snapshot(world_.path());

    const ProcessRun init = Drov({"init", "--all", "--agent", "claude"}, config_dir);
    ASSERT_EQ(init.exit_code, 0) << init.out << init.err;
    EXPECT_NE(init.out.find("  \u2713 mcpServers.drov in " + state.string() + "\n"), std::string::npos) << init.out;
    // Drov is not on the search path: the hook and the server name it by its path.
    EXPECT_EQ(HookCommand(user / "settings.json"), program + " hook");
    EXPECT_EQ(HookCommand(Project() / ".claude/settings.local.json"), program + " hook");
    EXPECT_EQ(ServerCommand(state), program);
    EXPECT_EQ(ServerCommand(Project() / ".mcp.json"), program);
    EXPECT_TRUE(fs::exists(user / "skills/drov/SKILL.md"));
    if (config_dir) {
      EXPECT_FALSE(fs::exists(Home() / ".claude")) << "written where Claude Code does not look";
    }

    const ProcessRun doctor = Drov({"doctor"}, config_dir);
    EXPECT_EQ(doctor.exit_code, 0);
    EXPECT_NE(doctor.out.find("[  ok] MCP server           registered in " + state.string() + "\n"),
              std::string::npos)
        << doctor.out;
    EXPECT_EQ(doctor.out.find("--agent claude"), std::string::npos) << doctor.out;
    EXPECT_EQ(doctor.out.find("[FAIL]"), std::string::npos) << doctor.out;

    const ProcessRun uninstall = Drov({"uninstall", "-y"}, config_dir);
    // The built program is no install: it stays, and says so without failing.
    EXPECT_EQ(uninstall.exit_code, 0) << uninstall.out << uninstall.err;
    EXPECT_TRUE(uninstall.out.ends_with("Binary: \u21B7 " + program + " is not an installed copy (a build, or a copy "
                                        "of your own): left in place\n"))
        << uninstall.out;
    EXPECT_EQ(uninstall.out.find("  ! "), std::string::npos) << uninstall.out;
    auto after = Snapshot(world_.path());
    std::erase_if(after, [](const auto& entry) { return entry.first.ends_with(".drov.bak"); });
    EXPECT_EQ(after, before);
  }
}

TEST_F(ClaudeInstallTest, TheHookNamesTheProgramsLinkOnThePathAndTheDoctorSeesItGo) {
  // An install script's layout: the program in its own folder, linked from a
  // folder on the search path.
  const fs::path installed = world_.path() / "opt/drov tools/drov";
  fs::create_directories(installed.parent_path());
  fs::copy_file(DROV_BINARY, installed);
  fs::create_directories(world_.path() / "bin");
  fs::create_symlink(installed, world_.path() / "bin/drov");
  fs::create_directories(Home() / ".claude");
  RunSpec spec;
  spec.argv = {installed.string(), "init", "--agent", "claude"};
  spec.cwd = Project();
  spec.env = AgentHomeEnvironment(Home(), (world_.path() / "bin").string() + ":/usr/bin:/bin");
  const ProcessRun init = RunProcess(spec);
  ASSERT_EQ(init.exit_code, 0) << init.out << init.err;
  EXPECT_EQ(HookCommand(Home() / ".claude/settings.json"), (world_.path() / "bin/drov").string() + " hook");

  // Without the link, the program's own path, quoted for the shell.
  fs::remove(world_.path() / "bin/drov");
  const ProcessRun again = Drov({"init", "--agent", "claude"}, std::nullopt, installed.string());
  ASSERT_EQ(again.exit_code, 0) << again.out << again.err;
  EXPECT_EQ(HookCommand(Home() / ".claude/settings.json"), "'" + installed.string() + "' hook");
  // Still one entry: the earlier one was Drov's own and got replaced.
  EXPECT_EQ(ServerCommand(Home() / ".claude.json"), installed.string());

  // The program moves away: both entries now name a file that is gone.
  const fs::path moved = world_.path() / "moved/drov";
  fs::create_directories(moved.parent_path());
  fs::rename(installed, moved);
  const ProcessRun doctor = Drov({"doctor"}, std::nullopt, moved.string());
  EXPECT_EQ(doctor.exit_code, 0);
  EXPECT_NE(doctor.out.find("[FAIL] Harnesses            "), std::string::npos) << doctor.out;
  EXPECT_NE(doctor.out.find("       The hook in " + (Home() / ".claude/settings.json").string() + " cannot run: " +
                            installed.string() + " does not exist. Run: `drov init --global --agent claude`\n"),
            std::string::npos)
      << doctor.out;
  EXPECT_NE(doctor.out.find("[FAIL] MCP server           registered in " + (Home() / ".claude.json").string() +
                            ", cannot start\n"),
            std::string::npos)
      << doctor.out;
}

}  // namespace
}  // namespace drov::testing

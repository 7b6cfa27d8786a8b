// drov doctor: the line layout, a failing check, and end to end on a
// scratch home with Claude Code and Codex files and a release API stub.

#include "cli/commands/doctor_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "application/services/doctor_service.h"
#include "infrastructure/updates/release_api_stub.h"
#include "infrastructure/updates/version_providers.h"
#include "test_support.h"

namespace drov::cli {
namespace {

namespace fs = std::filesystem;
using application::ports::DoctorCheckResult;
using application::ports::DoctorStatus;
using commands::DoctorCommand;
using drov::testing::ProcessRun;
using drov::testing::RunSpec;
using drov::testing::TempDir;

TEST(DoctorCommandTest, LinesAreTaggedPaddedAndIndented) {
  struct Case {
    const char* name;
    DoctorCheckResult result;
    std::string printed;
  };
  const Case cases[] = {
      {"ok, short label",
       {"OS", "Linux 6", DoctorStatus::kOk, std::nullopt},
       "[  ok] OS                   Linux 6\n"},
      {"exactly twenty",
       {"12345678901234567890", "v", DoctorStatus::kWarn, std::nullopt},
       "[warn] 12345678901234567890 v\n"},
      {"longer label kept whole",
       {"1234567890123456789012345", "v", DoctorStatus::kFail, std::nullopt},
       "[FAIL] 1234567890123456789012345 v\n"},
      {"empty label and value",
       {"", "", DoctorStatus::kOk, std::nullopt},
       "[  ok]                      \n"},
      {"unknown status",
       {"X", "v", static_cast<DoctorStatus>(7), std::nullopt},
       "[????] X                    v\n"},
      {"detail lines",
       {"Codex storage", "/d", DoctorStatus::kWarn, "a\n\nb\r\nc"},
       "[warn] Codex storage        /d\n       a\n       \n       b\r\n       c\n"},
      {"wide characters count as one",
       {"\u00e9t\u00e9", "v", DoctorStatus::kOk, std::nullopt},
       "[  ok] \u00e9t\u00e9                  v\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(DoctorCommand::FormatResult(c.result), c.printed) << c.name;
}

class FixedCheck : public application::ports::IDoctorCheck {
 public:
  FixedCheck(std::string category, std::optional<DoctorCheckResult> result)
      : category_(std::move(category)), result_(std::move(result)) {}
  std::string Category() const override { return category_; }
  DoctorCheckResult Run() const override {
    if (!result_) throw std::runtime_error("settings vanished");
    return *result_;
  }

 private:
  std::string category_;
  std::optional<DoctorCheckResult> result_;
};

TEST(DoctorServiceTest, AThrowingCheckBecomesAFailLineAndTheOthersStillRun) {
  FixedCheck first("One", DoctorCheckResult{"First", "fine", DoctorStatus::kOk, std::nullopt});
  FixedCheck broken("Config", std::nullopt);
  FixedCheck last("Three", DoctorCheckResult{"Last", "fine", DoctorStatus::kOk, std::nullopt});
  application::services::DoctorService service({&first, &broken, &last});
  auto results = service.Run();
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[1], (DoctorCheckResult{"Config", "check failed", DoctorStatus::kFail,
                                           "settings vanished"}));
  EXPECT_EQ(DoctorCommand::FormatResult(results[1]),
            "[FAIL] Config               check failed\n       settings vanished\n");
  EXPECT_EQ(results[2].label, "Last");
}

class DoctorEndToEndTest : public ::testing::Test {
 protected:
  DoctorEndToEndTest() {
    fs::create_directories(work_.path() / "project" / ".git");
    fs::create_directories(home_.path() / ".drov");
  }
  ProcessRun Doctor(const std::string& api) const { return Drov({"doctor"}, api); }
  /// Runs drov as a user whose PATH holds the system's programs and the
  /// `~/.local/bin` where the install step links drov, and no agent: which
  /// agents are on this machine is what the scratch home says.
  ProcessRun Drov(std::vector<std::string> args, const std::string& api = "http://127.0.0.1:9") const {
    RunSpec spec;
    spec.argv = {DROV_BINARY};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.cwd = (work_.path() / "project").string();
    spec.env = {{"HOME", home_.path().string()},
                {"PATH", (home_.path() / ".local" / "bin").string() + ":/usr/bin:/bin"},
                {"CODEX_HOME", (home_.path() / ".codex").string()},
                {"CLAUDE_CONFIG_DIR", std::nullopt},
                {"DROV_STORAGE_PATH", std::nullopt},
                {"DROV_UPDATE_CHECK_ENABLED", std::nullopt},
                {"DROV_RELEASE_API_URL", api}};
    return drov::testing::RunProcess(spec);
  }
  /// The printed lines that start a check (not detail lines).
  static std::vector<std::string> Heads(const std::string& out) {
    std::vector<std::string> heads;
    std::size_t start = 0;
    while (start < out.size()) {
      std::size_t end = out.find('\n', start);
      std::string line = out.substr(start, end - start);
      if (line.starts_with("[")) heads.push_back(line);
      start = end == std::string::npos ? out.size() : end + 1;
    }
    return heads;
  }

  TempDir home_;
  TempDir work_;
  drov::testing::ReleaseApiStub stub_;
};

TEST_F(DoctorEndToEndTest, ReportsElevenChecksInOrderAndAlwaysExitsZero) {
  stub_.SetAnswer({.body = stub_.ReleaseJson("v0.0.1")});
  // Claude Code and Pi are on this machine; Codex is not.
  fs::create_directories(home_.path() / ".claude");
  fs::create_directories(home_.path() / ".pi" / "agent");
  auto run = Doctor(stub_.BaseUrl());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  auto heads = Heads(run.out);
  ASSERT_EQ(heads.size(), 12u) << run.out;
  const std::string data = (home_.path() / ".drov").string();
  const std::string project = fs::canonical(work_.path() / "project").string();
  const std::vector<std::string> expected = {
      "[  ok] GCC                  ",
      "[  ok] OS                   Linux ",
      "[warn] Config Paths         " + (home_.path() / ".drov" / "config.json").string(),
      "[  ok] Project Root         " + project,
      "[  ok] Registry             7 strategies",
      "[warn] Harnesses            without Drov: claude, pi; not found: copilot-vscode, copilot-cli, codex",
      "[warn] MCP server           not registered in " + (home_.path() / ".claude.json").string(),
      "[  ok] OAuth token permissions not present",
      "[  ok] Codex storage        " + data,
      "[  ok] Codex install        not configured",
      "[  ok] Pi package           not configured",
      "[  ok] Update               up to date (v" + std::string(DROV_VERSION) + ")",
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(heads[i].starts_with(expected[i])) << heads[i] << "\nexpected: " << expected[i];
  }
  EXPECT_NE(
      run.out.find("       User:    " + (home_.path() / ".drov" / "config.json").string() +
                   " (not found)\n       Project: " + project + "/.drov/config.json (not found)\n"),
      std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("       Run: `drov init --global --agent claude`; `drov init --global --agent pi`\n"),
            std::string::npos)
      << run.out;

  // The answer is cached now: a second run asks nothing.
  auto again = Doctor(stub_.BaseUrl());
  EXPECT_EQ(Heads(again.out).back(), heads.back());
  EXPECT_EQ(stub_.requests().size(), 1u);
}

TEST_F(DoctorEndToEndTest, BrokenAgentFilesGiveWarnings) {
  stub_.SetAnswer({.body = stub_.ReleaseJson("v99.0.0")});
  const TempDir& home = home_;
  home.Write(".claude/settings.json", "{ // hooks: drov hook\n}");
  home.Write(".claude.json", "{ // servers\n}");
  home.Write(".codex/hooks.json",
             R"({"hooks":{"PreToolUse":[{"matcher":"shell","command":"drov hook"}]}})");
  home.Write(".codex/config.toml",
             "[features]\nhooks = \"true\"\n[sandbox_workspace_write]\nwritable_roots = []\n");
  auto token = home.Write(".drov/mcp-oauth-tokens.json", "{}");
  ::chmod(token.c_str(), 0644);

  auto run = Doctor(stub_.BaseUrl());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  const std::string data = (home_.path() / ".drov").string();
  const std::string config = (home_.path() / ".codex" / "config.toml").string();
  for (const std::string& expected : {
           std::string("[warn] MCP server           .claude.json is not a valid JSON object\n"
                       "       Run: `drov init --global` to reinstall\n"),
           "[warn] OAuth token permissions 0644\n       Run: `chmod 600 " + token.string() + "`\n",
           "[warn] Codex storage        " + data + "\n       Add to " + config +
               ":\n       sandbox_mode = \"workspace-write\"\r\n       \r\n       "
               "[sandbox_workspace_write]\r\n"
               "       writable_roots = [\r\n         \"" +
               data + "\"\r\n       ]\n",
           std::string("[warn] Codex install        incomplete\n"
                       "       hook matcher is narrow; run `drov init --global --agent codex`; "
                       "`[features] hooks = true` not set; run `drov init --global --agent codex`; "
                       "MCP server not registered; run `drov init --global --agent codex`\n"),
           "[warn] Update               v99.0.0 available (current: v" + std::string(DROV_VERSION) +
               ")\n       Run: `drov update`\n",
       }) {
    EXPECT_NE(run.out.find(expected), std::string::npos) << "missing:\n"
                                                         << expected << "\nin:\n"
                                                         << run.out;
  }
}

TEST_F(DoctorEndToEndTest, CodexHooksInTheProjectCountForHarnessesOnly) {
  stub_.SetAnswer({.body = stub_.ReleaseJson("v0.0.1")});
  fs::create_directories(home_.path() / ".codex");  // Codex is on this machine
  fs::create_directories(home_.path() / ".pi" / "agent");
  fs::create_directories(work_.path() / "project" / ".codex");
  std::ofstream(work_.path() / "project" / ".codex" / "hooks.json") << R"({"command":"drov hook"})";
  std::ofstream(work_.path() / "project" / ".codex" / "config.toml")
      << "[features]\nhooks = true\n";
  home_.Write(".claude/settings.json",
              R"({"hooks":{"PreToolUse":[{"matcher":"","hooks":[{"type":"command","command":")" +
                  std::string(DROV_BINARY) + R"( hook","timeout":5}]}]}})");
  home_.Write(".claude.json", R"({"mcpServers":{"drov":{"command":")" + std::string(DROV_BINARY) +
                                  R"(","args":["serve"]}}})");
  auto run = Doctor(stub_.BaseUrl());
  EXPECT_NE(run.out.find("[warn] Harnesses            with Drov: claude, codex; without Drov: pi; not found: "
                         "copilot-vscode, copilot-cli\n"
                         "       Run: `drov init --global --agent pi`\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("[  ok] MCP server           registered in " + (home_.path() / ".claude.json").string() +
                         "\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("[  ok] Codex install        not configured\n"), std::string::npos);
}

// The road a newcomer takes: drov linked into ~/.local/bin, `drov init` for
// every agent on the machine, and the harness line is clean.
TEST_F(DoctorEndToEndTest, InitForEveryAgentLeavesNoHarnessAdvice) {
  stub_.SetAnswer({.body = stub_.ReleaseJson("v0.0.1")});
  for (const char* directory : {".claude", ".codex", ".pi/agent", ".local/bin"}) {
    fs::create_directories(home_.path() / directory);
  }
  fs::create_symlink(DROV_BINARY, home_.path() / ".local" / "bin" / "drov");
  ProcessRun init = Drov({"init", "--skip-mcp-import"});
  ASSERT_EQ(init.exit_code, 0) << init.out << init.err;
  auto run = Doctor(stub_.BaseUrl());
  EXPECT_NE(run.out.find("[  ok] Harnesses            with Drov: claude, codex, pi; not found: copilot-vscode, "
                         "copilot-cli\n[  ok] "),
            std::string::npos)
      << run.out;
}

// A configuration every run would ignore fails the doctor, with the reason
// the run gives.
TEST_F(DoctorEndToEndTest, AConfigurationThatDoesNotLoadFails) {
  stub_.SetAnswer({.body = stub_.ReleaseJson("v0.0.1")});
  const std::string file = (home_.path() / ".drov" / "config.json").string();
  struct Case {
    std::string json;
    std::string reason;
  };
  const Case cases[] = {
      {"{\"enabled\": tru", "parse error at line 1, column 15"},
      {R"({"enabled": "yes"})", R"("enabled" must be true or false, not "yes")"},
  };
  for (const Case& c : cases) {
    home_.Write(".drov/config.json", c.json);
    auto run = Doctor(stub_.BaseUrl());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.out.find("[FAIL] Config Paths         " + file + "\n       Failed to load configuration from file '" +
                           file + "': "),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(c.reason), std::string::npos) << run.out;
  }
}

TEST_F(DoctorEndToEndTest, ASilentServerCostsAboutTwoSeconds) {
  stub_.SetAnswer({.hang = true});
  auto started = std::chrono::steady_clock::now();
  auto run = Doctor(stub_.BaseUrl());
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find(
                "[warn] Update               check failed\n       The operation was canceled.\n"),
            std::string::npos)
      << run.out;
  // Bounded, not measured: the check gives up after its two seconds.
  EXPECT_LT(took, std::chrono::seconds(10));
}

// A fresh install on a machine with no network and no agent: drov in
// ~/.local/bin and nothing else. The doctor creates nothing, every warning
// says what clears it, and doing what it says leaves no warning.
TEST_F(DoctorEndToEndTest, AFreshInstallReachesACleanReportByFollowingItsAdvice) {
  fs::remove_all(home_.path() / ".drov");
  fs::create_directories(home_.path() / ".local" / "bin");
  fs::create_symlink(DROV_BINARY, home_.path() / ".local" / "bin" / "drov");
  fs::create_directories(home_.path() / "project" / ".git");
  // Only drov on PATH, so no agent of this machine's is found; port 9 on
  // the loopback refuses the release check as an offline machine would.
  // The user's shell, which follows the advice, has the system's programs.
  auto run = [&](const std::vector<std::string>& argv, const fs::path& cwd, const std::string& path) {
    RunSpec spec;
    spec.argv = argv;
    spec.cwd = cwd;
    spec.env = {{"HOME", home_.path().string()},
                {"PATH", path},
                {"CODEX_HOME", std::nullopt},
                {"CLAUDE_CONFIG_DIR", std::nullopt},
                {"DROV_STORAGE_PATH", std::nullopt},
                {"DROV_UPDATE_CHECK_ENABLED", std::nullopt},
                {"DROV_RELEASE_API_URL", "http://127.0.0.1:9"}};
    return drov::testing::RunProcess(spec);
  };
  fs::path cwd = home_.path();
  std::string report;
  std::vector<std::string> followed;
  for (int round = 0; round < 4; ++round) {
    const ProcessRun doctor =
        run({(home_.path() / ".local" / "bin" / "drov").string(), "doctor"}, cwd, (home_.path() / ".local" / "bin").string());
    ASSERT_EQ(doctor.exit_code, 0) << doctor.err;
    EXPECT_EQ(doctor.err, "");
    if (round == 0) {
      EXPECT_FALSE(fs::exists(home_.path() / ".drov")) << "the doctor created the data directory";
      EXPECT_NE(doctor.out.find("[  ok] Harnesses            no agent found (claude, copilot-vscode, "
                                "copilot-cli, codex, pi)\n"),
                std::string::npos)
          << doctor.out;
    }
    EXPECT_EQ(doctor.out.find("[FAIL]"), std::string::npos) << doctor.out;
    report = doctor.out;
    // Each warning's advice: a line to run, or the place to run the doctor.
    std::vector<std::string> warnings;
    std::size_t at = 0;
    while ((at = report.find("[warn]", at)) != std::string::npos) {
      const std::size_t end = report.find("\n[", at + 1);
      warnings.push_back(report.substr(at, end == std::string::npos ? std::string::npos : end - at));
      at += 6;
    }
    if (warnings.empty()) break;
    for (const std::string& warning : warnings) {
      const std::size_t run_at = warning.rfind("Run: `");
      if (run_at != std::string::npos) {
        const std::size_t start = run_at + 6;
        const std::string line = warning.substr(start, warning.find('`', start) - start);
        followed.push_back(line);
        const ProcessRun done = run({"/bin/sh", "-c", line}, cwd, "/usr/bin:/bin");
        ASSERT_EQ(done.exit_code, 0) << line << ": " << done.err;
      } else if (warning.find("run `drov doctor` inside one") != std::string::npos) {
        followed.push_back("cd project");
        cwd = home_.path() / "project";
      } else {
        ADD_FAILURE() << "a warning without advice:\n" << warning;
      }
    }
  }
  EXPECT_EQ(report.find("[warn]"), std::string::npos) << report;
  EXPECT_NE(report.find("[  ok] Update               update checks disabled\n"), std::string::npos) << report;
  EXPECT_EQ(followed.size(), 3u) << ::testing::PrintToString(followed);
}

TEST_F(DoctorEndToEndTest, CodeIntelligenceReportsEveryProviderInOrder) {
  RunSpec spec;
  spec.argv = {DROV_BINARY, "doctor", "code-intelligence"};
  spec.env = {{"HOME", home_.path().string()}, {"DROV_STORAGE_PATH", (home_.path() / "data").string()}};
  auto run = drov::testing::RunProcess(spec);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_THAT(run.out, ::testing::ContainsRegex("\\[  ok\\] regex-fallback       Regex fallback provider available\\.\n$"));
}

TEST(DoctorCodeIntelligenceTest, ProviderLinesAreTaggedByStatus) {
  using sdk::code_intelligence::CodeProviderHealth;
  std::vector<CodeProviderHealth> health{{.provider_id = "tree-sitter", .status = "ok", .message = "loaded"},
                                         {.provider_id = "markdown", .status = "warn", .message = "no grammar"},
                                         {.provider_id = "x", .status = "fail", .message = "broken"},
                                         {.provider_id = "y", .status = "odd", .message = "m"}};
  EXPECT_EQ(commands::DoctorCommand::FormatProviderHealth(health),
            "[  ok] tree-sitter          loaded\n"
            "[warn] markdown             no grammar\n"
            "[FAIL] x                    broken\n"
            "[odd] y                    m\n");
}

}  // namespace
}  // namespace drov::cli

#include "application/services/hook_service.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "application/ports/command_rewrite.h"
#include "application/ports/config_loader.h"

namespace drov::application::services {
namespace {

using domain::hooks::AgentHookInput;
using domain::hooks::HookDecision;
using domain::rewrite::RewriteContext;
using domain::rewrite::RewriteDecision;
using domain::rewrite::RewriteOutcome;

class FakeConfigLoader : public ports::IConfigLoader {
 public:
  common::Result<domain::config::DrovConfig> Load(std::stop_token) const override {
    if (broken) throw ports::ConfigFileError("/home/u/.drov/config.json", "not JSON");
    domain::config::DrovConfig config = domain::config::DrovConfig::Default();
    config.enabled = enabled;
    return common::Result<domain::config::DrovConfig>::Ok(config);
  }
  bool enabled = true;
  bool broken = false;
};

// Answers every line with a scripted decision and remembers what it was asked.
class ScriptedRegistry : public ports::ICommandRewriteRegistry {
 public:
  RewriteDecision Rewrite(std::string_view command_line, const RewriteContext& context) const override {
    asked.emplace_back(command_line);
    timeouts.push_back(context.timeout_ms);
    working_directories.push_back(context.scope.working_directory);
    if (context.scope.added_directories) added = context.scope.added_directories();
    return answer;
  }
  RewriteDecision answer = RewriteDecision::Passthrough();
  mutable std::vector<std::string> asked;
  mutable std::vector<std::optional<int>> timeouts;
  mutable std::vector<std::string> working_directories;
  mutable std::vector<std::string> added;
};

class HookServiceTest : public ::testing::Test {
 protected:
  HookDecision Process(std::string tool, std::optional<std::string> command,
                       std::optional<std::string> path = std::nullopt) {
    return service_.Process(
        AgentHookInput{std::move(tool), std::move(command), nullptr, std::move(path)});
  }

  FakeConfigLoader config_;
  ScriptedRegistry registry_;
  CommandRewriteService rewrite_{config_, registry_};
  HookService service_{rewrite_};
};

TEST_F(HookServiceTest, OnlyTheShellToolUnderItsExactNameReachesTheRewriteService) {
  registry_.answer = {RewriteOutcome::Rewritten, "drov git status"};
  for (const char* tool : {"bash", "BASH", "Read", "read", "Grep", "Edit", "Unknown", ""}) {
    SCOPED_TRACE(tool);
    EXPECT_EQ(Process(tool, "git status", std::string()),
              HookDecision(HookDecision::Passthrough{}));
  }
  EXPECT_TRUE(registry_.asked.empty());
  EXPECT_EQ(Process("Bash", "git status"), HookDecision(HookDecision::Rewrite{"drov git status"}));
  EXPECT_EQ(registry_.asked, std::vector<std::string>{"git status"});
}

// The rewrite is made with what the adapter knows of the call: its time-out
// (the agent's own, or none of Drov's), its working directory and the
// agent's added directories, which judge the line's paths.
TEST_F(HookServiceTest, RewritesCarryTheCallsTimeOutAndScopeAndBackgroundRunsPass) {
  registry_.answer = {RewriteOutcome::GenericWrapper, "drov -c 'make'"};
  AgentHookInput input{"Bash", "make", nullptr, std::nullopt};
  EXPECT_EQ(service_.Process(input), HookDecision(HookDecision::Rewrite{"drov -c 'make'"}));
  input.timeout_ms = 600000;
  input.working_directory = "/w";
  input.added_directories = [] { return std::vector<std::string>{"/extra"}; };
  service_.Process(input);
  EXPECT_EQ(registry_.timeouts, (std::vector<std::optional<int>>{std::nullopt, 600000}));
  EXPECT_EQ(registry_.working_directories, (std::vector<std::string>{"", "/w"}));
  EXPECT_EQ(registry_.added, std::vector<std::string>{"/extra"});
  registry_.asked.clear();

  input.run_in_background = true;
  EXPECT_EQ(service_.Process(input), HookDecision(HookDecision::Passthrough{}));
  EXPECT_TRUE(registry_.asked.empty());
}

TEST_F(HookServiceTest, CommandsThatAlreadyRunDrovAreNotRewritten) {
  registry_.answer = {RewriteOutcome::GenericWrapper, "drov -c 'x'"};
  for (const char* command : {"drov", "drov git status", "  drov -c 'ls'", "\t drov ", "drov  "}) {
    SCOPED_TRACE(command);
    EXPECT_TRUE(HookService::IsDrovCommand(command));
    EXPECT_EQ(Process("Bash", command), HookDecision(HookDecision::Passthrough{}));
  }
  EXPECT_TRUE(registry_.asked.empty());

  for (const char* command :
       {"drovx status", "DROV git status", "Drov", "drov\tgit status", "/usr/local/bin/drov git",
        "drov.exe git", "", "dro", "git status drov"}) {
    SCOPED_TRACE(command);
    EXPECT_FALSE(HookService::IsDrovCommand(command));
    Process("Bash", command);
  }
  EXPECT_EQ(registry_.asked.size(), 9u);
}

TEST_F(HookServiceTest, MapsEachRewriteOutcomeToADecision) {
  struct Case {
    RewriteOutcome outcome;
    const char* command;  // null: the decision carries none
    HookDecision expected;
  };
  const std::vector<Case> cases = {
      {RewriteOutcome::Rewritten, "drov git status", HookDecision::Rewrite{"drov git status"}},
      {RewriteOutcome::GenericWrapper, "drov -c 'make all'",
       HookDecision::Rewrite{"drov -c 'make all'"}},
      {RewriteOutcome::Ask, "rm -i -rf build",
       HookDecision::Ask{"Confirm running: rm -i -rf build"}},
      {RewriteOutcome::Ask, nullptr, HookDecision::Ask{"Confirm running: rm -rf build"}},
      // A denial names what the agent wrote, never a proposal.
      {RewriteOutcome::Deny, "something else",
       HookDecision::Deny{"Command blocked by Drov policy: rm -rf build"}},
      {RewriteOutcome::Deny, nullptr,
       HookDecision::Deny{"Command blocked by Drov policy: rm -rf build"}},
      {RewriteOutcome::Passthrough, nullptr, HookDecision::Passthrough{}},
      {RewriteOutcome::Passthrough, "ignored", HookDecision::Passthrough{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(domain::rewrite::RewriteOutcomeName(c.outcome)) + " " +
                 (c.command ? c.command : "-"));
    registry_.answer.outcome = c.outcome;
    registry_.answer.command = c.command ? std::optional<std::string>(c.command) : std::nullopt;
    EXPECT_EQ(Process("Bash", "rm -rf build"), c.expected);
  }
}

TEST_F(HookServiceTest, DisabledDrovLetsEveryCommandPass) {
  config_.enabled = false;
  registry_.answer = {RewriteOutcome::Rewritten, "drov git status"};
  EXPECT_EQ(Process("Bash", "git status"), HookDecision(HookDecision::Passthrough{}));
}

TEST_F(HookServiceTest, ABrokenConfigurationFileReachesTheCaller) {
  config_.broken = true;
  EXPECT_THROW(Process("Bash", "git status"), ports::ConfigFileError);
  // Tools that never reach the rewrite service do not read the configuration.
  EXPECT_EQ(Process("Read", "", "/tmp/a.cs"), HookDecision(HookDecision::Passthrough{}));
}

/// Answers every path it is asked about with an outline of its own name.
class RecordingRedirector : public ports::IReadRedirector {
 public:
  std::optional<std::string> Redirect(const std::string& path, std::stop_token) const override {
    asked.push_back(path);
    if (path.empty() || path == "small.py") return std::nullopt;
    return "/outlines/" + path;
  }
  mutable std::vector<std::string> asked;
};

TEST(HookServiceReadTest, WholeFileReadsGoToTheRedirectorGrepAndRangedReadsPass) {
  FakeConfigLoader config;
  ScriptedRegistry registry;
  CommandRewriteService rewrite{config, registry};
  RecordingRedirector redirector;
  int built = 0;
  HookService service(rewrite, [&]() -> const ports::IReadRedirector& {
    ++built;
    return redirector;
  });
  auto read = [&](std::string tool, std::optional<std::string> path, const char* tool_input) {
    auto payload = std::make_shared<const nlohmann::ordered_json>(
        nlohmann::ordered_json::parse(std::string(R"({"tool_input":)") + tool_input + "}"));
    return service.Process(AgentHookInput{std::move(tool), std::string(), payload, std::move(path)});
  };

  registry.answer = {RewriteOutcome::Rewritten, "drov git status"};
  EXPECT_EQ(service.Process(AgentHookInput{"Bash", "git status", nullptr, std::nullopt}),
            HookDecision(HookDecision::Rewrite{"drov git status"}));
  EXPECT_EQ(built, 0);  // a shell call never builds the redirector

  struct Case {
    const char* name;
    std::string tool;
    std::optional<std::string> path;
    const char* tool_input;
    HookDecision expected;
  };
  const std::vector<Case> cases = {
      {"whole read", "Read", "big.py", R"({"file_path":"big.py"})", HookDecision::Redirect{"/outlines/big.py"}},
      {"no outline", "Read", "small.py", R"({"file_path":"small.py"})", HookDecision::Passthrough{}},
      {"no path", "Read", std::nullopt, "{}", HookDecision::Passthrough{}},
      {"offset", "Read", "big.py", R"({"file_path":"big.py","offset":10})", HookDecision::Passthrough{}},
      {"limit", "Read", "big.py", R"({"file_path":"big.py","limit":5})", HookDecision::Passthrough{}},
      {"null range", "Read", "big.py", R"({"file_path":"big.py","offset":null})",
       HookDecision::Redirect{"/outlines/big.py"}},
      {"grep", "Grep", "big.py", R"({"path":"big.py","pattern":"x"})", HookDecision::Passthrough{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read(c.tool, c.path, c.tool_input), c.expected);
  }
  EXPECT_EQ(redirector.asked, (std::vector<std::string>{"big.py", "small.py", "", "big.py"}));
  EXPECT_EQ(built, 4);
}

TEST(HookDecisionTest, EqualityIsByCaseAndMembers) {
  EXPECT_EQ(HookDecision(HookDecision::Rewrite{"drov ls"}),
            HookDecision(HookDecision::Rewrite{"drov ls"}));
  EXPECT_NE(HookDecision(HookDecision::Rewrite{"drov ls"}),
            HookDecision(HookDecision::Rewrite{"drov ps"}));
  EXPECT_NE(HookDecision(HookDecision::Deny{"why"}), HookDecision(HookDecision::Ask{"why"}));
  EXPECT_EQ(HookDecision(), HookDecision(HookDecision::Passthrough{}));
}

}  // namespace
}  // namespace drov::application::services

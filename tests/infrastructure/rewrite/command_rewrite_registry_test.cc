#include "infrastructure/rewrite/command_rewrite_registry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "infrastructure/rewrite/rewrite_strategies.h"

namespace drov::infrastructure::rewrite {
namespace {

using domain::rewrite::CommandSegment;
using domain::rewrite::RewriteContext;
using domain::rewrite::RewriteDecision;
using domain::rewrite::RewriteOutcome;

constexpr RewriteOutcome kRewritten = RewriteOutcome::Rewritten;
constexpr RewriteOutcome kWrapped = RewriteOutcome::GenericWrapper;
constexpr RewriteOutcome kPass = RewriteOutcome::Passthrough;

struct Case {
  std::string line;
  RewriteOutcome outcome;
  std::optional<std::string> command;
};

/// Answers a fixed decision for the program word "make", so the registry's
/// handling of Ask and Deny can be seen (no built-in strategy answers them).
class GuardStrategy : public application::ports::ICommandRewriteStrategy {
 public:
  bool CanHandle(std::string_view program) const override { return program == "make"; }
  RewriteDecision Rewrite(const CommandSegment&, const RewriteContext&) const override { return answer; }
  RewriteDecision answer;
};

/// The registry as the composition root builds it: the tool strategies in
/// their order and the generic wrapper. Paths are judged against the test's
/// working directory.
class CommandRewriteRegistryTest : public ::testing::Test {
 protected:
  RewriteDecision Rewrite(const std::string& line, const RewriteContext& context = {}) const {
    return registry_.Rewrite(line, context);
  }

  void ExpectTable(const std::vector<Case>& cases, const RewriteContext& context = {}) const {
    for (const Case& c : cases) {
      EXPECT_EQ(Rewrite(c.line, context), (RewriteDecision{c.outcome, c.command})) << "line: [" << c.line << "]";
    }
  }

  static RewriteContext Context(std::vector<std::string> excluded = {}, bool generic_wrapper = true) {
    RewriteContext context;
    context.exclude_commands = std::move(excluded);
    context.generic_wrapper_enabled = generic_wrapper;
    return context;
  }

  GitRewriteStrategy git_;
  DotnetRewriteStrategy dotnet_;
  WrappingStrategy package_manager_{{"pnpm", "npm", "yarn"}};
  WrappingStrategy tsc_{{"tsc"}};
  DockerRewriteStrategy docker_;
  KubectlRewriteStrategy kubectl_;
  WrappingStrategy wrapper_;
  /// Every program the tables name is startable, except cmake.
  static bool Startable(std::string_view program) { return program != "cmake"; }
  CommandRewriteRegistry registry_{
      {&git_, &dotnet_, &package_manager_, &tsc_, &docker_, &kubectl_}, wrapper_, Startable};
};

TEST_F(CommandRewriteRegistryTest, KeepsTheToolStrategiesInOrderAndCountsTheGenericWrapper) {
  const std::vector<const application::ports::ICommandRewriteStrategy*> expected = {
      &git_, &dotnet_, &package_manager_, &tsc_, &docker_, &kubectl_};
  EXPECT_EQ(registry_.strategies(), expected);
  // Doctor's count: six tool strategies and the fallback.
  EXPECT_EQ(registry_.StrategyCount(), 7u);
  // Only programs given to a wrapping strategy are its own.
  EXPECT_TRUE(package_manager_.CanHandle("yarn"));
  EXPECT_FALSE(package_manager_.CanHandle("tsc"));
  EXPECT_FALSE(wrapper_.CanHandle("ls"));
}

TEST_F(CommandRewriteRegistryTest, ToolSubcommandsBecomeDrovSubcommandsAndTheRestOfTheTableIsWrapped) {
  ExpectTable({
      {"git status", kRewritten, "drov git status"},
      {"git diff", kRewritten, "drov git diff"},
      {"git log -5", kRewritten, "drov git log -5"},
      // The line as written follows the program word.
      {"git   status   -s", kRewritten, "drov git   status   -s"},
      {"git status 2>&1", kRewritten, "drov git status 2>&1"},
      {"dotnet test --no-build", kRewritten, "drov dotnet test --no-build"},
      {"docker logs web", kRewritten, "drov docker logs web"},
      {"kubectl describe pod x", kRewritten, "drov kubectl describe pod x"},
      // Other subcommands the table lets through go to the generic wrapper.
      {"git show HEAD", kWrapped, "drov -c 'git show HEAD'"},
      {"docker images", kWrapped, "drov -c 'docker images'"},
      {"kubectl logs web", kWrapped, "drov -c 'kubectl logs web'"},
      {"npm test", kWrapped, "drov -c 'npm test'"},
      {"tsc --noEmit", kWrapped, "drov -c 'tsc --noEmit'"},
      {"  make all  ", kWrapped, "drov -c 'make all'"},
      {"ls -la", kWrapped, "drov -c 'ls -la'"},
      {"grep -rn 'it''s' src", kWrapped, "drov -c 'grep -rn '\\''it'\\'''\\''s'\\'' src'"},
      // What the table leaves out passes, whatever strategy knows the program.
      {"git commit -m x", kPass, std::nullopt},
      {"git -C repo status", kPass, std::nullopt},
      {"dotnet run", kPass, std::nullopt},
      {"docker run alpine", kPass, std::nullopt},
      {"kubectl apply -f x.yaml", kPass, std::nullopt},
      {"npm install", kPass, std::nullopt},
      {"Git status", kPass, std::nullopt},
      {"vim notes.txt", kPass, std::nullopt},
      {"", kPass, std::nullopt},
      {"   ", kPass, std::nullopt},
  });
}

TEST_F(CommandRewriteRegistryTest, LinesTheRuleRefusesPassAsWritten) {
  ExpectTable({
      {"rm -rf src", kPass, std::nullopt},
      {"timeout 5 git status", kPass, std::nullopt},
      {"git status && rm -rf src", kPass, std::nullopt},
      {"cat ../secret.txt", kPass, std::nullopt},
      {"ls $HOME", kPass, std::nullopt},
      {"ls > out.txt", kPass, std::nullopt},
      {"git status &", kPass, std::nullopt},
      {"cd src && make", kPass, std::nullopt},
  });
}

TEST_F(CommandRewriteRegistryTest, CompoundLinesRewriteSegmentBySegment) {
  ExpectTable({
      {"git status && git diff", kRewritten, "drov git status && drov git diff"},
      {"git status&&git diff", kRewritten, "drov git status && drov git diff"},
      {"git status || ls", kRewritten, "drov git status || drov -c 'ls'"},
      {"ls;", kRewritten, "drov -c 'ls' ;"},
      {"make ; make test", kRewritten, "drov -c 'make' ; drov -c 'make test'"},
      // A pipeline runs as written, the other segments still change.
      {"git log | head -3 && ls", kRewritten, "git log | head -3 && drov -c 'ls'"},
      {"git log | head -3", kPass, std::nullopt},
      {"grep \"a && b\" src && git status", kRewritten, "drov -c 'grep \"a && b\" src' && drov git status"},
      // A compound line is never reported as wrapped.
      {"ls && make", kRewritten, "drov -c 'ls' && drov -c 'make'"},
  });
}

TEST_F(CommandRewriteRegistryTest, ExcludedProgramWordsAndTheGenericWrapperSwitch) {
  ExpectTable(
      {
          {"git status", kPass, std::nullopt},
          {"ls -la", kPass, std::nullopt},
          {"ls && git diff && make", kRewritten, "ls && git diff && drov -c 'make'"},
          {"docker ps", kRewritten, "drov docker ps"},
      },
      Context({"GIT", "ls"}));
  // Without the generic wrapper only tool rewrites and the package-manager
  // and tsc wraps are left.
  ExpectTable(
      {
          {"ls", kPass, std::nullopt},
          {"git show", kPass, std::nullopt},
          {"git status", kRewritten, "drov git status"},
          {"npm test", kWrapped, "drov -c 'npm test'"},
          {"ls && git status", kRewritten, "ls && drov git status"},
          {"ls && make", kPass, std::nullopt},
      },
      Context({}, false));
}

// An agent's time-out for the call rides on every drov call of the line, and
// the Drov program the caller names starts each of them.
TEST_F(CommandRewriteRegistryTest, EveryDrovCallCarriesTheContextsTimeOutAndProgram) {
  RewriteContext context;
  context.timeout_ms = 300000;
  ExpectTable(
      {
          {"git status", kRewritten, "drov --timeout-ms 300000 git status"},
          {"cargo build", kWrapped, "drov --timeout-ms 300000 -c 'cargo build'"},
          {"git diff; make", kRewritten, "drov --timeout-ms 300000 git diff ; drov --timeout-ms 300000 -c 'make'"},
      },
      context);
  context.timeout_ms = 5000;
  context.drov_program = "/opt/drov/bin/drov";
  ExpectTable({{"git status && make", kRewritten,
                "/opt/drov/bin/drov --timeout-ms 5000 git status && /opt/drov/bin/drov --timeout-ms 5000 -c 'make'"}},
              context);
  context.timeout_ms = std::nullopt;
  context.drov_program = "/home/a b/it's/drov";
  ExpectTable({{"cargo build", kWrapped, R"('/home/a b/it'\''s/drov' -c 'cargo build')"}}, context);
}

// A rewrite moves the program out of the agent's shell: a shell function of
// the user's by the same name would become "Cannot start", so only a segment
// whose program Drov can start is rewritten.
TEST_F(CommandRewriteRegistryTest, OnlyProgramsDrovCanStartAreRewritten) {
  ExpectTable({
      {"cmake --build build", kPass, std::nullopt},
      {"ls && cmake --build build", kRewritten, "drov -c 'ls' && cmake --build build"},
  });
  int asked = 0;
  CommandRewriteRegistry registry({&git_, &package_manager_}, wrapper_, [&](std::string_view program) {
    ++asked;
    return program != "git";
  });
  EXPECT_EQ(registry.Rewrite("git status", {}), RewriteDecision::Passthrough());
  EXPECT_EQ(registry.Rewrite("npm test", {}), (RewriteDecision{kWrapped, "drov -c 'npm test'"}));
  // Looked up only for a line the rule lets through.
  asked = 0;
  registry.Rewrite("git push && rm x", {});
  EXPECT_EQ(asked, 0);
}

TEST_F(CommandRewriteRegistryTest, ASegmentDenialDeniesTheWholeLine) {
  GuardStrategy guard;
  CommandRewriteRegistry registry({&git_, &guard}, wrapper_, Startable);
  guard.answer = {RewriteOutcome::Deny, std::nullopt};
  EXPECT_EQ(registry.Rewrite("make", {}), (RewriteDecision{RewriteOutcome::Deny, std::nullopt}));
  EXPECT_EQ(registry.Rewrite("git status && make x && ls", {}),
            (RewriteDecision{RewriteOutcome::Deny, std::nullopt}));
  // Ask is the segment's own answer; in a compound it counts as a change.
  guard.answer = {RewriteOutcome::Ask, "make --dry-run"};
  EXPECT_EQ(registry.Rewrite("make", {}), guard.answer);
  EXPECT_EQ(registry.Rewrite("git log | head ; make", {}), (RewriteDecision{kRewritten, "git log | head ; make --dry-run"}));
}

}  // namespace
}  // namespace drov::infrastructure::rewrite

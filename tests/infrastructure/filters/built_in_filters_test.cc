/*
 * Checks the built-in filter list and the step that compiles it. The list from
 * BuiltInFilters::All() is tested for its overall shape, for being one shared object across
 * threads, and for which filters a command line selects. BuiltInFilters::Compile, which turns a
 * declaration into its compiled form, is run over the whole shared table and over small hand-made
 * definitions, both valid and broken. The exact counts and the first and last ids are pinned, so
 * adding, removing or moving a filter means updating the numbers here too.
 */
#include "infrastructure/filters/built_in_filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "filter_test_support.h"
#include "infrastructure/filters/built_in_filter_table.h"
#include "infrastructure/filters/filter_engine.h"

namespace drov::infrastructure::filters {
namespace {

using domain::filters::CompiledFilterDefinition;
using domain::filters::FilterDefinition;
using domain::filters::FilterScope;
using domain::filters::FilterStage;
using domain::filters::FilterStageKind;

TEST(BuiltInFiltersTest, TableShape) {
  const auto& all = BuiltInFilters::All();
  ASSERT_EQ(all.size(), 67u);
  EXPECT_EQ(all.front().id, "ansi-strip");
  EXPECT_EQ(all.back().id, "liquibase");

  // insert reports false for an id already present, which is how a duplicate is found. The
  // counters are filled in the same pass and compared after the loop, so a total that is off does
  // not say which filter changed.
  std::set<std::string> ids;
  int with_command = 0;
  int guards = 0;
  int stage_patterns = 0;
  int transforms = 0;
  for (const auto& filter : all) {
    EXPECT_TRUE(ids.insert(filter.id).second) << "duplicate " << filter.id;
    EXPECT_TRUE(std::all_of(filter.id.begin(), filter.id.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || c == '-';
    })) << filter.id;
    EXPECT_EQ(filter.scope, FilterScope::kBuiltIn) << filter.id;
    // Comparing two booleans checks both directions: liquibase must merge stderr and no other
    // filter may. The next check does the same for ansi-strip, the one filter tied to no
    // executable.
    EXPECT_EQ(filter.merge_stderr, filter.id == "liquibase") << filter.id;
    EXPECT_EQ(filter.applies_to.empty(), filter.id == "ansi-strip") << filter.id;
    EXPECT_FALSE(filter.description.empty()) << filter.id;
    EXPECT_EQ(filter.compiled_match_command.has_value(), filter.match_command.has_value());
    if (filter.match_command) ++with_command;
    for (const auto& stage : filter.stages) {
      // A compiled regex must exist exactly when its source pattern does, so a pattern cannot be
      // dropped silently and a stage without one cannot gain one.
      EXPECT_EQ(stage.compiled_regex.has_value(), stage.stage.pattern.has_value());
      EXPECT_EQ(stage.compiled_guard.has_value(), stage.stage.guard.has_value());
      if (stage.stage.pattern) ++stage_patterns;
      if (stage.stage.guard) ++guards;
      if (stage.stage.kind == FilterStageKind::kNativeTransform) ++transforms;
      EXPECT_NE(stage.stage.kind, FilterStageKind::kReplace) << filter.id;
      EXPECT_NE(stage.stage.kind, FilterStageKind::kHeadLines) << filter.id;
      // These three kinds need a line or column count to work with; on a stage of another kind a
      // count would be a mistake in the table, so presence must match exactly.
      const bool counts_lines = stage.stage.kind == FilterStageKind::kTruncateLinesAt ||
                                stage.stage.kind == FilterStageKind::kTailLines ||
                                stage.stage.kind == FilterStageKind::kMaxLines;
      EXPECT_EQ(stage.stage.count.has_value(), counts_lines) << filter.id;
    }
  }
  EXPECT_EQ(with_command, 37);
  EXPECT_EQ(stage_patterns, 55);
  EXPECT_EQ(guards, 7);  // the table's six and cargo's
  // The table's sixteen, ctest's, and jest's in place of its line pattern.
  EXPECT_EQ(transforms, 18);
}

TEST(BuiltInFiltersTest, BuiltOncePerProcessEvenWhenThreadsRace) {
  // Sized before the threads start, so each one writes its own element without a lock and no
  // element moves. The results are read only after all the joins.
  std::vector<const void*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = &BuiltInFilters::All(); });
  }
  for (auto& thread : threads) thread.join();
  for (const void* list : seen) EXPECT_EQ(list, &BuiltInFilters::All());
  // Compiled patterns are shared, not recompiled per read.
  EXPECT_EQ(BuiltInFilters::All()[1].compiled_match_command,
            BuiltInFilters::All()[1].compiled_match_command);
}

// Which built-in filters a command reaches depends on their executables and
// on the command patterns, which must mean what they say after translation.
TEST(BuiltInFiltersTest, CommandPatternsSelectTheIntendedFilters) {
  struct Case {
    std::string executable;
    std::string command;
    std::vector<std::string> expected;  // in table order
  };
  // Near misses sit beside the hits: "tofu plan" selects two filters while "tofu planet" selects
  // none, and "git statusx" must not pass for "git status". This catches a pattern that lost its
  // word boundary in translation.
  const std::vector<Case> cases = {
      {"docker", "docker build .", {"docker", "docker-build"}},
      {"docker", "docker buildx build -t app .", {"docker", "docker-build"}},
      {"docker", "docker compose logs web", {"docker", "docker-logs"}},
      {"docker", "docker ps", {"docker"}},
      {"tofu", "tofu plan", {"tofu-plan", "tofu"}},
      {"tofu", "tofu planet", {}},
      {"python3", "python3 -m pytest -q", {"pytest"}},
      {"python3", "python3 -m mypy src", {"mypy"}},
      {"python", "python -m pip install requests", {"pip"}},
      {"npx", "npx jest --ci", {"jest"}},
      {"npx", "npx playwright test", {"playwright"}},
      {"npx", "npx mocha", {"mocha"}},
      {"npm", "npm ci", {"npm-install"}},
      {"npm", "npm test", {}},
      {"git", "git show HEAD", {"git-diff"}},
      {"git", "git status -sb", {"git-status"}},
      {"git", "git statusx", {}},
      {"./gradlew", "./gradlew build", {"gradle"}},
      {"kubectl", "kubectl logs pod/web", {"kubectl", "kubectl-logs"}},
      {"dotnet", "dotnet build -c Release", {"dotnet-msbuild-noise"}},
      {"cargo", "cargo test", {"cargo"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> applicable;
    for (const auto& filter : BuiltInFilters::All()) {
      if (filter.applies_to.empty()) continue;
      const auto& names = filter.applies_to;
      // Executable names are compared whole, so "./gradlew" is found only if the filter lists it
      // in just that form.
      if (std::find(names.begin(), names.end(), c.executable) == names.end()) continue;
      // A filter without a command pattern takes every command of its executables, which is why
      // "docker ps" still reaches docker.
      if (filter.compiled_match_command && !filter.compiled_match_command->IsMatch(c.command)) {
        continue;
      }
      applicable.push_back(filter.id);
    }
    // Vectors compare in order, so this also pins the table order: tofu-plan has to come before
    // the more general tofu.
    EXPECT_EQ(applicable, c.expected) << c.command;
  }
}

// The shared table leaves its patterns to be compiled on first use; this is
// where a pattern that does not compile shows up.
TEST(BuiltInFiltersTest, EveryPatternOfTheTableCompiles) {
  for (const auto& definition : BuiltInFilterDefinitions()) {
    auto compiled = BuiltInFilters::Compile(definition);
    // The message is read only on failure, because a successful result holds no error to ask for.
    EXPECT_TRUE(compiled.IsOk()) << definition.id << ": "
                                 << (compiled.IsOk() ? "" : compiled.Error().message);
  }
}

TEST(BuiltInFiltersTest, CompileKeepsTheDeclarationAndCompilesEveryPattern) {
  FilterDefinition definition;
  definition.id = "mine";
  definition.description = "d";
  definition.applies_to = {"make"};
  definition.match_command = "";
  definition.scope = FilterScope::kUserGlobal;
  definition.merge_stderr = true;
  FilterStage stage;
  stage.kind = FilterStageKind::kOnEmpty;
  stage.pattern = "a+";
  stage.guard = "b";
  // The second stage is left at its defaults, to show that a stage without a pattern compiles and
  // keeps its place without gaining a regex.
  definition.stages = {stage, FilterStage{}};

  auto result = BuiltInFilters::Compile(definition);
  ASSERT_TRUE(result.IsOk());
  const CompiledFilterDefinition& compiled = result.Value();
  EXPECT_EQ(compiled.id, "mine");
  EXPECT_EQ(compiled.description, "d");
  EXPECT_EQ(compiled.applies_to, definition.applies_to);
  EXPECT_EQ(compiled.scope, FilterScope::kUserGlobal);
  EXPECT_TRUE(compiled.merge_stderr);
  // An empty command pattern is a pattern: it matches every command line.
  ASSERT_TRUE(compiled.compiled_match_command.has_value());
  EXPECT_TRUE(compiled.compiled_match_command->IsMatch("anything at all"));
  ASSERT_EQ(compiled.stages.size(), 2u);
  EXPECT_EQ(compiled.stages[0].stage, stage);
  ASSERT_TRUE(compiled.stages[0].compiled_regex.has_value());
  EXPECT_TRUE(compiled.stages[0].compiled_regex->IsMatch("xaax"));
  EXPECT_TRUE(compiled.stages[0].compiled_guard.has_value());
  EXPECT_FALSE(compiled.stages[1].compiled_regex.has_value());

  // A definition with nothing set is valid: it compiles to no stages and no command pattern,
  // unlike the empty pattern above, which is present.
  FilterDefinition empty;
  auto compiled_empty = BuiltInFilters::Compile(empty);
  ASSERT_TRUE(compiled_empty.IsOk());
  EXPECT_TRUE(compiled_empty.Value().stages.empty());
  EXPECT_FALSE(compiled_empty.Value().compiled_match_command.has_value());
}

TEST(BuiltInFiltersTest, AnyInvalidPatternFailsTheWholeCompilation) {
  FilterStage unused_pattern;
  unused_pattern.kind = FilterStageKind::kOnEmpty;  // never uses it
  unused_pattern.pattern = "(unclosed";
  FilterStage bad_guard;
  bad_guard.kind = FilterStageKind::kMatchOutput;
  // This pattern is valid, so only the guard, a reversed character range, can make the compilation
  // fail.
  bad_guard.pattern = "ok";
  bad_guard.guard = "[z-a]";

  FilterDefinition with_bad_stage;
  // The broken pattern is in the second stage, behind a good one, so compilation has to go past
  // the first stage to find it.
  with_bad_stage.stages = {FilterStage{}, unused_pattern};
  FilterDefinition with_bad_guard;
  with_bad_guard.stages = {bad_guard};
  FilterDefinition with_bad_command;
  with_bad_command.match_command = "*git";

  // Each definition has exactly one bad pattern, in a stage, a guard or the command, so no failure
  // can hide that another place went unchecked.
  for (const auto& definition : {with_bad_stage, with_bad_guard, with_bad_command}) {
    const auto result = BuiltInFilters::Compile(definition);
    ASSERT_FALSE(result.IsOk());
    EXPECT_EQ(result.Error().code, "REGEX_INVALID");
  }
}

}  // namespace
}  // namespace drov::infrastructure::filters

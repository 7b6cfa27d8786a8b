#include "application/services/buffered_run_filter_step.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application/services/command_runner_service.h"
#include "application/services/fake_filter_repository.h"
#include "infrastructure/filters/filter_engine.h"
#include "infrastructure/noop/noop_artifact_repository.h"
#include "infrastructure/noop/noop_evidence_ledger.h"
#include "infrastructure/noop/noop_parse_metrics_repository.h"
#include "infrastructure/noop/noop_session_resolver.h"

namespace drov::application::services {
namespace {

using domain::filters::CompiledFilterDefinition;
using domain::filters::FilterStageKind;
using domain::runner::CommandInvocation;
using domain::runner::CommandOutput;
using testing::FakeFilterRepository;
using testing::MakeFilter;
using testing::Stage;

CompiledFilterDefinition Replacing(std::string id, std::string pattern, std::string replacement) {
  return MakeFilter(std::move(id), {"tool"}, std::nullopt,
                    {Stage(FilterStageKind::kReplace, std::move(pattern), std::move(replacement))});
}

CompiledFilterDefinition Announcing(std::string id, std::string pattern, std::string text) {
  return MakeFilter(std::move(id), {"tool"}, std::nullopt,
                    {Stage(FilterStageKind::kMatchOutput, std::move(pattern), std::move(text))});
}

/// The step over a fixed filter list and the real engine.
struct StepHarness {
  explicit StepHarness(std::vector<CompiledFilterDefinition> filters)
      : repository(std::move(filters)), service(repository, engine), step(service, engine) {}

  std::optional<ports::IFilterStep::Filtered> Run(
      std::string_view text, int exit_code = 0,
      const CommandInvocation& invocation = CommandInvocation::Buffered("tool", {"x"}, "tool x"),
      bool text_was_cut = false) const {
    CommandOutput output;
    output.exit_code = exit_code;
    return step.Apply(invocation, output, text, text_was_cut);
  }

  FakeFilterRepository repository;
  infrastructure::filters::FilterEngine engine;
  FilterService service;
  BufferedRunFilterStep step;
};

TEST(BufferedRunFilterStepTest, TheFirstFilterThatChangesTheTextWins) {
  StepHarness h({Replacing("misses", "absent", "-"), Replacing("hits", "noise", "n"),
                 Replacing("later", "text", "T")});
  auto filtered = h.Run("noise in the text");
  ASSERT_TRUE(filtered);
  EXPECT_EQ(filtered->text, "n in the text");
  EXPECT_EQ(filtered->filter_id, "hits");
}

TEST(BufferedRunFilterStepTest, AFilterThatBlanksAnOutputIsPassedOver) {
  StepHarness h({Replacing("blanks", "[\\s\\S]+", " \n"), Replacing("keeps", "long", "short")});
  auto filtered = h.Run("long output");
  ASSERT_TRUE(filtered);
  EXPECT_EQ(filtered->filter_id, "keeps");

  // An output that was blank already may be blanked further.
  auto blank = h.Run("\n\n");
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->filter_id, "blanks");
  EXPECT_EQ(blank->text, " \n");
}

TEST(BufferedRunFilterStepTest, NothingAppliesWhenNoFilterChangesTheText) {
  StepHarness h({Replacing("misses", "absent", "-")});
  EXPECT_FALSE(h.Run("plain output"));
  EXPECT_FALSE(StepHarness({}).Run("plain output"));
}

TEST(BufferedRunFilterStepTest, AFailedRunIsNeverSummedUpAsASuccess) {
  StepHarness h({Announcing("says-ok", "passed", "all tests passed"),
                 Replacing("trims", "passed, ", "")});
  auto succeeded = h.Run("3 passed, 0 failed", 0);
  ASSERT_TRUE(succeeded);
  EXPECT_EQ(succeeded->filter_id, "says-ok");

  auto failed = h.Run("3 passed, 1 failed", 1);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->filter_id, "trims");
  EXPECT_EQ(failed->text, "3 1 failed");
}

/// One token per blank-separated word, at least 1.
class WordCounter : public ports::ITokenCounter {
 public:
  int EstimateTokens(std::string_view text) const override {
    int words = 0;
    bool in_word = false;
    for (char c : text) {
      const bool blank = c == ' ' || c == '\n';
      if (!blank && !in_word) ++words;
      in_word = !blank;
    }
    return words < 1 ? 1 : words;
  }
};

class PrintingRunner : public ports::ICommandRunner {
 public:
  explicit PrintingRunner(std::string text) : text_(std::move(text)) {}
  common::Result<CommandOutput> Run(const CommandInvocation&, std::stop_token) const override {
    return common::Result<CommandOutput>::Ok(
        CommandOutput::Captured(text_, "", 0, std::chrono::milliseconds(1)));
  }

 private:
  std::string text_;
};

class DefaultConfig : public ports::IConfigLoader {
 public:
  common::Result<domain::config::DrovConfig> Load(std::stop_token) const override {
    return common::Result<domain::config::DrovConfig>::Ok(domain::config::DrovConfig{});
  }
};

std::string Words(int n, const std::string& word) {
  std::string text;
  for (int i = 0; i < n; ++i) text += (i ? " " : "") + word;
  return text;
}

TEST(BufferedRunFilterStepTest, TheRunFootsTheSavingOfAFilterAloneAsPassthrough) {
  // 180 words the filter drops and 120 it keeps: 300 tokens down to 120.
  StepHarness h({Replacing("drop-noise", "noise ", "")});
  PrintingRunner runner(Words(180, "noise") + " " + Words(120, "kept"));
  WordCounter counter;
  DefaultConfig config;
  infrastructure::noop::NoopArtifactRepository artifacts;
  infrastructure::noop::NoopEvidenceLedger ledger;
  infrastructure::noop::NoopSessionResolver sessions;
  infrastructure::noop::NoopParseMetricsRepository parse_metrics;
  CommandRunnerService service(runner, {}, counter, artifacts, ledger, sessions, config, h.step,
                               parse_metrics);

  auto result = service.RunBuffered(CommandInvocation::Buffered("tool", {"x"}, "tool x"),
                                    domain::runner::CompressionOptions::Default(), {});

  ASSERT_TRUE(result.IsOk());
  EXPECT_EQ(result.Value().text,
            Words(120, "kept") + "\n[drov: 300\u2192120 tok, -60%, reducer=passthrough]");
}

// A file's content is data: the built-in filters, made for tools' reports,
// leave it alone; a filter of the user's own for the command still applies.
TEST(BufferedRunFilterStepTest, AFileReadGoesThroughTheUsersFiltersOnly) {
  using domain::filters::FilterScope;
  const CommandInvocation read = CommandInvocation::Buffered("cat", {"notes.md"}, "cat notes.md");
  StepHarness built_in({MakeFilter("strip", {"cat"}, std::nullopt,
                                   {Stage(FilterStageKind::kReplace, "---", "")})});
  EXPECT_FALSE(built_in.Run("---\ntitle: x\n---", 0, read));

  StepHarness users({MakeFilter("mine", {"cat"}, std::nullopt,
                                {Stage(FilterStageKind::kReplace, "---", "")},
                                FilterScope::kUserGlobal)});
  auto filtered = users.Run("---\ntitle: x\n---", 0, read);
  ASSERT_TRUE(filtered);
  EXPECT_EQ(filtered->text, "\ntitle: x\n");
  EXPECT_TRUE(filtered->users_own);
}

// One marker at most: a text the reducer cut is not cut again, and within a
// filter only the first cutting stage cuts.
TEST(BufferedRunFilterStepTest, AFilterCutsATextOnce) {
  domain::filters::FilterStage truncate = Stage(FilterStageKind::kTruncateLinesAt);
  truncate.count = 6;
  domain::filters::FilterStage max_lines = Stage(FilterStageKind::kMaxLines);
  max_lines.count = 4;
  StepHarness h({MakeFilter("cuts", {"tool"}, std::nullopt, {truncate, max_lines})});
  std::string text;
  for (int i = 1; i <= 10; ++i) text += "line " + std::to_string(i) + "\n";

  auto once = h.Run(text);
  ASSERT_TRUE(once);
  EXPECT_EQ(once->text,
            "line 1\nline 2\nline 3\nline 4\nline 5\nline 6\n... truncated at 6 lines");
  EXPECT_FALSE(h.Run(text, 0, CommandInvocation::Buffered("tool", {"x"}, "tool x"), true));
}

}  // namespace
}  // namespace drov::application::services

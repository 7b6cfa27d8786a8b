#include "infrastructure/compression/generic_output_compressor.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "application/services/command_runner_service.h"
#include "common/number_format.h"
#include "common/text.h"
#include "infrastructure/compression/stages/ansi_strip_stage.h"
#include "infrastructure/compression/stages/blank_line_collapse_stage.h"
#include "infrastructure/compression/stages/deduplicate_stage.h"
#include "infrastructure/compression/stages/passing_test_filter_stage.h"
#include "infrastructure/compression/stages/progress_filter_stage.h"
#include "infrastructure/compression/tiktoken_token_counter.h"
#include "infrastructure/noop/noop_artifact_repository.h"
#include "infrastructure/noop/noop_evidence_ledger.h"
#include "infrastructure/noop/noop_filter_step.h"
#include "infrastructure/noop/noop_parse_metrics_repository.h"
#include "infrastructure/noop/noop_session_resolver.h"

namespace drov::infrastructure::compression {
namespace {

using domain::runner::CommandInvocation;
using domain::runner::CommandOutput;
using domain::runner::CompressionOptions;
using domain::runner::CompressionResult;

const std::vector<std::string> kAllStages = {"strip-ansi",           "filter-passing-tests",
                                             "collapse-blank-lines", "filter-progress",
                                             "deduplicate",          "truncate"};

/// "<prefix><from>\n...\n<prefix><to>", no final line feed.
std::string Numbered(int from, int to, const std::string& prefix) {
  std::string text;
  for (int i = from; i <= to; ++i) {
    if (i > from) text += '\n';
    text += prefix + std::to_string(i);
  }
  return text;
}

CommandOutput Output(std::string stdout_text, std::string stderr_text = "") {
  return CommandOutput::Captured(std::move(stdout_text), std::move(stderr_text), 0, {});
}

const CommandInvocation& AnyInvocation() {
  static const CommandInvocation kInvocation =
      CommandInvocation::Buffered("make", {"all"}, "make all");
  return kInvocation;
}

/// The generic reducer as the process registers it.
struct Registered {
  TiktokenTokenCounter counter;
  ImportantLineClassifier classifier;
  stages::TruncationStage truncation{CompressionOptions::Default(), classifier};
  stages::AnsiStripStage ansi;
  stages::PassingTestFilterStage passing_tests;
  stages::BlankLineCollapseStage blank_lines;
  stages::ProgressFilterStage progress;
  stages::DeduplicateStage deduplicate;
  GenericOutputCompressor compressor{
      {&ansi, &passing_tests, &blank_lines, &progress, &deduplicate}, truncation, counter};

  CompressionResult Compress(const CommandOutput& output,
                             const CompressionOptions& options = CompressionOptions::Default()) {
    return compressor.Compress(AnyInvocation(), output, options);
  }
};

/// A stage that applies a function.
class FakeStage : public application::ports::ICompressionStage {
 public:
  FakeStage(std::string id, std::function<std::string(std::string_view)> apply)
      : id_(std::move(id)), apply_(std::move(apply)) {}
  const std::string& Id() const override { return id_; }
  std::string Apply(std::string_view text) const override { return apply_(text); }

 private:
  std::string id_;
  std::function<std::string(std::string_view)> apply_;
};

TEST(GenericOutputCompressorTest, AcceptsEveryCommand) {
  Registered r;
  EXPECT_EQ(r.compressor.Id(), "generic");
  EXPECT_TRUE(r.compressor.CanHandle(AnyInvocation()));
  EXPECT_TRUE(r.compressor.CanHandle(CommandInvocation::Buffered("", {}, "")));
}

TEST(GenericOutputCompressorTest, CleansNoisyOutput) {
  Registered r;
  const std::string noisy =
      "\x1B[1mBuilding\x1B[0m project\n"
      "[=====>     ] 45%\n"
      "\u280B\n"
      "\n\n\n\n"
      "Downloading artifact\nDownloading artifact\nDownloading artifact\nDownloading artifact\n"
      "\x1B[31merror\x1B[0m: link failed\n";
  CompressionResult result = r.Compress(Output(noisy));

  EXPECT_EQ(result.text,
            "Building project\n\n"
            "Downloading artifact\n[... \u00d7 4 in all]\n"
            "error: link failed\n");
  EXPECT_EQ(result.reducer_id, "generic");
  EXPECT_EQ(result.stages_applied, kAllStages);
  EXPECT_FALSE(result.was_truncated);
  EXPECT_EQ(result.original_tokens, r.counter.EstimateTokens(noisy));
  EXPECT_EQ(result.compressed_tokens, r.counter.EstimateTokens(result.text));
  EXPECT_LT(result.compressed_tokens, result.original_tokens);
}

TEST(GenericOutputCompressorTest, WorksOnStandardOutputThenStandardError) {
  Registered r;
  EXPECT_EQ(r.Compress(Output("out\n")).text, "out\n");
  EXPECT_EQ(r.Compress(Output("", "boom")).text, "boom");  // no empty line before it
  EXPECT_EQ(r.Compress(Output("out", "err")).text, "out\nerr");
}

TEST(GenericOutputCompressorTest, ListsEveryStageThatDidNotLengthenTheText) {
  Registered r;
  // Nothing to remove: every stage is kept, unchanged.
  CompressionResult plain = r.Compress(Output("alpha\nbeta\n"));
  EXPECT_EQ(plain.text, "alpha\nbeta\n");
  EXPECT_EQ(plain.stages_applied, kAllStages);

  CompressionResult empty = r.Compress(Output(""));
  EXPECT_EQ(empty.text, "");
  EXPECT_EQ(empty.stages_applied, kAllStages);

  // The repeat marker is longer than two copies of "a".
  CompressionResult short_repeats = r.Compress(Output("a\na\na"));
  EXPECT_EQ(short_repeats.text, "a\na\na");
  EXPECT_EQ(short_repeats.stages_applied,
            (std::vector<std::string>{"strip-ansi", "filter-passing-tests", "collapse-blank-lines",
                                      "filter-progress", "truncate"}));
}

// A middle of errors no longer keeps the text whole: whole findings stay
// within a fixed room, one line counts the others by kind, and the cut text
// is adopted.
TEST(GenericOutputCompressorTest, AMiddleOfErrorsIsCutAndCounted) {
  Registered r;
  const std::string text = Numbered(1, 80, "row") + "\n" +
                           Numbered(1, 4000, "error: connection to db-1 refused, attempt ") +
                           "\n" + Numbered(1, 80, "tail");
  CompressionResult result = r.Compress(Output(text));

  EXPECT_LT(result.text.size(), 100u * 1024);
  const size_t note = result.text.find("\n\u2026 ");
  ASSERT_NE(note, std::string::npos);
  EXPECT_NE(result.text.find(" findings omitted: ", note), std::string::npos);
  EXPECT_NE(result.text.find(" \u00d7 error: connection to db-# refused, attempt #\n", note),
            std::string::npos);
  EXPECT_EQ(result.stages_applied, kAllStages);
  EXPECT_TRUE(result.was_truncated);
}

// A file's content goes through no stage that judges lines by their shape:
// it comes back whole, or as its head, one marker and its tail.
TEST(GenericOutputCompressorTest, AFilesContentIsOnlyEverCutToItsHeadAndTail) {
  Registered r;
  const CommandInvocation cat = CommandInvocation::Buffered("cat", {"notes.md"}, "cat notes.md");
  const std::string notes =
      "---\ntitle: x\n---\n\x1B[1mbold\x1B[0m\n\n\n\n[ RUN      ] A.B\n[       OK ] A.B (0 ms)\n"
      "same\nsame\nsame\n=====\n";
  CompressionResult whole = r.compressor.Compress(cat, Output(notes), CompressionOptions::Default());
  EXPECT_EQ(whole.text, notes);
  EXPECT_TRUE(whole.stages_applied.empty());
  EXPECT_FALSE(whole.was_truncated);

  const std::string long_file = Numbered(1, 600, "same line ");
  CompressionResult cut =
      r.compressor.Compress(cat, Output(long_file), CompressionOptions::Default());
  EXPECT_EQ(cut.text, Numbered(1, 80, "same line ") + "\n[lines 81\u2013520 omitted]\n" +
                          Numbered(521, 600, "same line "));
  EXPECT_EQ(cut.stages_applied, std::vector<std::string>{"truncate"});
  EXPECT_TRUE(cut.was_truncated);
}

// A stage that answers "unchanged" without copying must answer as its Apply.
TEST(GenericOutputCompressorTest, StagesTellAChangeAsTheirApplyMakesIt) {
  Registered r;
  const std::string texts[] = {
      "plain\ntext",
      "\x1B[31mred\x1B[0m",
      "\x1B[?25l kept",
      "a\n\n\nb",
      "a\r\n\r\n\r\nb",
      "a\n\nb",
      "x\n[===>  ] 45%\ny",
      "---\n...\n",
      "same\nsame\nsame",
      "same\nsame\nother",
      "1..2\nok 1 - a\nok 2 - b",
      "  3 passing (2ms)\n    \u2714 adds",
      "",
  };
  const application::ports::ICompressionStage* stages[] = {&r.ansi, &r.passing_tests,
                                                           &r.blank_lines, &r.progress,
                                                           &r.deduplicate};
  for (const auto* stage : stages) {
    for (const std::string& text : texts) {
      const std::string applied = stage->Apply(text);
      const std::optional<std::string> changed = stage->ApplyIfChanged(text);
      EXPECT_EQ(changed.has_value(), applied != text) << stage->Id() << ": " << text;
      if (changed) {
        EXPECT_EQ(*changed, applied) << stage->Id();
      }
    }
  }
}

TEST(GenericOutputCompressorTest, TruncatesWithTheRegisteredLimitsWhateverTheOptions) {
  Registered r;
  CompressionOptions options;
  options.max_head_lines = 1;
  options.max_tail_lines = 1;
  options.max_total_lines = 3;
  const std::string text = Numbered(1, 501, "row");

  EXPECT_EQ(r.Compress(Output(Numbered(1, 500, "row")), options).text, Numbered(1, 500, "row"));
  CompressionResult result = r.Compress(Output(text), options);
  EXPECT_TRUE(result.was_truncated);
  EXPECT_EQ(result.stages_applied, kAllStages);
  EXPECT_EQ(common::SplitLines(result.text).size(), 161u);
}

TEST(GenericOutputCompressorTest, KeepsAStageResultByItsLengthInUtf16Units) {
  TiktokenTokenCounter counter;
  ImportantLineClassifier classifier;
  stages::TruncationStage truncation(CompressionOptions::Default(), classifier);
  // "é" is one unit in two bytes; "ab" two units in two bytes; an emoji two
  // units in four bytes.
  FakeStage widen("widen", [](std::string_view) { return std::string("ab"); });
  FakeStage same_units("emoji", [](std::string_view) { return std::string("\U0001F600"); });
  FakeStage shrink("shrink", [](std::string_view) { return std::string("z"); });
  GenericOutputCompressor compressor({&widen, &same_units, &shrink}, truncation, counter);

  CompressionResult from_one_unit =
      compressor.Compress(AnyInvocation(), Output("\u00E9"), CompressionOptions::Default());
  EXPECT_EQ(from_one_unit.text, "z");
  EXPECT_EQ(from_one_unit.stages_applied, (std::vector<std::string>{"shrink", "truncate"}));

  CompressionResult from_two_units =
      compressor.Compress(AnyInvocation(), Output("xy"), CompressionOptions::Default());
  EXPECT_EQ(from_two_units.text, "z");
  EXPECT_EQ(from_two_units.stages_applied,
            (std::vector<std::string>{"widen", "emoji", "shrink", "truncate"}));
}

TEST(GenericOutputCompressorTest, AFailingStageEndsTheCall) {
  TiktokenTokenCounter counter;
  ImportantLineClassifier classifier;
  stages::TruncationStage truncation(CompressionOptions::Default(), classifier);
  FakeStage broken(
      "broken", [](std::string_view) -> std::string { throw std::runtime_error("stage broke"); });
  GenericOutputCompressor compressor({&broken}, truncation, counter);
  EXPECT_THROW(compressor.Compress(AnyInvocation(), Output("x"), CompressionOptions::Default()),
               std::runtime_error);
}

TEST(GenericOutputCompressorTest, ConcurrentCallsKeepTheirOwnOutcome) {
  Registered r;
  const std::string long_text = Numbered(1, 2000, "row");
  const std::string short_text = Numbered(1, 20, "row");
  auto run = [&](const std::string& text, bool truncated) {
    for (int i = 0; i < 40; ++i) {
      CompressionResult result = r.Compress(Output(text));
      ASSERT_EQ(result.was_truncated, truncated);
      ASSERT_EQ(result.text.size() < text.size(), truncated);
    }
  };
  std::thread long_calls(run, std::cref(long_text), true);
  std::thread short_calls(run, std::cref(short_text), false);
  long_calls.join();
  short_calls.join();
}

// ---------------------------------------------------------------------------
// Through the command runner service, as a buffered run uses it.
// ---------------------------------------------------------------------------

class FixedRunner : public application::ports::ICommandRunner {
 public:
  std::string stdout_text;
  std::string stderr_text;

  common::Result<CommandOutput> Run(const CommandInvocation&, std::stop_token) const override {
    return common::Result<CommandOutput>::Ok(Output(stdout_text, stderr_text));
  }
};

class DefaultConfig : public application::ports::IConfigLoader {
 public:
  common::Result<domain::config::DrovConfig> Load(std::stop_token) const override {
    return common::Result<domain::config::DrovConfig>::Ok(domain::config::DrovConfig());
  }
};

struct BufferedRun {
  Registered registered;
  FixedRunner runner;
  DefaultConfig config;
  noop::NoopArtifactRepository artifacts;
  noop::NoopEvidenceLedger ledger;
  noop::NoopSessionResolver sessions;
  noop::NoopFilterStep filters;
  noop::NoopParseMetricsRepository parse_metrics;

  std::string Run(std::string stdout_text, std::string stderr_text = "") {
    runner.stdout_text = std::move(stdout_text);
    runner.stderr_text = std::move(stderr_text);
    application::services::CommandRunnerService service(runner, {&registered.compressor},
                                                        registered.counter, artifacts, ledger,
                                                        sessions, config, filters, parse_metrics);
    auto result = service.RunBuffered(AnyInvocation(), CompressionOptions::Default(), {});
    EXPECT_TRUE(result.IsOk());
    return result.IsOk() ? result.Value().text : "";
  }
};

TEST(GenericCompressionThroughServiceTest, LongOutputGetsTruncatedAndFooted) {
  BufferedRun run;
  std::string output;
  for (int i = 1; i <= 5000; ++i) output += std::to_string(i) + "\n";
  const std::string text = run.Run(output);

  const size_t footer_at = text.rfind("\n[drov: ");
  ASSERT_NE(footer_at, std::string::npos) << text.substr(text.size() - 200);
  const std::string body = text.substr(0, footer_at);
  // Bare numbers, 400 to 599 among them, are nothing to keep.
  EXPECT_NE(body.find("\n80\n[4841 lines omitted, 0 safety-relevant lines preserved]\n4922\n"),
            std::string::npos);
  EXPECT_TRUE(body.ends_with("\n5000"));  // trailing line feed gone before the footer

  const int before = run.registered.counter.EstimateTokens(output);
  const int after = run.registered.counter.EstimateTokens(body + "\n");
  std::smatch m;
  const std::string footer = text.substr(footer_at + 1);
  ASSERT_TRUE(std::regex_match(
      footer, m, std::regex("\\[drov: (\\d+)\u2192(\\d+) tok, -(\\d+)%, reducer=generic\\]")))
      << footer;
  EXPECT_EQ(std::stoi(m[1]), before);
  EXPECT_EQ(std::stoi(m[2]), after);
  EXPECT_EQ(std::stoi(m[3]),
            static_cast<int>(common::RoundHalfToEven((1.0 - double(after) / before) * 100)));
}

TEST(GenericCompressionThroughServiceTest, SmallOrIrreducibleOutputPassesUnfooted) {
  BufferedRun run;
  EXPECT_EQ(run.Run("hi\n"), "hi\n");

  // Well above 50 tokens but nothing the generic stages remove.
  std::string prose;
  for (int i = 1; i <= 30; ++i)
    prose += "step " + std::to_string(i) + " copies file_" + std::to_string(i) + ".txt\n";
  EXPECT_EQ(run.Run(prose), prose);
}

TEST(GenericCompressionThroughServiceTest, NoisyStandardErrorIsCleaned) {
  BufferedRun run;
  std::string progress;
  for (int i = 0; i <= 100; i += 5)
    progress += "[" + std::string(i / 5, '=') + ">] " + std::to_string(i) + "%\n";
  const std::string text = run.Run("compiled 12 files", progress + "\x1B[33mdone\x1B[0m\n");
  EXPECT_TRUE(text.starts_with("compiled 12 files\ndone\n[drov: ")) << text;
  EXPECT_TRUE(text.ends_with(", reducer=generic]")) << text;
}

}  // namespace
}  // namespace drov::infrastructure::compression

#include "application/services/command_runner_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/cancellation.h"
#include "infrastructure/noop/noop_artifact_repository.h"
#include "infrastructure/noop/noop_evidence_ledger.h"
#include "infrastructure/noop/noop_filter_step.h"
#include "infrastructure/noop/noop_parse_metrics_repository.h"
#include "infrastructure/noop/noop_session_resolver.h"
#include "infrastructure/runner/process_command_runner.h"

namespace drov::application::services {
namespace {

using common::Error;
using common::Guid;
using common::Result;
using domain::metrics::ParseMetricsRecord;
using domain::metrics::ParseTier;
using domain::runner::BufferedRunOutput;
using domain::runner::CommandInvocation;
using domain::runner::CommandMetricsRecord;
using domain::runner::CommandOutput;
using domain::runner::CompressionOptions;
using domain::runner::CompressionResult;
using domain::runner::ToolRunMode;
using domain::sessions::ArtifactRef;
using domain::sessions::ContextSession;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

/// "w w w ..." with n words.
std::string Words(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += i == 0 ? "w" : " w";
  return text;
}

/// One token per blank-separated word, at least 1: texts of a known size.
class WordCounter : public ports::ITokenCounter {
 public:
  int EstimateTokens(std::string_view text) const override {
    int words = 0;
    bool in_word = false;
    for (char c : text) {
      const bool blank = c == ' ' || c == '\n' || c == '\t';
      if (!blank && !in_word) ++words;
      in_word = !blank;
    }
    return words < 1 ? 1 : words;
  }
};

class FakeRunner : public ports::ICommandRunner {
 public:
  Result<CommandOutput> result = Result<CommandOutput>::Ok(CommandOutput{});
  mutable std::vector<CommandInvocation> calls;

  Result<CommandOutput> Run(const CommandInvocation& invocation, std::stop_token) const override {
    calls.push_back(invocation);
    return result;
  }
};

class FakeCompressor : public ports::IOutputCompressor {
 public:
  FakeCompressor(std::string id, bool accepts) : id_(std::move(id)), accepts_(accepts) {}

  /// What Compress returns; by default the output's stdout with `reduce_to`
  /// words.
  std::function<CompressionResult(const CommandOutput&)> compress;
  mutable int calls = 0;

  const std::string& Id() const override { return id_; }
  bool CanHandle(const CommandInvocation&) const override { return accepts_; }
  CompressionResult Compress(const CommandInvocation&, const CommandOutput& output,
                             const CompressionOptions&) const override {
    ++calls;
    return compress(output);
  }

  void ReduceTo(int words, bool truncated = false) {
    compress = [this, words, truncated](const CommandOutput& output) {
      return CompressionResult::From(Words(words), WordCounter().EstimateTokens(output.stdout_text),
                                     words, id_, {"stage"}, truncated);
    };
  }

 private:
  std::string id_;
  bool accepts_;
};

class FakeArtifacts : public ports::IArtifactRepository {
 public:
  struct Stored {
    std::string content;
    std::string mime_type;
    Guid session_id;
  };
  bool fail = false;
  Guid id = Guid::NewGuid();
  mutable std::vector<Stored> stored;

  Result<ArtifactRef> Store(std::string_view content, std::string_view mime_type,
                            const Guid& session_id, std::stop_token) const override {
    if (fail) return Result<ArtifactRef>::Fail(Error("storage.io_error", "disk full"));
    stored.push_back({std::string(content), std::string(mime_type), session_id});
    ArtifactRef ref;
    ref.id = id;
    return Result<ArtifactRef>::Ok(ref);
  }
  Result<std::vector<ArtifactRef>> ListForSession(const Guid&, std::stop_token) const override {
    return Result<std::vector<ArtifactRef>>::Ok({});
  }
};

class FakeLedger : public ports::IEvidenceLedger {
 public:
  bool raise = false;
  mutable std::vector<CommandMetricsRecord> records;

  void RecordToolCall(const domain::sessions::ToolCallRecord&, std::stop_token) const override {}
  void RecordCommandMetrics(const CommandMetricsRecord& record, std::stop_token) const override {
    if (raise) throw std::runtime_error("database is locked");
    records.push_back(record);
  }
};

class FakeSessions : public ports::ISessionResolver {
 public:
  std::function<Result<ContextSession>()> resolve;
  ContextSession session;

  FakeSessions() {
    resolve = [this] { return Result<ContextSession>::Ok(session); };
  }
  Result<ContextSession> Resolve(const domain::sessions::SessionResolveOptions& options,
                                 std::stop_token) const override {
    EXPECT_TRUE(options.create_if_missing);
    EXPECT_FALSE(options.explicit_session_id || options.ombrix_agent_session_id ||
                 options.project_root);
    return resolve();
  }
};

class FakeConfig : public ports::IConfigLoader {
 public:
  enum class Mode { kLoads, kFails, kRaises };
  Mode mode = Mode::kLoads;
  bool show_compression_metadata = true;

  Result<domain::config::DrovConfig> Load(std::stop_token) const override {
    if (mode == Mode::kRaises) throw ports::ConfigFileError("/home/u/.drov/config.json", "not JSON");
    if (mode == Mode::kFails) {
      return Result<domain::config::DrovConfig>::Fail(Error("config", "unreadable"));
    }
    domain::config::DrovConfig config;
    config.show_compression_metadata = show_compression_metadata;
    return Result<domain::config::DrovConfig>::Ok(config);
  }
};

class FakeFilterStep : public ports::IFilterStep {
 public:
  std::function<std::optional<Filtered>(std::string_view)> apply = [](std::string_view) {
    return std::optional<Filtered>();
  };
  mutable std::vector<std::string> inputs;
  mutable std::vector<bool> cut_flags;

  std::optional<Filtered> Apply(const CommandInvocation&, const CommandOutput&,
                                std::string_view current_text, bool text_was_cut) const override {
    inputs.emplace_back(current_text);
    cut_flags.push_back(text_was_cut);
    return apply(current_text);
  }
};

class FakeParseMetrics : public ports::IParseMetricsRepository {
 public:
  bool raise = false;
  mutable std::vector<ParseMetricsRecord> records;

  void Record(const ParseMetricsRecord& record, std::stop_token) const override {
    if (raise) throw std::runtime_error("disk I/O error");
    records.push_back(record);
  }
  std::vector<ParseMetricsRecord> Query(int32_t, std::stop_token) const override { return {}; }
};

/// The service with fakes for every dependency; the compressor list is chosen
/// per test.
struct Harness {
  FakeRunner runner;
  WordCounter counter;
  FakeArtifacts artifacts;
  FakeLedger ledger;
  FakeSessions sessions;
  FakeConfig config;
  FakeFilterStep filters;
  FakeParseMetrics parse_metrics;
  CommandInvocation invocation =
      CommandInvocation::Buffered("tool", {"sub", "--flag"}, "tool sub --flag");

  CommandRunnerService Service(std::vector<const ports::IOutputCompressor*> compressors) {
    return CommandRunnerService(runner, std::move(compressors), counter, artifacts, ledger,
                                sessions, config, filters, parse_metrics);
  }

  void Prints(std::string stdout_text, std::string stderr_text = "", int exit_code = 0) {
    runner.result = Result<CommandOutput>::Ok(
        CommandOutput::Captured(std::move(stdout_text), std::move(stderr_text), exit_code,
                                milliseconds(1999) + std::chrono::microseconds(900)));
  }

  BufferedRunOutput RunOk(std::vector<const ports::IOutputCompressor*> compressors,
                          const CompressionOptions& options = CompressionOptions::Default()) {
    auto result = Service(std::move(compressors)).RunBuffered(invocation, options, {});
    if (!result.IsOk()) {
      ADD_FAILURE() << result.Error().code << ": " << result.Error().message;
      return {};
    }
    return result.Value();
  }
};

TEST(CommandRunnerServiceTest, ReducesOnlyAboveTheThresholdAndFootsOnlyASaving) {
  struct Case {
    int words;
    int reduced_to;
    bool reducer_called;
    const char* footer;  // nullptr: the full text comes back unchanged
    const char* reducer_id;
  };
  const Case cases[] = {
      {50, 10, false, nullptr, "passthrough"},
      {51, 51, true, nullptr, "passthrough"},
      {51, 60, true, nullptr, "passthrough"},
      {400, 150, true, "[drov: 400\u2192150 tok, -62%, reducer=fake]", "fake"},  // 62.5 -> 62
      {400, 50, true, "[drov: 400\u219250 tok, -88%, reducer=fake]", "fake"},    // 87.5 -> 88
      // 57 words and a 5-word footer cost more than the 60 of the raw text:
      // the text comes back as printed, and so it is recorded.
      {60, 57, true, nullptr, "passthrough"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    Harness h;
    h.Prints(Words(c.words));
    FakeCompressor reducer("fake", true);
    reducer.ReduceTo(c.reduced_to);

    BufferedRunOutput output = h.RunOk({&reducer});

    EXPECT_EQ(reducer.calls, c.reducer_called ? 1 : 0);
    const int kept = c.footer != nullptr ? c.reduced_to : c.words;
    const std::string expected = c.footer == nullptr ? Words(kept) : Words(kept) + "\n" + c.footer;
    EXPECT_EQ(output.text, expected);
    ASSERT_EQ(h.ledger.records.size(), 1u);
    EXPECT_EQ(h.ledger.records[0].reducer_id, c.reducer_id);
    EXPECT_EQ(h.ledger.records[0].original_tokens, c.words);
    EXPECT_EQ(h.ledger.records[0].compressed_tokens, kept);
  }
}

TEST(CommandRunnerServiceTest, OutputComesBackAsPrintedWhenOnlyWhiteSpaceWent) {
  // The counter takes each carriage return for a word: dropping them costs
  // fewer tokens, yet nothing of the output went, so nothing is changed.
  Harness h;
  std::string raw = Words(100);
  for (int i = 0; i < 10; ++i) raw += " \r";
  h.Prints(raw);
  FakeCompressor reducer("fake", true);
  reducer.compress = [](const CommandOutput&) {
    return CompressionResult::From(Words(100), 110, 100, "fake", {}, false);
  };
  EXPECT_EQ(h.RunOk({&reducer}).text, raw);
}

TEST(CommandRunnerServiceTest, FooterFollowsTheTextWithoutItsTrailingWhiteSpace) {
  Harness h;
  h.Prints(Words(100));
  FakeCompressor reducer("fake", true);
  reducer.compress = [](const CommandOutput&) {
    return CompressionResult::From("short text \n\n", 100, 2, "fake/finer", {}, false);
  };
  EXPECT_EQ(h.RunOk({&reducer}).text,
            "short text\n[drov: 100\u21922 tok, -98%, reducer=fake/finer]");
}

TEST(CommandRunnerServiceTest, TextJoinsStandardErrorAfterALineFeed) {
  struct Case {
    const char* out;
    const char* err;
    const char* text;
  };
  // Standard error alone does not start with an empty line.
  const Case cases[] = {{"a\n", "", "a\n"}, {"a", "b", "a\nb"}, {"", "b\n", "b\n"}};
  for (const Case& c : cases) {
    Harness h;
    h.Prints(c.out, c.err);
    EXPECT_EQ(h.RunOk({}).text, c.text);
  }
}

TEST(CommandRunnerServiceTest, ReducerGetsTheCapturedRecordAndTheFirstAcceptingOneWins) {
  Harness h;
  h.Prints(Words(60), "err");
  FakeCompressor refuses("refuses", false);
  FakeCompressor first("first", true);
  FakeCompressor second("second", true);
  second.ReduceTo(1);
  first.compress = [](const CommandOutput& output) {
    EXPECT_EQ(output.stderr_text, "err");
    return CompressionResult::From("x", 61, 1, "first", {}, false);
  };
  EXPECT_EQ(h.RunOk({&refuses, &first, &second}).text,
            "x\n[drov: 61\u21921 tok, -98%, reducer=first]");
  EXPECT_EQ(second.calls, 0);
}

TEST(CommandRunnerServiceTest, NoAcceptingReducerFailsOnlyAboveTheThreshold) {
  Harness h;
  FakeCompressor refuses("refuses", false);
  h.Prints(Words(51));
  auto result = h.Service({&refuses}).RunBuffered(h.invocation, CompressionOptions::Default(), {});
  ASSERT_FALSE(result.IsOk());
  EXPECT_EQ(result.Error(), Error("NO_COMPRESSOR", "No compressor registered."));
  EXPECT_TRUE(h.ledger.records.empty());
  EXPECT_TRUE(h.parse_metrics.records.empty());

  h.Prints(Words(50));
  EXPECT_EQ(h.RunOk({&refuses}).text, Words(50));
  // No reducer registered at all: the output goes through unreduced.
  h.Prints(Words(500));
  EXPECT_EQ(h.RunOk({}).text, Words(500));
}

TEST(CommandRunnerServiceTest, FilterStepSeesTheReducedTextAndItsSavingIsFooted) {
  Harness h;
  h.Prints(Words(300));
  FakeCompressor reducer("fake", true);
  reducer.ReduceTo(300);  // not shorter: not adopted
  h.filters.apply = [](std::string_view) {
    return std::optional<ports::IFilterStep::Filtered>({Words(120), "my-filter"});
  };

  BufferedRunOutput output = h.RunOk({&reducer});

  EXPECT_EQ(output.text, Words(120) + "\n[drov: 300\u2192120 tok, -60%, reducer=passthrough]");
  ASSERT_EQ(h.parse_metrics.records.size(), 1u);
  EXPECT_EQ(h.parse_metrics.records[0].filter_id, "my-filter");
  EXPECT_EQ(h.ledger.records[0].compressed_tokens, 120);
}

// A small output gets no footer, so a filter's change of it is not made:
// the agent gets exactly what was printed.
TEST(CommandRunnerServiceTest, SmallOutputComesBackAsPrintedWhateverAFilterMade) {
  Harness h;
  h.Prints(Words(10));
  h.filters.apply = [](std::string_view) {
    return std::optional<ports::IFilterStep::Filtered>({Words(2), "f"});
  };
  EXPECT_EQ(h.RunOk({}).text, Words(10));
  EXPECT_EQ(h.filters.inputs, std::vector<std::string>{Words(10)});
  EXPECT_EQ(h.ledger.records[0].reducer_id, "passthrough");
  EXPECT_EQ(h.parse_metrics.records[0].filter_id, std::nullopt);

  // A filter of the user's own is applied as written.
  Harness users;
  users.Prints(Words(10));
  users.filters.apply = [](std::string_view) {
    return std::optional<ports::IFilterStep::Filtered>({Words(2), "mine", true});
  };
  EXPECT_EQ(users.RunOk({}).text, Words(2));
}

// A text the truncation stage cut to its marker is not cut again by a
// filter; one a tool reducer shortened without a marker still may be.
TEST(CommandRunnerServiceTest, FiltersHearWhetherTheTruncationCutTheText) {
  struct Case {
    std::vector<std::string> stages;
    bool truncated;
    bool cut;
  };
  const Case cases[] = {
      {{"strip-ansi", "truncate"}, true, true},
      {{"strip-ansi", "truncate"}, false, false},
      {{"parse-diff"}, true, false},
  };
  for (const Case& c : cases) {
    Harness h;
    h.Prints(Words(300));
    FakeCompressor reducer("fake", true);
    reducer.compress = [&c](const CommandOutput&) {
      return CompressionResult::From(Words(100), 300, 100, "fake", c.stages, c.truncated);
    };
    h.RunOk({&reducer});
    EXPECT_EQ(h.filters.cut_flags, std::vector<bool>{c.cut}) << c.stages.back();
  }
}

TEST(CommandRunnerServiceTest, FooterNeedsBothTheOptionsAndTheConfiguration) {
  struct Case {
    FakeConfig::Mode mode;
    bool configured;
    bool option;
    bool footer;
  };
  const Case cases[] = {
      {FakeConfig::Mode::kLoads, true, true, true},
      {FakeConfig::Mode::kLoads, false, true, false},
      {FakeConfig::Mode::kLoads, true, false, false},
      {FakeConfig::Mode::kFails, false, true, true},   // the default configuration says yes
      {FakeConfig::Mode::kRaises, false, true, true},  // the options stand unchanged
  };
  for (const Case& c : cases) {
    Harness h;
    h.config.mode = c.mode;
    h.config.show_compression_metadata = c.configured;
    h.Prints(Words(100));
    FakeCompressor reducer("fake", true);
    reducer.ReduceTo(10);
    CompressionOptions options;
    options.show_compression_metadata = c.option;
    const std::string text = h.RunOk({&reducer}, options).text;
    EXPECT_EQ(text.find("[drov: ") != std::string::npos, c.footer)
        << static_cast<int>(c.mode) << c.configured << c.option;
  }
}

TEST(CommandRunnerServiceTest, TimedOutRunEndsWithTheTimeOutLine) {
  struct Case {
    const char* out;
    milliseconds timeout;
    nanoseconds duration;
    const char* text;
  };
  const Case cases[] = {
      {"", std::chrono::seconds(30), nanoseconds(30'016'400'000),
       "[drov: command timed out after 30s; killed process; exit=124; elapsed=30.016s]"},
      {"partial \n\n", milliseconds(1500), nanoseconds(1'500'000'000),
       "partial\n[drov: command timed out after 1.5s; killed process; exit=124; elapsed=1.5s]"},
      {" \n", milliseconds(250), nanoseconds(251'600'000),
       "[drov: command timed out after 0.25s; killed process; exit=124; elapsed=0.252s]"},
  };
  for (const Case& c : cases) {
    Harness h;
    h.invocation.timeout = c.timeout;
    h.runner.result =
        Result<CommandOutput>::Ok(CommandOutput::CreateTimedOut(c.duration, c.out, ""));
    BufferedRunOutput output = h.RunOk({});
    EXPECT_EQ(output.text, c.text);
    EXPECT_EQ(output.exit_code, 124);
  }
}

// Whatever text is adopted, a reducer's built from the captured streams or
// a filter's that cut lines, the time-out line is part of the result.
TEST(CommandRunnerServiceTest, TimeOutLineSurvivesReducersAndFilters) {
  const std::string line =  // 10 words
      "[drov: command timed out after 30s; killed process; exit=124; elapsed=0.1s]";
  struct Case {
    bool reduce;           // a reducer cuts the 90 words to 5
    const char* filtered;  // nullptr: no filter applies
    std::string text;
  };
  const Case cases[] = {
      {true, nullptr, Words(5) + "\n" + line + "\n[drov: 90\u219215 tok, -83%, reducer=fake]"},
      {false, "cut \n", "cut\n" + line + "\n[drov: 90\u219211 tok, -88%, reducer=passthrough]"},
      {false, " ", line + "\n[drov: 90\u219210 tok, -89%, reducer=passthrough]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Harness h;
    h.runner.result =
        Result<CommandOutput>::Ok(CommandOutput::CreateTimedOut(milliseconds(100), Words(80), ""));
    FakeCompressor reducer("fake", true);
    reducer.ReduceTo(5);
    if (c.filtered != nullptr) {
      h.filters.apply = [&c](std::string_view) {
        return std::optional<ports::IFilterStep::Filtered>({c.filtered, "f"});
      };
    }
    std::vector<const ports::IOutputCompressor*> reducers;
    if (c.reduce) reducers.push_back(&reducer);
    const BufferedRunOutput output = h.RunOk(reducers);
    EXPECT_EQ(output.text, c.text);
    EXPECT_EQ(output.exit_code, 124);
  }
}

TEST(CommandRunnerServiceTest, RecordsCommandAndParseMetricsOfTheRun) {
  Harness h;
  h.Prints(Words(3), "", 7);
  BufferedRunOutput output = h.RunOk({});
  EXPECT_EQ(output.exit_code, 7);

  ASSERT_EQ(h.ledger.records.size(), 1u);
  const CommandMetricsRecord& metrics = h.ledger.records[0];
  EXPECT_EQ(metrics.session_id, h.sessions.session.id);
  EXPECT_EQ(metrics.command, "tool sub --flag");
  EXPECT_EQ(metrics.exit_code, 7);
  EXPECT_EQ(metrics.duration_ms, 1999);  // 1999.9 ms, fraction cut off
  EXPECT_EQ(metrics.original_tokens, 3);
  EXPECT_EQ(metrics.compressed_tokens, 3);
  EXPECT_EQ(metrics.reducer_id, "passthrough");
  EXPECT_FALSE(metrics.tee_artifact_id);

  ASSERT_EQ(h.parse_metrics.records.size(), 1u);
  const ParseMetricsRecord& parse = h.parse_metrics.records[0];
  EXPECT_EQ(parse.run_id, metrics.id.ToStringD());
  EXPECT_EQ(parse.executable, "tool");
  EXPECT_EQ(parse.arguments, "sub --flag");
  EXPECT_EQ(parse.parse_tier, ParseTier::Passthrough);
  EXPECT_FALSE(parse.filter_id);
}

TEST(CommandRunnerServiceTest, BestEffortFailuresLeaveTheRunAlone) {
  Harness h;
  h.Prints(Words(3), "", 1);
  h.sessions.resolve = [] {
    return Result<ContextSession>::Fail(Error("storage.db_error", "locked"));
  };
  h.ledger.raise = true;
  h.parse_metrics.raise = true;
  BufferedRunOutput output = h.RunOk({});
  EXPECT_EQ(output.text, Words(3));
  EXPECT_EQ(output.exit_code, 1);

  Harness raising;
  raising.sessions.resolve = []() -> Result<ContextSession> {
    throw std::runtime_error("row cannot be read");
  };
  raising.RunOk({});
  ASSERT_EQ(raising.ledger.records.size(), 1u);
  EXPECT_TRUE(raising.ledger.records[0].session_id.IsEmpty());
}

TEST(CommandRunnerServiceTest, CancellationInsideBestEffortWorkEndsTheRun) {
  Harness h;
  h.sessions.resolve = []() -> Result<ContextSession> { throw common::OperationCanceledError(); };
  EXPECT_THROW(h.Service({}).RunBuffered(h.invocation, CompressionOptions::Default(), {}),
               common::OperationCanceledError);
  EXPECT_THROW(h.Service({}).RunPassthrough(h.invocation, {}), common::OperationCanceledError);
}

TEST(CommandRunnerServiceTest, StoresTheFullOutputOfAFailedRunWhenAsked) {
  Harness h;
  h.Prints(Words(100), "boom", 1);
  FakeCompressor reducer("fake", true);
  reducer.ReduceTo(10);
  CompressionOptions options;
  options.tee_on_failure = true;

  const std::string text = h.RunOk({&reducer}, options).text;

  ASSERT_EQ(h.artifacts.stored.size(), 1u);
  EXPECT_EQ(h.artifacts.stored[0].content, Words(100) + "\nboom");
  EXPECT_EQ(h.artifacts.stored[0].mime_type, "text/plain");
  EXPECT_EQ(h.artifacts.stored[0].session_id, h.sessions.session.id);
  EXPECT_EQ(text,
            Words(10) +
                "\n[drov: 101\u219210 tok, -90%, reducer=fake]\n[drov: full output -> artifact:" +
                h.artifacts.id.ToStringN() + "]");
  EXPECT_EQ(h.ledger.records[0].tee_artifact_id, h.artifacts.id);
}

TEST(CommandRunnerServiceTest, ArtifactRulesByOutcome) {
  struct Case {
    const char* name;
    int exit_code;
    bool truncated;
    bool tee_on_failure;
    bool tee_on_truncation;
    bool store_fails;
    bool stored;
  };
  const Case cases[] = {
      {"success, tee on failure", 0, false, true, false, false, false},
      {"truncated, tee on truncation", 0, true, false, true, false, true},
      {"truncated, not asked", 0, true, false, false, false, false},
      {"failure, default options", 2, true, false, false, false, false},
      {"store fails", 2, false, true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.artifacts.fail = c.store_fails;
    h.Prints(Words(100), "", c.exit_code);
    FakeCompressor reducer("fake", true);
    reducer.ReduceTo(10, c.truncated);
    CompressionOptions options;
    options.tee_on_failure = c.tee_on_failure;
    options.tee_on_truncation = c.tee_on_truncation;
    const std::string text = h.RunOk({&reducer}, options).text;
    EXPECT_EQ(text.find("artifact:") != std::string::npos, c.stored);
    EXPECT_EQ(h.ledger.records[0].tee_artifact_id.has_value(), c.stored);
  }
}

TEST(CommandRunnerServiceTest, RunnerFailureIsReturnedAndNothingRecorded) {
  Harness h;
  h.runner.result = Result<CommandOutput>::Fail(Error("PROCESS_START_FAILED", "no such program"));
  auto buffered = h.Service({}).RunBuffered(h.invocation, CompressionOptions::Default(), {});
  auto passthrough = h.Service({}).RunPassthrough(h.invocation, {});
  ASSERT_FALSE(buffered.IsOk());
  ASSERT_FALSE(passthrough.IsOk());
  EXPECT_EQ(buffered.Error(), Error("PROCESS_START_FAILED", "no such program"));
  EXPECT_EQ(passthrough.Error(), Error("PROCESS_START_FAILED", "no such program"));
  EXPECT_TRUE(h.ledger.records.empty());
  EXPECT_TRUE(h.parse_metrics.records.empty());
}

TEST(CommandRunnerServiceTest, PassthroughRunsUnbufferedAndRecordsOnlyItsMetrics) {
  Harness h;
  h.Prints("", "", 2);
  FakeCompressor reducer("fake", true);
  auto result = h.Service({&reducer}).RunPassthrough(h.invocation, {});

  ASSERT_TRUE(result.IsOk());
  EXPECT_EQ(result.Value(), 2);
  ASSERT_EQ(h.runner.calls.size(), 1u);
  EXPECT_EQ(h.runner.calls[0].mode, ToolRunMode::Passthrough);
  EXPECT_EQ(reducer.calls, 0);
  EXPECT_TRUE(h.filters.inputs.empty());
  EXPECT_TRUE(h.parse_metrics.records.empty());
  ASSERT_EQ(h.ledger.records.size(), 1u);
  EXPECT_EQ(h.ledger.records[0].original_tokens, 0);
  EXPECT_EQ(h.ledger.records[0].compressed_tokens, 0);
  EXPECT_EQ(h.ledger.records[0].reducer_id, "passthrough");
  EXPECT_EQ(h.ledger.records[0].exit_code, 2);
}

TEST(CommandRunnerServiceTest, RealTimedOutProcessKeepsItsOutputAndReports124) {
  Harness h;
  infrastructure::runner::ProcessCommandRunner runner;
  CommandRunnerService service(runner, {}, h.counter, h.artifacts, h.ledger, h.sessions, h.config,
                               h.filters, h.parse_metrics);
  CommandInvocation invocation =
      CommandInvocation::Buffered("sh", {"-c", "echo started; sleep 30"}, "sleep");
  invocation.timeout = milliseconds(300);

  auto result = service.RunBuffered(invocation, CompressionOptions::Default(), {});

  ASSERT_TRUE(result.IsOk());
  EXPECT_EQ(result.Value().exit_code, 124);
  const std::string& text = result.Value().text;
  const std::string prefix =
      "started\n[drov: command timed out after 0.3s; killed process; exit=124; elapsed=0.";
  EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
  EXPECT_EQ(text.back(), ']');
}

TEST(CommandRunnerServiceTest, RunsWithTheStandInPortsOfAnUnwiredStore) {
  infrastructure::runner::ProcessCommandRunner runner;
  WordCounter counter;
  FakeConfig config;
  infrastructure::noop::NoopArtifactRepository artifacts;
  infrastructure::noop::NoopEvidenceLedger ledger;
  infrastructure::noop::NoopSessionResolver sessions;
  infrastructure::noop::NoopFilterStep filters;
  infrastructure::noop::NoopParseMetricsRepository parse_metrics;
  CommandRunnerService service(runner, {}, counter, artifacts, ledger, sessions, config, filters,
                               parse_metrics);
  CompressionOptions options;
  options.tee_on_failure = true;  // the artifact store fails: no artifact line

  auto result = service.RunBuffered(
      CommandInvocation::Buffered("sh", {"-c", "echo out; echo err >&2; exit 3"}, "sh"), options,
      {});

  ASSERT_TRUE(result.IsOk());
  EXPECT_EQ(result.Value().text, "out\nerr\n");
  EXPECT_EQ(result.Value().exit_code, 3);
  auto passthrough =
      service.RunPassthrough(CommandInvocation::Buffered("sh", {"-c", "exit 4"}, ""), {});
  ASSERT_TRUE(passthrough.IsOk());
  EXPECT_EQ(passthrough.Value(), 4);
}

}  // namespace
}  // namespace drov::application::services

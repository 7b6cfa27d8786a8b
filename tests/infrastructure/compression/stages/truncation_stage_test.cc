#include "infrastructure/compression/stages/truncation_stage.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/text.h"

namespace drov::infrastructure::compression::stages {
namespace {

using domain::runner::CompressionOptions;

/// "<prefix><from>\n...\n<prefix><to>", no final line feed.
std::string Numbered(int from, int to, const std::string& prefix) {
  std::string text;
  for (int i = from; i <= to; ++i) {
    if (i > from) text += '\n';
    text += prefix + std::to_string(i);
  }
  return text;
}

CompressionOptions Limits(int head, int tail, int total) {
  CompressionOptions options;
  options.max_head_lines = head;
  options.max_tail_lines = tail;
  options.max_total_lines = total;
  return options;
}

class TruncationStageTest : public ::testing::Test {
 protected:
  ImportantLineClassifier classifier_;
  TruncationStage default_stage_{CompressionOptions::Default(), classifier_};
};

TEST_F(TruncationStageTest, CutsOnlyAboveTheTotalLimit) {
  const std::string five_hundred = Numbered(1, 500, "row");
  TruncationOutcome kept = default_stage_.Truncate(five_hundred);
  EXPECT_EQ(kept.text, five_hundred);
  EXPECT_FALSE(kept.was_truncated);

  TruncationOutcome cut = default_stage_.Truncate(five_hundred + "\nrow501");
  EXPECT_TRUE(cut.was_truncated);
  EXPECT_EQ(cut.text, Numbered(1, 80, "row") +
                          "\n[341 lines omitted, 0 safety-relevant lines preserved]\n" +
                          Numbered(422, 501, "row"));
  EXPECT_EQ(default_stage_.Id(), "truncate");
  EXPECT_EQ(default_stage_.Apply(five_hundred + "\nrow501"), cut.text);
}

TEST_F(TruncationStageTest, FinalLineFeedIsALineOfTheTail) {
  const std::string text = Numbered(1, 500, "row") + "\n";  // 501 pieces
  TruncationOutcome cut = default_stage_.Truncate(text);
  EXPECT_TRUE(cut.was_truncated);
  EXPECT_EQ(cut.text, Numbered(1, 80, "row") +
                          "\n[341 lines omitted, 0 safety-relevant lines preserved]\n" +
                          Numbered(422, 500, "row") + "\n");
}

TEST_F(TruncationStageTest, KeepsImportantLinesOfTheCutPartInOrder) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 1000; ++i) lines.push_back("row" + std::to_string(i));
  lines[299] = "ERROR: payment service unreachable";
  lines[599] = "ERROR: retry budget exhausted";
  TruncationOutcome cut = default_stage_.Truncate(common::JoinLines(lines));

  EXPECT_TRUE(cut.was_truncated);
  const std::vector<std::string_view> out = common::SplitLines(cut.text);
  ASSERT_EQ(out.size(), 163u);
  EXPECT_EQ(out[79], "row80");
  EXPECT_EQ(out[80], "[838 lines omitted, 2 safety-relevant lines preserved]");
  EXPECT_EQ(out[81], "ERROR: payment service unreachable");
  EXPECT_EQ(out[82], "ERROR: retry budget exhausted");
  EXPECT_EQ(out[83], "row921");
  EXPECT_EQ(out[162], "row1000");
}

TEST_F(TruncationStageTest, ImportantHeadAndTailLinesAreNotCountedTwice) {
  std::string text = "error in head\n" + Numbered(2, 600, "row") + "\nerror in tail";
  TruncationOutcome cut = default_stage_.Truncate(text);
  EXPECT_NE(cut.text.find("[441 lines omitted, 0 safety-relevant lines preserved]"),
            std::string::npos);
  EXPECT_EQ(cut.text.rfind("error in head", 0), 0u);
  EXPECT_TRUE(cut.text.ends_with("\nerror in tail"));
}

TEST_F(TruncationStageTest, MiddleFullOfErrorsStaysWholeAndGrows) {
  const std::string text =
      Numbered(1, 80, "row") + "\n" + Numbered(1, 400, "error ") + "\n" + Numbered(1, 80, "tail ");
  TruncationOutcome cut = default_stage_.Truncate(text);
  EXPECT_TRUE(cut.was_truncated);
  EXPECT_EQ(cut.text, Numbered(1, 80, "row") +
                          "\n[0 lines omitted, 400 safety-relevant lines preserved]\n" +
                          Numbered(1, 400, "error ") + "\n" + Numbered(1, 80, "tail "));
  EXPECT_GT(cut.text.size(), text.size());
}

// A long test run with no filter of its own: the cut keeps what the filters'
// kept-signal rules protect line by line, also where no error word stands in
// the line: a failing test's title, a location without a diagnostic,
// runners' summaries. Frames outside the user's code still go.
TEST_F(TruncationStageTest, KeepsFailuresLocationsAndSummariesWithoutErrorWords) {
  const std::vector<std::string> kept = {
      "--- FAIL: TestTotal (0.00s)",
      "    cart_test.go:22 got 3, want 4",
      "    see src/cart.c:41 for the definition",
      "ok  \texample.com/shop/cart\t0.012s",
      "  1221 passing (2s)",
      "# pass 26",
  };
  std::vector<std::string> lines;
  for (int i = 1; i <= 300; ++i) lines.push_back("row" + std::to_string(i));
  lines.insert(lines.end(), kept.begin(), kept.end());
  lines.push_back(
      "    at process.processTicksAndRejections (node:internal/process/task_queues:95:5)");
  for (int i = 301; i <= 600; ++i) lines.push_back("row" + std::to_string(i));

  const TruncationOutcome cut = default_stage_.Truncate(common::JoinLines(lines));
  ASSERT_TRUE(cut.was_truncated);
  const std::vector<std::string_view> out = common::SplitLines(cut.text);
  EXPECT_EQ(out[80], "[441 lines omitted, 6 safety-relevant lines preserved]");
  EXPECT_EQ(std::vector<std::string>(out.begin() + 81, out.end() - 80), kept);
}

TEST_F(TruncationStageTest, OtherLimits) {
  struct Case {
    int head, tail, total;
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {2, 1, 4, "a\nb\nc\nd", "a\nb\nc\nd"},
      {2, 1, 4, "a\nb\nc\nfatal x\ne\nf",
       "a\nb\n[2 lines omitted, 1 safety-relevant lines preserved]\nfatal x\nf"},
      {0, 1, 2, "a\nb\nc", "[2 lines omitted, 0 safety-relevant lines preserved]\nc"},
      {1, 0, 2, "a\nb\nc", "a\n[2 lines omitted, 0 safety-relevant lines preserved]"},
      {1, 0, 2, "a\nb\nstatus 404",
       "a\n[1 lines omitted, 1 safety-relevant lines preserved]\nstatus 404"},
      {0, 0, 0, "a", "[1 lines omitted, 0 safety-relevant lines preserved]"},
      {0, 0, 0, "", "[1 lines omitted, 0 safety-relevant lines preserved]"},
      {1, 1, 2, "a\n\n\n", "a\n[2 lines omitted, 0 safety-relevant lines preserved]\n"},
  };
  for (const Case& c : cases) {
    TruncationStage stage(Limits(c.head, c.tail, c.total), classifier_);
    EXPECT_EQ(stage.Truncate(c.input).text, c.expected)
        << c.head << "/" << c.tail << "/" << c.total << " " << ::testing::PrintToString(c.input);
  }
}

TEST_F(TruncationStageTest, RejectsLimitsItCannotKeep) {
  EXPECT_THROW({ TruncationStage stage(Limits(-1, 1, 5), classifier_); }, std::invalid_argument);
  EXPECT_THROW({ TruncationStage stage(Limits(3, 3, 5), classifier_); }, std::invalid_argument);
  EXPECT_NO_THROW({ TruncationStage stage(Limits(3, 2, 5), classifier_); });
}

// A day of an application's log: what survives the cut must be its real
// errors, warnings and tracebacks, not the routine lines whose durations,
// sizes and counts happen to fall between 400 and 599.
TEST_F(TruncationStageTest, KeepsTheRealProblemsOfAnApplicationLog) {
  const std::vector<std::string> routine = {
      "INFO  [http-nio-8080-exec-3] OrderController - GET /api/orders/{} took {} ms",
      "DEBUG [worker-2] CacheWarmer - cache size {} entries, hit ratio 0.97",
      "INFO  [scheduler] ReportJob - processed {} rows in batch 12",
      "INFO  [http-nio-8080-exec-7] access - 10.0.0.8 \"GET /health HTTP/1.1\" 200 {}",
      "DEBUG [pool-1] HikariPool - connections total={}, active=3, idle=5",
      "INFO  [main] Startup - listening on port 5{} with 8 workers",
  };
  const std::vector<std::vector<std::string>> problems = {
      {"ERROR [worker-3] PaymentService - charge failed for order 4521"},
      {"WARN  [http-nio-8080-exec-1] RateLimiter - client 7f3a over quota, slowing down"},
      {"INFO  [http-nio-8080-exec-4] access - 10.0.0.9 \"POST /api/pay HTTP/1.1\" 502 87"},
      {"ERROR [api] Unhandled exception while handling request",
       "Traceback (most recent call last):", "  File \"/srv/app/handlers.py\", line 88, in handle",
       "  File \"/srv/app/auth.py\", line 41, in decode_token",
       "jwt.exceptions.ExpiredSignatureError: Signature has expired"},
      {"INFO  [client] upstream answered status=503, will retry"},
  };
  // The code lines of a traceback carry nothing the patterns look for.
  const std::string code_line = "    return jwt.decode(token, key)";

  std::vector<std::string> lines;
  std::vector<std::string> expected;  // the problem lines of the cut middle
  for (int i = 0; lines.size() < 20000; ++i) {
    std::string line = routine[i % routine.size()];
    line.replace(line.find("{}"), 2, std::to_string(400 + (i * 7) % 200));
    lines.push_back("2024-05-01T10:" + std::to_string(10 + i % 50) + ":00Z " + line);
    if (i % 997 == 500) {
      const auto& problem = problems[(i / 997) % problems.size()];
      for (size_t k = 0; k < problem.size(); ++k) {
        lines.push_back(problem[k]);
        if (lines.size() > 80 && lines.size() <= 20000 - 80) expected.push_back(problem[k]);
        if (k == 2) lines.push_back(code_line);
      }
    }
  }
  lines.resize(20000);
  std::string text = common::JoinLines(lines);

  const TruncationOutcome outcome = default_stage_.Truncate(text);
  ASSERT_TRUE(outcome.was_truncated);
  const std::vector<std::string_view> out = common::SplitLines(outcome.text);
  ASSERT_GE(out.size(), 161u);
  const std::vector<std::string> preserved(out.begin() + 81, out.end() - 80);
  EXPECT_EQ(preserved, expected);
  EXPECT_GT(expected.size(), 20u);
}

}  // namespace
}  // namespace drov::infrastructure::compression::stages

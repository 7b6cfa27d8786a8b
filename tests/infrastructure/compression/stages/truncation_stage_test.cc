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
  // A marker at every place lines went, each with its own count.
  ASSERT_EQ(out.size(), 165u);
  EXPECT_EQ(out[79], "row80");
  EXPECT_EQ(out[80], "[219 lines omitted, 2 safety-relevant lines preserved]");
  EXPECT_EQ(out[81], "ERROR: payment service unreachable");
  EXPECT_EQ(out[82], "[299 lines omitted]");
  EXPECT_EQ(out[83], "ERROR: retry budget exhausted");
  EXPECT_EQ(out[84], "[320 lines omitted]");
  EXPECT_EQ(out[85], "row921");
  EXPECT_EQ(out[164], "row1000");
}

TEST_F(TruncationStageTest, ImportantHeadAndTailLinesAreNotCountedTwice) {
  std::string text = "error in head\n" + Numbered(2, 600, "row") + "\nerror in tail";
  TruncationOutcome cut = default_stage_.Truncate(text);
  EXPECT_NE(cut.text.find("[441 lines omitted, 0 safety-relevant lines preserved]"),
            std::string::npos);
  EXPECT_EQ(cut.text.rfind("error in head", 0), 0u);
  EXPECT_TRUE(cut.text.ends_with("\nerror in tail"));
}

// However many diagnostics the cut part holds, whole findings stay within a
// fixed room: errors before warnings, the first of each kind before repeats,
// in their order, and one line counts what went by kind.
TEST_F(TruncationStageTest, KeptFindingsShareARoomAndTheRestIsCounted) {
  const std::string middle = Numbered(1, 2000, "warning: unused variable x") + "\n" +
                             Numbered(1, 3, "error: no member named y") + "\n" +
                             Numbered(1, 2000, "fatal error: too many errors in " +
                                                   std::string(40, 'f'));
  const std::string text =
      Numbered(1, 80, "row") + "\n" + middle + "\n" + Numbered(1, 80, "tail ");
  TruncationOutcome cut = default_stage_.Truncate(text);
  ASSERT_TRUE(cut.was_truncated);
  EXPECT_LE(cut.text.size(), 3 * TruncationStage::kMaxSectionBytes + 1024);
  // Errors fill the room before any warning does: every warning goes, then
  // the repeats of the fatal error, never the first of a kind.
  EXPECT_NE(cut.text.find("\nerror: no member named y1\nerror: no member named y2\n"
                          "error: no member named y3\nfatal error: too many errors in"),
            std::string::npos);
  EXPECT_EQ(cut.text.find("\nwarning: unused variable x"), std::string::npos);
  const size_t note = cut.text.find("\n\u2026 ");
  ASSERT_NE(note, std::string::npos);
  EXPECT_NE(cut.text.find(" findings omitted: 2,000 \u00d7 warning: unused variable x#, ", note),
            std::string::npos)
      << cut.text.substr(note, 200);
  EXPECT_NE(cut.text.find(" \u00d7 fatal error: too many errors in ", note), std::string::npos);

  // With fewer errors, the first warning of its kind comes before the
  // repeats of any warning.
  const std::string few = Numbered(1, 80, "row") + "\n" +
                          Numbered(1, 2000, "warning: unused variable x") + "\n" +
                          Numbered(1, 2000, "warning: shadowed name " + std::string(40, 's')) +
                          "\n" + Numbered(1, 80, "tail ");
  const std::string few_cut = default_stage_.Truncate(few).text;
  EXPECT_NE(few_cut.find("\nwarning: unused variable x1\n"), std::string::npos);
  EXPECT_NE(few_cut.find("\nwarning: shadowed name " + std::string(40, 's') + "1\n"),
            std::string::npos);

  // Beyond the size whose findings are mapped, diagnostic lines stay by
  // their start, at most kMaxKeptDiagnostics of them.
  std::string warnings = Numbered(1, 80, "row") + "\n";
  while (warnings.size() <= TruncationStage::kMaxMappedBytes) {
    warnings += Numbered(1, 5000, "WARN retrying ") + "\n";
  }
  warnings += Numbered(1, 80, "t");
  const std::string warned = default_stage_.Truncate(warnings).text;
  EXPECT_NE(warned.find("\n\u2026 "), std::string::npos);
  EXPECT_NE(warned.find(" more warnings like these\n"), std::string::npos);
}

// Lines kept from the cut part are diagnostics by their start: a word or a
// location somewhere inside a line (source code, a log message) is no
// diagnostic, and frames go with the rest; a runner's summary always stays.
TEST_F(TruncationStageTest, KeepsOnlyLinesThatAreDiagnosticsByTheirStart) {
  const std::vector<std::string> kept = {
      "--- FAIL: TestTotal (0.00s)",
      "    cart_test.go:22: got 3, want 4",
      "src/app.ts(3,7): error TS2304: Cannot find name 'x'.",
      "2024-05-01 12:00:01,233 ERROR [main] payment failed",
      "Traceback (most recent call last):",
      "ValueError: unexpected state 3",
  };
  const std::vector<std::string> dropped = {
      "    raise PermissionError(f'{user} may not {action}')",
      "    see src/cart.c:41 for the definition",
      "ok  \texample.com/shop/cart\t0.012s",  // a summary: it stays
      "  1221 passing (2s)",                   // a summary: it stays
      "INFO upstream answered status=503, will retry",
      "    at process.processTicksAndRejections (node:internal/process/task_queues:95:5)",
  };
  std::vector<std::string> lines;
  for (int i = 1; i <= 300; ++i) lines.push_back("row" + std::to_string(i));
  for (size_t i = 0; i < kept.size(); ++i) {
    lines.push_back(kept[i]);
    lines.push_back(dropped[i]);
    lines.push_back("row");  // a gap of two lines, which a marker stands for
  }
  for (int i = 301; i <= 600; ++i) lines.push_back("row" + std::to_string(i));

  const TruncationOutcome cut = default_stage_.Truncate(common::JoinLines(lines));
  ASSERT_TRUE(cut.was_truncated);
  const std::vector<std::string_view> out = common::SplitLines(cut.text);
  EXPECT_EQ(out[80], "[220 lines omitted, 8 safety-relevant lines preserved]");
  std::vector<std::string> shown;
  for (auto it = out.begin() + 81; it != out.end() - 80; ++it) {
    if (!it->starts_with("[")) shown.emplace_back(*it);
  }
  // After a summary, the one line before the next diagnostic stands in
  // place of its marker.
  EXPECT_EQ(shown, (std::vector<std::string>{kept[0], kept[1], kept[2], dropped[2], "row",
                                             kept[3], dropped[3], "row", kept[4], kept[5]}));
}

// A file's content keeps, of the cut part, only the lines that read as an
// error or a warning, each with its line number, between markers that say
// which lines went; a location or a word inside a line is nothing.
TEST_F(TruncationStageTest, ContentKeepsItsFlaggedLinesWithTheirNumbers) {
  const std::string text = Numbered(1, 299, "line ") +
                           "\n2026-03-01 10:00:00 ERROR db timeout at request 300\n" +
                           "src/app.py:12: called here\nretrying after error\n" +
                           Numbered(303, 600, "line ") + "\nWARN disk 91% full\n" +
                           Numbered(602, 724, "line ");
  const TruncationOutcome cut = default_stage_.TruncateContent(text);
  ASSERT_TRUE(cut.was_truncated);
  EXPECT_EQ(cut.text, Numbered(1, 80, "line ") + "\n[lines 81\u2013299 omitted]\n" +
                          "300: 2026-03-01 10:00:00 ERROR db timeout at request 300\n" +
                          "[lines 301\u2013600 omitted]\n601: WARN disk 91% full\n" +
                          "[lines 602\u2013644 omitted]\n" + Numbered(645, 724, "line "));
  EXPECT_EQ(default_stage_.TruncateContent(Numbered(1, 724, "line ")).text,
            Numbered(1, 80, "line ") + "\n[lines 81\u2013644 omitted]\n" +
                Numbered(645, 724, "line "));
  EXPECT_FALSE(default_stage_.TruncateContent(Numbered(1, 500, "x")).was_truncated);
}

// Whatever the input, the result stays within the budget: a few very long
// lines, hundreds of thousands of short ones, a middle of long diagnostics.
TEST_F(TruncationStageTest, StaysWithinTheBudget) {
  const size_t budget = 3 * TruncationStage::kMaxSectionBytes + 200;
  struct Case {
    std::string name;
    std::string text;
    std::string marker;
  };
  std::string many;
  for (int i = 1; i <= 300000; ++i) {
    many += i % 5 == 0 ? "2026-03-01T10:00:00Z WARN disk at 91%\n"
                       : "2026-03-01T10:00:00Z INFO ok\n";
  }
  const Case cases[] = {
      {"one long line", std::string(10'000'000, 'x'),
       "[0 lines omitted, 0 safety-relevant lines preserved, 1 long lines shortened]"},
      {"two long lines", std::string(300'000, 'a') + "\n" + std::string(300'000, 'b'),
       "[0 lines omitted, 0 safety-relevant lines preserved, 2 long lines shortened]"},
      {"wide lines", Numbered(1, 400, std::string(1000, 'w')),
       "[336 lines omitted, 0 safety-relevant lines preserved]"},
      {"long diagnostics",
       Numbered(1, 100, "r") + "\n" + Numbered(1, 300, "error: " + std::string(3000, 'e')) +
           "\n" + Numbered(1, 100, "r"),
       "[20 lines omitted, 10 safety-relevant lines preserved, 10 long lines shortened]"},
      {"many warnings", many, "[4 lines omitted, 40 safety-relevant lines preserved]"},
  };
  for (const Case& c : cases) {
    const TruncationOutcome cut = default_stage_.Truncate(c.text);
    EXPECT_TRUE(cut.was_truncated) << c.name;
    EXPECT_LE(cut.text.size(), budget) << c.name;
    EXPECT_TRUE(cut.text.starts_with(c.marker) ||
                cut.text.find("\n" + c.marker + "\n") != std::string::npos ||
                cut.text.ends_with("\n" + c.marker))
        << c.name << ": " << cut.text.substr(0, 200);
    EXPECT_TRUE(common::IsValidUtf8(cut.text)) << c.name;
  }
  EXPECT_TRUE(default_stage_.Truncate(many).text.find("\n\u2026 59,928 more warnings like these\n") !=
              std::string::npos);
}

// A shortened line never splits a character.
TEST_F(TruncationStageTest, ShortensAtACharacterBoundary) {
  const std::string line =
      std::string(TruncationStage::kMaxSectionBytes - 5, 'a') + "\u00e9\u00e9\u00e9\u00e9" +
      std::string(TruncationStage::kMaxWholeBytes, 'z');
  const TruncationOutcome cut = default_stage_.Truncate(line + "\n" + line);
  ASSERT_TRUE(cut.was_truncated);
  EXPECT_TRUE(common::IsValidUtf8(cut.text));
  EXPECT_NE(cut.text.find("a\u2026\n["), std::string::npos);
}

TEST_F(TruncationStageTest, OtherLimits) {
  struct Case {
    int head, tail, total;
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {2, 1, 4, "a\nb\nc\nd", "a\nb\nc\nd"},
      {2, 1, 4, "a\nb\nc\nd\nfatal x\ne\nf",
       "a\nb\n[2 lines omitted, 1 safety-relevant lines preserved]\nfatal x\ne\nf"},
      {0, 1, 2, "a\nb\nc", "[2 lines omitted, 0 safety-relevant lines preserved]\nc"},
      {1, 0, 2, "a\nb\nc", "a\n[2 lines omitted, 0 safety-relevant lines preserved]"},
      {1, 0, 2, "a\nb\nstatus 404", "a\n[2 lines omitted, 0 safety-relevant lines preserved]"},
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
// sizes and counts happen to fall between 400 and 599, nor a status that a
// routine line mentions.
TEST_F(TruncationStageTest, KeepsTheRealProblemsOfAnApplicationLog) {
  const std::vector<std::string> routine = {
      "INFO  [http-nio-8080-exec-3] OrderController - GET /api/orders/{} took {} ms",
      "DEBUG [worker-2] CacheWarmer - cache size {} entries, hit ratio 0.97",
      "INFO  [scheduler] ReportJob - processed {} rows in batch 12",
      "INFO  [http-nio-8080-exec-7] access - 10.0.0.8 \"GET /health HTTP/1.1\" 200 {}",
      "INFO  [client] upstream answered status={}, will retry",
      "DEBUG [pool-1] HikariPool - connections total={}, active=3, idle=5",
      "INFO  [main] Startup - listening on port 5{} with 8 workers",
  };
  const std::vector<std::vector<std::string>> problems = {
      {"ERROR [worker-3] PaymentService - charge failed for order 4521"},
      {"WARN  [http-nio-8080-exec-1] RateLimiter - client 7f3a over quota, slowing down"},
      {"HTTP/1.1 502 Bad Gateway"},
      {"ERROR [api] Unhandled exception while handling request",
       "Traceback (most recent call last):", "  File \"/srv/app/handlers.py\", line 88, in handle",
       "  File \"/srv/app/auth.py\", line 41, in decode_token",
       "jwt.exceptions.ExpiredSignatureError: Signature has expired"},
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
        if (k == 2) {
          // Alone between two frames it stays: a marker would cost as much.
          lines.push_back(code_line);
          if (lines.size() > 80 && lines.size() <= 20000 - 80) expected.push_back(code_line);
        }
      }
    }
  }
  lines.resize(20000);
  std::string text = common::JoinLines(lines);

  const TruncationOutcome outcome = default_stage_.Truncate(text);
  ASSERT_TRUE(outcome.was_truncated);
  const std::vector<std::string_view> out = common::SplitLines(outcome.text);
  ASSERT_GE(out.size(), 161u);
  std::vector<std::string> preserved;
  for (auto it = out.begin() + 80; it != out.end() - 80; ++it) {
    if (!(it->starts_with("[") && it->ends_with("]"))) preserved.emplace_back(*it);
  }
  EXPECT_EQ(preserved, expected);
  EXPECT_GT(expected.size(), 20u);
}

}  // namespace
}  // namespace drov::infrastructure::compression::stages

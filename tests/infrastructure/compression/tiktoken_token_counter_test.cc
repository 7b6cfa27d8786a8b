/*
 * Checks token counts against a committed corpus with reference results, and checks the character
 * estimate that takes over when no vocabulary loads. LoadCorpus joins two fixture files into one
 * list and gives an empty list when they disagree, so the tests assert on its size before looping.
 * Piece counts are compared next to token counts, which tells a wrong split from a wrong count
 * after it. The tests that need a working vocabulary share the instance from Counter(), in one
 * case from eight threads at once.
 */
#include "infrastructure/compression/tiktoken_token_counter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/text.h"
#include "infrastructure/compression/char_div_token_counter.h"
#include "infrastructure/compression/o200k_pre_tokenizer.h"
#include "test_support.h"

namespace drov::infrastructure::compression {
namespace {

/// One text of the committed corpus with what the reference tokenizer gave.
struct CorpusText {
  int id = 0;
  std::string kind;
  std::string bytes;
  size_t pieces = 0;
  int count = 0;
};

std::string ReadFile(const std::string& path) {
  // Binary mode keeps every byte as stored, which the lengths in the corpus headers depend on. A
  // file that cannot be opened reads as an empty string, and LoadCorpus rejects that for its
  // missing header.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// corpus.bin: a header line, then "<id> <kind> <length>\n<bytes>\n" per text;
// counts.tsv: "<id>\t<kind>\t<length>\t<pieces>\t<count>" per text after a comment.
std::vector<CorpusText> LoadCorpus() {
  const std::string dir = std::string(DROV_FIXTURES) + "/tokens/";
  const std::string corpus = ReadFile(dir + "corpus.bin");
  std::vector<CorpusText> texts;
  size_t pos = corpus.find('\n');
  if (pos == std::string::npos || corpus.substr(0, pos) != "drov-token-corpus 1") return {};
  ++pos;
  while (pos < corpus.size()) {
    const size_t eol = corpus.find('\n', pos);
    std::istringstream head(corpus.substr(pos, eol - pos));
    CorpusText t;
    size_t length = 0;
    head >> t.id >> t.kind >> length;
    // Cutting by length instead of by line lets a text contain newlines itself. substr shortens
    // quietly at the end of the file, so the size check catches a truncated text. Indexing a const
    // string at its size gives '\0', so a missing final newline is rejected too.
    t.bytes = corpus.substr(eol + 1, length);
    if (t.bytes.size() != length || corpus[eol + 1 + length] != '\n') return {};
    texts.push_back(std::move(t));
    // With the header's newline at 30 and a length of 5, the text fills 31 to 35, its newline is
    // at 36 and the next header starts at 37.
    pos = eol + 1 + length + 1;
  }

  std::istringstream counts(ReadFile(dir + "counts.tsv"));
  std::string line;
  // Index of the text the next row must describe. Blank and comment lines do not advance it, so
  // the rows have to follow the corpus order.
  size_t i = 0;
  while (std::getline(counts, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int id = -1;
    std::string kind;
    size_t length = 0;
    // More rows than texts: checked before the extraction below writes into texts[i].
    if (i >= texts.size()) return {};
    fields >> id >> kind >> length >> texts[i].pieces >> texts[i].count;
    if (id != texts[i].id || kind != texts[i].kind || length != texts[i].bytes.size()) return {};
    ++i;
  }
  // Fewer rows than texts would leave the last ones with expected counts of zero.
  if (i != texts.size()) return {};
  return texts;
}

// A readable form of a text for failure messages.
std::string Shown(const std::string& s) {
  std::string out;
  // As unsigned char, bytes from 0x80 up are not negative, so UTF-8 passes through instead of
  // being escaped as control characters. The cut at 80 bytes may split a character, which only
  // affects the message.
  for (unsigned char c : s.substr(0, 80)) {
    if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return s.size() > 80 ? out + "..." : out;
}

size_t PieceCount(const std::string& text) {
  // A named string, so the text outlives the splitter and the views it hands out.
  const std::string clean = common::SanitizeUtf8(text);
  O200kPreTokenizer splitter(clean);
  std::string_view piece;
  size_t n = 0;
  while (splitter.Next(&piece)) ++n;
  return n;
}

const TiktokenTokenCounter& Counter() {
  // Built on the first call and kept until the process ends. The language makes this
  // initialization thread safe.
  static const TiktokenTokenCounter counter;
  return counter;
}

TEST(TiktokenTokenCounterTest, MatchesTheReferenceTokenizerOnTheCorpus) {
  const std::vector<CorpusText> corpus = LoadCorpus();
  // Without this stop, an empty corpus would pass the loop with no failures.
  ASSERT_GE(corpus.size(), 300u) << "tests/fixtures/tokens is missing or malformed";
  int failures = 0;
  for (const CorpusText& t : corpus) {
    const size_t pieces = PieceCount(t.bytes);
    const int count = Counter().EstimateTokens(t.bytes);
    if (pieces == t.pieces && count == t.count) continue;
    // Every mismatch is counted, but only the first 20 are printed; the check after the loop shows
    // the total.
    if (++failures > 20) continue;
    ADD_FAILURE() << "text " << t.id << " (" << t.kind << "): pieces " << pieces << ", expected "
                  << t.pieces << "; tokens " << count << ", expected " << t.count << "\n  \""
                  << Shown(t.bytes) << "\"";
  }
  EXPECT_EQ(failures, 0);
}

TEST(TiktokenTokenCounterTest, TextsWithoutTokensCountOne) {
  EXPECT_EQ(Counter().EstimateTokens(""), 1);
  // A default string_view has a null data pointer as well as length zero.
  EXPECT_EQ(Counter().EstimateTokens(std::string_view()), 1);
}

// Spellings of special tokens are plain text: "<|endoftext|>" is several
// ordinary tokens (the corpus holds the exact counts), not one special token.
TEST(TiktokenTokenCounterTest, SpecialTokenSpellingsCountAsText) {
  EXPECT_GT(Counter().EstimateTokens("<|endoftext|>"), 1);
  EXPECT_GT(Counter().EstimateTokens("<|endofprompt|>"), 1);
}

TEST(TiktokenTokenCounterTest, GivesTheSameCountsOnManyThreads) {
  const std::vector<CorpusText> corpus = LoadCorpus();
  ASSERT_FALSE(corpus.empty());
  // Filled before any thread starts and only read afterwards.
  std::vector<int> expected;
  for (const CorpusText& t : corpus) expected.push_back(Counter().EstimateTokens(t.bytes));

  // One slot per thread, so the increments need no lock. The assertions wait until all threads
  // have joined.
  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> threads;
  for (size_t w = 0; w < mismatches.size(); ++w) {
    threads.emplace_back([&, w] {
      for (int round = 0; round < 3; ++round) {
        // Each thread walks the corpus from a different start.
        for (size_t k = 0; k < corpus.size(); ++k) {
          // With 300 texts, thread 4 starts at 388 % 300 = 88. Different texts are thus counted at
          // the same moment, which would expose state mixed up between threads.
          const size_t i = (k + w * 97) % corpus.size();
          if (Counter().EstimateTokens(corpus[i].bytes) != expected[i]) ++mismatches[w];
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

TEST(TiktokenTokenCounterTest, FallsBackToTheCharacterEstimateSilentlyWithoutAVocabulary) {
  const common::Result<O200kVocabulary> broken =
      O200kVocabulary::FromBlob(std::span<const uint8_t>());
  ASSERT_FALSE(broken.IsOk());

  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const TiktokenTokenCounter counter(broken);
  const CharDivTokenCounter estimate;
  // The Chinese text has 4 characters in 12 bytes and the emoji text 4 in 16, so counting bytes
  // and counting characters give different lengths.
  std::vector<std::string> texts = {"", "short", "exactly8", "a longer text of several words",
                                    "中文字符", "😀😀😀😀", std::string(1000, 'x')};
  for (const std::string& text : texts) {
    EXPECT_EQ(counter.EstimateTokens(text), estimate.EstimateTokens(text)) << text;
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// The last count is remembered for the next count of the same text: a
// counter made where another stood must still count with its own vocabulary.
TEST(TiktokenTokenCounterTest, ACounterInTheStorageOfAnotherCountsForItself) {
  const std::string text = "a longer text of several words";
  const int expected = Counter().EstimateTokens(text);
  const common::Result<O200kVocabulary> broken =
      O200kVocabulary::FromBlob(std::span<const uint8_t>());
  // The estimate and the real count must differ, or the test could not tell which one was used.
  ASSERT_NE(CharDivTokenCounter().EstimateTokens(text), expected);

  // Placement new puts both counters at the same address, so a remembered count matched by address
  // and text alone would return the first counter's estimate.
  alignas(TiktokenTokenCounter) unsigned char storage[sizeof(TiktokenTokenCounter)];
  auto* estimating = new (storage) TiktokenTokenCounter(broken);
  EXPECT_EQ(estimating->EstimateTokens(text), CharDivTokenCounter().EstimateTokens(text));
  // Objects made by placement new need an explicit destructor call, here before the second one
  // takes over the bytes.
  estimating->~TiktokenTokenCounter();
  auto* counting = new (storage) TiktokenTokenCounter();
  EXPECT_EQ(counting->EstimateTokens(text), expected);
  counting->~TiktokenTokenCounter();
}

}  // namespace
}  // namespace drov::infrastructure::compression

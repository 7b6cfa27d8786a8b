/*
 * Pins the embedded vocabulary to known ranks and checks that a damaged blob is refused. One test
 * opens the built-in vocabulary and looks tokens up by their raw bytes; the other builds a tiny
 * blob in memory, shows that FromBlob accepts it, and then breaks it one field at a time. The
 * accepted blob has to come first, since a refusal proves something only if the starting blob was
 * valid.
 */
#include "infrastructure/compression/o200k_vocabulary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace drov::infrastructure::compression {
namespace {

// The length goes along with the pointer, so an empty view asks for zero bytes and no terminator
// is needed.
uint32_t RankOf(const O200kVocabulary& v, std::string_view s) {
  return v.Rank(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

TEST(O200kVocabularyTest, EmbeddedVocabularyFindsTokensByTheirBytes) {
  const common::Result<O200kVocabulary> opened = O200kVocabulary::Embedded();
  ASSERT_TRUE(opened.IsOk()) << opened.Error().message;
  const O200kVocabulary& v = opened.Value();
  EXPECT_EQ(v.TokenCount(), 199998u);
  EXPECT_EQ(v.MaxTokenLength(), 128u);

  // The merge step relies on every single byte being a token.
  std::set<uint32_t> byte_ranks;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  for (int b = 0; b < 256; ++b) {
    const uint8_t byte = static_cast<uint8_t>(b);
    const uint32_t rank = v.Rank(&byte, 1);
    ASSERT_NE(rank, O200kVocabulary::kNoRank) << b;
    byte_ranks.insert(rank);
  }
  // A set drops repeats, so 256 entries mean that no two bytes share a rank.
  EXPECT_EQ(byte_ranks.size(), 256u);

  // Ranks as the reference encoder gives them.
  EXPECT_EQ(RankOf(v, "!"), 0u);
  EXPECT_EQ(RankOf(v, " the"), 290u);
  EXPECT_EQ(RankOf(v, "Hello"), 13225u);
  // Six UTF-8 bytes, two characters, one token: a token may span characters.
  EXPECT_EQ(RankOf(v, "\xe4\xb8\xad\xe6\x96\x87"), 10667u);  // 中文
  EXPECT_EQ(RankOf(v, "    "), 257u);
  EXPECT_EQ(RankOf(v, "<|"), O200kVocabulary::kNoRank);
  EXPECT_EQ(RankOf(v, ""), O200kVocabulary::kNoRank);
  EXPECT_EQ(RankOf(v, "qzxqzxqzxqzx"), O200kVocabulary::kNoRank);
  // One byte more than the longest token, 128, so no entry can match.
  EXPECT_EQ(RankOf(v, std::string(129, ' ')), O200kVocabulary::kNoRank);
  // Special tokens are not in the byte-level vocabulary.
  EXPECT_EQ(RankOf(v, "<|endoftext|>"), O200kVocabulary::kNoRank);
}

TEST(O200kVocabularyTest, RejectsBlobsThatAreNotACompleteVocabulary) {
  // A small valid blob: 2 tokens, 4 slots.
  struct SmallBlob {
    O200kBlobHeader header;
    uint32_t slots[4];
    uint32_t offsets[3];
    uint8_t bytes[4];
  };
  SmallBlob good{};
  good.header = {kO200kBlobMagic, kO200kBlobVersion, 2, 2, 3, 4, sizeof(O200kBlobHeader) + 16 + 12 + 4, 0};
  // Every slot becomes 0xffffffff. The test opens this blob but looks nothing up in it, so the
  // slots need not lead to a token.
  std::memset(good.slots, 0xff, sizeof good.slots);
  // Three offsets bound two tokens: bytes 0 to 1 are "a" and bytes 1 to 4 are "bcd". The last
  // offset equals the four bytes stored, which the "offsets disagree" case breaks by setting it to
  // 3.
  good.offsets[0] = 0;
  good.offsets[1] = 1;
  good.offsets[2] = 4;
  std::memcpy(good.bytes, "abcd", 4);
  auto span_of = [](const SmallBlob& b) {
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&b), b.header.total_size);
  };
  ASSERT_TRUE(O200kVocabulary::FromBlob(span_of(good)).IsOk());

  struct Case {
    const char* name;
    void (*breakit)(SmallBlob&);
  };
  const Case cases[] = {
      {"magic", [](SmallBlob& b) { b.header.magic ^= 1; }},
      {"version", [](SmallBlob& b) { b.header.version = 99; }},
      {"no tokens", [](SmallBlob& b) { b.header.token_count = 0; }},
      {"fewer slots than tokens", [](SmallBlob& b) { b.header.slot_bits = 1; }},
      {"sizes disagree", [](SmallBlob& b) { b.header.bytes_size = 5; }},
      {"offsets disagree", [](SmallBlob& b) { b.offsets[2] = 3; }},
  };
  for (const Case& c : cases) {
    SmallBlob bad = good;
    c.breakit(bad);
    // The length comes from the good header, so a case can damage any header field without
    // changing how many bytes are handed over.
    const auto result = O200kVocabulary::FromBlob(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&bad), good.header.total_size));
    ASSERT_FALSE(result.IsOk()) << c.name;
    EXPECT_EQ(result.Error().code, "tokens.vocabulary_invalid") << c.name;
  }
  // Cuts the blob after two of its four slots, while the header still states the full size.
  EXPECT_FALSE(O200kVocabulary::FromBlob(span_of(good).first(sizeof(O200kBlobHeader) + 8)).IsOk());
  EXPECT_FALSE(O200kVocabulary::FromBlob({}).IsOk());
}

}  // namespace
}  // namespace drov::infrastructure::compression

#ifndef DROV_INFRASTRUCTURE_COMPRESSION_O200K_PRE_TOKENIZER_H_
#define DROV_INFRASTRUCTURE_COMPRESSION_O200K_PRE_TOKENIZER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "infrastructure/compression/o200k_char_classes.h"

namespace drov::infrastructure::compression {

/// Splits a UTF-8 text into the pieces that the o200k_base pre-tokenisation
/// pattern matches, one after the other, as the reference tokenizer's
/// backtracking regular expression does:
///
///   [^\r\n\p{L}\p{N}]?[\p{Lu}\p{Lt}\p{Lm}\p{Lo}\p{M}]*[\p{Ll}\p{Lm}\p{Lo}\p{M}]+(contraction)?
///   | [^\r\n\p{L}\p{N}]?[\p{Lu}\p{Lt}\p{Lm}\p{Lo}\p{M}]+[\p{Ll}\p{Lm}\p{Lo}\p{M}]*(contraction)?
///   | \p{N}{1,3} | ' '?[^\s\p{L}\p{N}]+[\r\n/]* | \s*[\r\n]+ | \s+(?!\S) | \s+
///
/// where a contraction is an apostrophe followed by s, t, re, ve, m, ll or d in
/// either letter case. Each alternative is a single forward scan that
/// remembers the positions a backtracking engine would fall back to, so no
/// regular expression runs.
///
/// The text must be valid UTF-8 for the pieces to be right. An invalid
/// sequence is treated as one punctuation byte and noted in
/// SawInvalidUtf8(); the caller then splits the text again after replacing
/// those sequences with U+FFFD. Holds a view of the text; one instance per
/// call, not shared between threads.
class O200kPreTokenizer {
 public:
  explicit O200kPreTokenizer(std::string_view text)
      : s_(reinterpret_cast<const uint8_t*>(text.data())), n_(text.size()) {}

  /// Sets *piece to the next piece and returns true, or returns false at the
  /// end of the text. Pieces are never empty and cover the text in order.
  bool Next(std::string_view* piece) {
    if (pos_ >= n_) return false;
    const size_t end = PieceEnd(pos_);
    *piece = std::string_view(reinterpret_cast<const char*>(s_ + pos_), end - pos_);
    pos_ = end;
    return true;
  }

  /// True once a piece has crossed a byte sequence that is not valid UTF-8.
  bool SawInvalidUtf8() const { return invalid_; }

 private:
  /// A character's class and its length in bytes; past the end of the text
  /// the class is kEnd, which belongs to no set, and the length 0.
  struct Char {
    uint8_t cls;
    uint8_t len;
  };
  static constexpr uint8_t kEnd = 8;
  static constexpr size_t kNoMatch = static_cast<size_t>(-1);

  Char At(size_t i) {
    if (i >= n_) return {kEnd, 0};
    const uint8_t b = s_[i];
    if (b < 0x80) return {kO200kClassBlocks[b], 1};  // block 0 holds U+0000..U+007F
    return DecodeMultiByte(i);
  }
  static bool In(Char c, uint32_t set) { return (set >> c.cls) & 1u; }

  Char DecodeMultiByte(size_t i);
  size_t PieceEnd(size_t i);
  size_t MatchLowerEnding(size_t p);
  size_t MatchUpperFirst(size_t i, Char c0);
  size_t MatchNumbers(size_t i);
  size_t MatchPunctuation(size_t i, Char c0);
  size_t MatchWhiteSpace(size_t i);
  size_t SkipContraction(size_t r) const;

  const uint8_t* s_;
  size_t n_;
  size_t pos_ = 0;
  bool invalid_ = false;
};

}  // namespace drov::infrastructure::compression

#endif  // DROV_INFRASTRUCTURE_COMPRESSION_O200K_PRE_TOKENIZER_H_

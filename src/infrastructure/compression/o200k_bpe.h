#ifndef DROV_INFRASTRUCTURE_COMPRESSION_O200K_BPE_H_
#define DROV_INFRASTRUCTURE_COMPRESSION_O200K_BPE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "infrastructure/compression/o200k_vocabulary.h"

namespace drov::infrastructure::compression {

/// Counts the tokens of the o200k_base byte-pair encoding: the text is split
/// by the encoding's pre-tokenisation pattern (O200kPreTokenizer), then every
/// piece that is not itself a token is merged pair by pair, lowest rank first
/// (leftmost on ties), as the reference encoder does. Only the number of
/// tokens is produced, never the tokens.
///
/// Immutable after construction; CountTokens may run on many threads at once.
class O200kBpe {
 public:
  explicit O200kBpe(O200kVocabulary vocabulary) : vocabulary_(vocabulary) {}

  /// The number of tokens of `text` (0 for the empty text). Spellings of the
  /// encoding's special tokens, such as "<|endoftext|>", are counted as the
  /// ordinary text they are: callers count tool output and file contents, in
  /// which such a spelling is data, never a control token. Invalid UTF-8 is
  /// counted as if each bad sequence were U+FFFD, as a UTF-8 decoder would
  /// hand the text to the reference encoder. Throws std::bad_alloc only.
  size_t CountTokens(std::string_view text) const;

 private:
  size_t CountValidUtf8(std::string_view text, bool* invalid) const;
  size_t CountPiece(const uint8_t* piece, size_t length) const;
  size_t MergeShortPiece(const uint8_t* piece, size_t length) const;
  size_t MergeLongPiece(const uint8_t* piece, size_t length) const;

  O200kVocabulary vocabulary_;
};

}  // namespace drov::infrastructure::compression

#endif  // DROV_INFRASTRUCTURE_COMPRESSION_O200K_BPE_H_

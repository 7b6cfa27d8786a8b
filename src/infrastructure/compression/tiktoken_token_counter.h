#ifndef DROV_INFRASTRUCTURE_COMPRESSION_TIKTOKEN_TOKEN_COUNTER_H_
#define DROV_INFRASTRUCTURE_COMPRESSION_TIKTOKEN_TOKEN_COUNTER_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "application/ports/token_counter.h"
#include "common/once.h"
#include "common/result.h"
#include "infrastructure/compression/char_div_token_counter.h"
#include "infrastructure/compression/o200k_bpe.h"
#include "infrastructure/compression/o200k_vocabulary.h"

namespace drov::infrastructure::compression {

/// The token counter of the process: counts with the o200k_base byte-pair
/// encoding and silently falls back to the character estimate when the
/// vocabulary cannot be opened (for every count) or a count fails (for that
/// count). The embedded vocabulary is opened by the first count of a
/// non-empty text (it is used in place where the executable embeds it, but
/// opening it still touches its pages): the empty output of a wrapped
/// command counts one token without it. A wrapped run counts its whole
/// output and its reducer counts the same text again, and the reducer's
/// result is counted by the reducer and by the run: the count of the last
/// text is remembered per thread (by size and hash), so a second count in a
/// row costs a hash, not the encoding again. Safe for concurrent use.
class TiktokenTokenCounter final : public application::ports::ITokenCounter {
 public:
  /// Counts with the vocabulary embedded in the executable, opened on first use.
  TiktokenTokenCounter();

  /// Counts with the given vocabulary, or only with the character estimate
  /// when opening it failed.
  explicit TiktokenTokenCounter(const common::Result<O200kVocabulary>& vocabulary);

  int EstimateTokens(std::string_view text) const override;
  /// Opens the vocabulary now rather than at the first count.
  void Prepare() const override { (void)Encoder(); }

 private:
  /// The encoder, or none when the vocabulary could not be opened.
  const O200kBpe* Encoder() const;
  int Count(std::string_view text) const;

  const bool embedded_;
  /// Tells this counter's remembered count from another's.
  const std::uint64_t serial_;
  mutable common::OnceFlag opened_;
  mutable std::optional<O200kBpe> bpe_;
  CharDivTokenCounter fallback_;
};

}  // namespace drov::infrastructure::compression

#endif  // DROV_INFRASTRUCTURE_COMPRESSION_TIKTOKEN_TOKEN_COUNTER_H_

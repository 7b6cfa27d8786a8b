#include "infrastructure/compression/tiktoken_token_counter.h"

#include <climits>
#include <cstddef>

namespace drov::infrastructure::compression {

TiktokenTokenCounter::TiktokenTokenCounter() : TiktokenTokenCounter(O200kVocabulary::Embedded()) {}

TiktokenTokenCounter::TiktokenTokenCounter(const common::Result<O200kVocabulary>& vocabulary) {
  if (vocabulary.IsOk()) bpe_.emplace(vocabulary.Value());
}

int TiktokenTokenCounter::EstimateTokens(std::string_view text) const {
  if (!bpe_) return fallback_.EstimateTokens(text);
  try {
    const size_t count = bpe_->CountTokens(text);
    if (count < 1) return 1;  // the empty text, the only one without tokens
    return count > INT_MAX ? INT_MAX : static_cast<int>(count);
  } catch (...) {
    // Counting allocates only for invalid UTF-8 and long pieces; running out
    // of memory there costs this one count its precision, nothing more.
    return fallback_.EstimateTokens(text);
  }
}

}  // namespace drov::infrastructure::compression

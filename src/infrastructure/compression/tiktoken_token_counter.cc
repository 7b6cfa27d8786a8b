#include "infrastructure/compression/tiktoken_token_counter.h"

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace drov::infrastructure::compression {
namespace {

/// A number for each counter the process makes: a counter that takes the
/// place of a destroyed one at its address must not find that one's count.
std::uint64_t NextSerial() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

TiktokenTokenCounter::TiktokenTokenCounter() : embedded_(true), serial_(NextSerial()) {}

TiktokenTokenCounter::TiktokenTokenCounter(const common::Result<O200kVocabulary>& vocabulary)
    : embedded_(false), serial_(NextSerial()) {
  if (vocabulary.IsOk()) bpe_.emplace(vocabulary.Value());
}

const O200kBpe* TiktokenTokenCounter::Encoder() const {
  if (embedded_) {
    common::CallOnce(opened_, [this] {
      common::Result<O200kVocabulary> vocabulary = O200kVocabulary::Embedded();
      if (vocabulary.IsOk()) bpe_.emplace(vocabulary.Value());
    });
  }
  return bpe_ ? &*bpe_ : nullptr;
}

int TiktokenTokenCounter::EstimateTokens(std::string_view text) const {
  struct Remembered {
    std::uint64_t counter;
    size_t size;
    size_t hash;
    int count;
  };
  thread_local Remembered last{};
  const size_t hash = std::hash<std::string_view>{}(text);
  if (last.counter == serial_ && last.size == text.size() && last.hash == hash) return last.count;
  const int count = Count(text);
  last = {serial_, text.size(), hash, count};
  return count;
}

int TiktokenTokenCounter::Count(std::string_view text) const {
  // Either way of counting gives the empty text its one token.
  if (text.empty()) return 1;
  const O200kBpe* bpe = Encoder();
  if (bpe == nullptr) return fallback_.EstimateTokens(text);
  try {
    const size_t count = bpe->CountTokens(text);
    if (count < 1) return 1;  // the empty text, the only one without tokens
    return count > INT_MAX ? INT_MAX : static_cast<int>(count);
  } catch (...) {
    // Counting allocates only for invalid UTF-8 and long pieces; running out
    // of memory there costs this one count its precision, nothing more.
    return fallback_.EstimateTokens(text);
  }
}

}  // namespace drov::infrastructure::compression

#ifndef DROV_INFRASTRUCTURE_COMPRESSION_CHAR_DIV_TOKEN_COUNTER_H_
#define DROV_INFRASTRUCTURE_COMPRESSION_CHAR_DIV_TOKEN_COUNTER_H_

#include <string_view>

#include "application/ports/token_counter.h"

namespace drov::infrastructure::compression {

/// The character estimate that stands in when the tokenizer is unavailable or
/// fails: a quarter of the text's length in UTF-16 code units, rounded down,
/// and at least 1. Stateless.
class CharDivTokenCounter final : public application::ports::ITokenCounter {
 public:
  int EstimateTokens(std::string_view text) const override;
};

}  // namespace drov::infrastructure::compression

#endif  // DROV_INFRASTRUCTURE_COMPRESSION_CHAR_DIV_TOKEN_COUNTER_H_

#include "infrastructure/compression/char_div_token_counter.h"

#include <algorithm>
#include <climits>
#include <cstddef>

#include "common/text.h"

namespace drov::infrastructure::compression {

int CharDivTokenCounter::EstimateTokens(std::string_view text) const {
  const size_t quarter = common::Utf16Length(text) / 4;
  return static_cast<int>(std::clamp<size_t>(quarter, 1, INT_MAX));
}

}  // namespace drov::infrastructure::compression

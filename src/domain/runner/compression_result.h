#ifndef DROV_DOMAIN_RUNNER_COMPRESSION_RESULT_H_
#define DROV_DOMAIN_RUNNER_COMPRESSION_RESULT_H_

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "domain/metrics/parse_tier.h"

namespace drov::domain::runner {

/// What an output reducer returns. The runner service records the parse tier
/// and the applied filter itself, so `tier` and `filter_id` keep their
/// defaults.
struct CompressionResult {
  /// The reducer id of a result that nothing reduced.
  static constexpr const char* kPassthroughId = "passthrough";

  std::string text;
  int original_tokens = 0;
  /// Token count of `text`.
  int compressed_tokens = 0;
  /// The reducer's id, or a finer one the reducer chose.
  std::string reducer_id;
  /// Ids of the stages that shaped `text`, in order.
  std::vector<std::string> stages_applied;
  /// Lines were dropped by truncation.
  bool was_truncated = false;
  metrics::ParseTier tier = metrics::ParseTier::Passthrough;
  std::optional<std::string> filter_id;

  static CompressionResult From(std::string text, int original_tokens, int compressed_tokens,
                                std::string reducer_id, std::vector<std::string> stages_applied,
                                bool was_truncated) {
    CompressionResult result;
    result.text = std::move(text);
    result.original_tokens = original_tokens;
    result.compressed_tokens = compressed_tokens;
    result.reducer_id = std::move(reducer_id);
    result.stages_applied = std::move(stages_applied);
    result.was_truncated = was_truncated;
    return result;
  }

  /// The text unchanged: both counts equal, reducer "passthrough".
  static CompressionResult Passthrough(std::string text, int tokens) {
    return From(std::move(text), tokens, tokens, kPassthroughId, {}, false);
  }

  friend bool operator==(const CompressionResult&, const CompressionResult&) = default;
};

}  // namespace drov::domain::runner

#endif  // DROV_DOMAIN_RUNNER_COMPRESSION_RESULT_H_

/*
 * Runs one reduction from start to finish: combine the output, count its tokens, let the
 * subclass's Reduce shorten it, then build the result. Reduce gets a view of the local input, so
 * what it returns must own its text.
 */
#include "infrastructure/reducers/tool_reducer.h"

#include <utility>

namespace drov::infrastructure::reducers {

domain::runner::CompressionResult ToolReducer::Compress(
    const domain::runner::CommandInvocation& invocation,
    const domain::runner::CommandOutput& output,
    const domain::runner::CompressionOptions& options) const {
  const std::string input = output.CombinedText();
  const int tokens_before = token_counter_.EstimateTokens(input);
  Reduced reduced = Reduce(invocation, output, input, tokens_before, options);
  // Checked first: a passthrough ignores the reducer id, stages and truncated flag, and needs no
  // second count.
  if (reduced.passthrough) {
    return domain::runner::CompressionResult::Passthrough(std::move(reduced.text), tokens_before);
  }
  const int tokens_after =
      reduced.as_input ? tokens_before : token_counter_.EstimateTokens(reduced.text);
  return domain::runner::CompressionResult::From(
      std::move(reduced.text), tokens_before, tokens_after,
      reduced.reducer_id.empty() ? Id() : std::move(reduced.reducer_id),
      std::move(reduced.stages), reduced.truncated);
}

}  // namespace drov::infrastructure::reducers

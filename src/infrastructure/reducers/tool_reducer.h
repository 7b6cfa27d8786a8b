#ifndef DROV_INFRASTRUCTURE_REDUCERS_TOOL_REDUCER_H_
#define DROV_INFRASTRUCTURE_REDUCERS_TOOL_REDUCER_H_

#include <string>
#include <string_view>
#include <vector>

#include "application/ports/output_compressor.h"
#include "application/ports/token_counter.h"

namespace drov::infrastructure::reducers {

/// The frame every tool reducer shares: it reads the run's output as one text
/// (CommandOutput::CombinedText), counts that text and its result once each,
/// and names the result. A reducer says which runs it reads (CanHandle) and
/// what it keeps of the text (Reduce). Stateless; safe for concurrent calls.
/// The token counter must outlive the reducer.
class ToolReducer : public application::ports::IOutputCompressor {
 public:
  domain::runner::CompressionResult Compress(
      const domain::runner::CommandInvocation& invocation,
      const domain::runner::CommandOutput& output,
      const domain::runner::CompressionOptions& options) const final;

 protected:
  explicit ToolReducer(const application::ports::ITokenCounter& token_counter)
      : token_counter_(token_counter) {}

  /// What a reducer made of the text.
  struct Reduced {
    std::string text;
    /// The id the result carries; empty: Id().
    std::string reducer_id;
    std::vector<std::string> stages;
    bool truncated = false;
    /// The text is the input as it came (at most trimmed): it counts as many
    /// tokens as the input.
    bool as_input = false;
    /// Nothing was reduced: the result is a passthrough of the text.
    bool passthrough = false;
  };

  /// `input` is the output as one text and `tokens` its count.
  virtual Reduced Reduce(const domain::runner::CommandInvocation& invocation,
                         const domain::runner::CommandOutput& output, std::string_view input,
                         int tokens, const domain::runner::CompressionOptions& options) const = 0;

 private:
  const application::ports::ITokenCounter& token_counter_;
};

}  // namespace drov::infrastructure::reducers

#endif  // DROV_INFRASTRUCTURE_REDUCERS_TOOL_REDUCER_H_

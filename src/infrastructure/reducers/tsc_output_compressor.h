#ifndef DROV_INFRASTRUCTURE_REDUCERS_TSC_OUTPUT_COMPRESSOR_H_
#define DROV_INFRASTRUCTURE_REDUCERS_TSC_OUTPUT_COMPRESSOR_H_

#include <string>
#include <string_view>

#include "application/ports/token_counter.h"
#include "infrastructure/reducers/tool_reducer.h"

namespace drov::infrastructure::reducers {

/// Reduces TypeScript compiler output, plain or --pretty (colours removed),
/// to the diagnostics,
/// each run of one file's diagnostics under a "=== file ===" header line,
/// with their indented continuation lines and the closing error count.
/// Stateless; safe for concurrent calls. The token counter must outlive the
/// reducer.
class TscOutputCompressor : public ToolReducer {
 public:
  explicit TscOutputCompressor(const application::ports::ITokenCounter& token_counter);

  /// "tsc".
  const std::string& Id() const override;
  /// True for the program "tsc", and for "npx" whose first argument is "tsc"
  /// (names compared exactly).
  bool CanHandle(const domain::runner::CommandInvocation& invocation) const override;

 private:
  Reduced Reduce(const domain::runner::CommandInvocation& invocation,
                 const domain::runner::CommandOutput& output, std::string_view input, int tokens,
                 const domain::runner::CompressionOptions& options) const override;
};

}  // namespace drov::infrastructure::reducers

#endif  // DROV_INFRASTRUCTURE_REDUCERS_TSC_OUTPUT_COMPRESSOR_H_

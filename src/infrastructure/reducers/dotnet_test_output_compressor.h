#ifndef DROV_INFRASTRUCTURE_REDUCERS_DOTNET_TEST_OUTPUT_COMPRESSOR_H_
#define DROV_INFRASTRUCTURE_REDUCERS_DOTNET_TEST_OUTPUT_COMPRESSOR_H_

#include <string>
#include <string_view>

#include "application/ports/token_counter.h"
#include "infrastructure/reducers/tool_reducer.h"

namespace drov::infrastructure::reducers {

/// Reduces `dotnet test` output to its failed tests (name line, at most ten
/// assertion lines, each stack-trace header with its first frame) followed by
/// the run, summary and count lines. A selection of the output's lines;
/// nothing is added. Stateless; safe for concurrent calls. The token counter
/// must outlive the reducer.
class DotnetTestOutputCompressor : public ToolReducer {
 public:
  explicit DotnetTestOutputCompressor(const application::ports::ITokenCounter& token_counter);

  /// "dotnet-test".
  const std::string& Id() const override;
  /// True for the program "dotnet" (exactly) whose first argument is "test".
  bool CanHandle(const domain::runner::CommandInvocation& invocation) const override;

 private:
  Reduced Reduce(const domain::runner::CommandInvocation& invocation,
                 const domain::runner::CommandOutput& output, std::string_view input, int tokens,
                 const domain::runner::CompressionOptions& options) const override;
};

}  // namespace drov::infrastructure::reducers

#endif  // DROV_INFRASTRUCTURE_REDUCERS_DOTNET_TEST_OUTPUT_COMPRESSOR_H_

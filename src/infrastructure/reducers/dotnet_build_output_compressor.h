#ifndef DROV_INFRASTRUCTURE_REDUCERS_DOTNET_BUILD_OUTPUT_COMPRESSOR_H_
#define DROV_INFRASTRUCTURE_REDUCERS_DOTNET_BUILD_OUTPUT_COMPRESSOR_H_

#include <string>
#include <string_view>

#include "application/ports/token_counter.h"
#include "infrastructure/reducers/tool_reducer.h"

namespace drov::infrastructure::reducers {

/// Reduces `dotnet build` output to its diagnostics (with or without a file
/// position), the result line, the summary counts, the elapsed time and the
/// project output lines. A selection of the output's lines, nothing added and
/// nothing grouped. Stateless; safe for concurrent calls. The token counter
/// must outlive the reducer.
class DotnetBuildOutputCompressor : public ToolReducer {
 public:
  explicit DotnetBuildOutputCompressor(const application::ports::ITokenCounter& token_counter);

  /// "dotnet-build".
  const std::string& Id() const override;
  /// True for the program "dotnet" (exactly) whose first argument is "build".
  bool CanHandle(const domain::runner::CommandInvocation& invocation) const override;

 private:
  Reduced Reduce(const domain::runner::CommandInvocation& invocation,
                 const domain::runner::CommandOutput& output, std::string_view input, int tokens,
                 const domain::runner::CompressionOptions& options) const override;
};

}  // namespace drov::infrastructure::reducers

#endif  // DROV_INFRASTRUCTURE_REDUCERS_DOTNET_BUILD_OUTPUT_COMPRESSOR_H_

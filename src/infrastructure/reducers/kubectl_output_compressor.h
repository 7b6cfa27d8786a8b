#ifndef DROV_INFRASTRUCTURE_REDUCERS_KUBECTL_OUTPUT_COMPRESSOR_H_
#define DROV_INFRASTRUCTURE_REDUCERS_KUBECTL_OUTPUT_COMPRESSOR_H_

#include <string>
#include <string_view>

#include "application/ports/token_counter.h"
#include "infrastructure/reducers/tool_reducer.h"

namespace drov::infrastructure::reducers {

/// Reduces `kubectl get` tables longer than 300 lines to their header, head
/// and tail around an omission marker, and `kubectl describe` reports to the
/// identifying fields, the conditions, every line that names trouble and the
/// last 20 lines of each events section. Stateless; safe for concurrent
/// calls. The token counter must outlive the reducer.
class KubectlOutputCompressor : public ToolReducer {
 public:
  explicit KubectlOutputCompressor(const application::ports::ITokenCounter& token_counter);

  /// "kubectl".
  const std::string& Id() const override;
  /// True for the program "kubectl" (exactly) whose first argument is "get"
  /// or "describe".
  bool CanHandle(const domain::runner::CommandInvocation& invocation) const override;
 private:
  /// The get form for "get", the describe form for any other first argument.
  Reduced Reduce(const domain::runner::CommandInvocation& invocation,
                 const domain::runner::CommandOutput& output, std::string_view input, int tokens,
                 const domain::runner::CompressionOptions& options) const override;
  static Reduced ReduceGet(std::string_view input);
  static Reduced ReduceDescribe(std::string_view input);
};

}  // namespace drov::infrastructure::reducers

#endif  // DROV_INFRASTRUCTURE_REDUCERS_KUBECTL_OUTPUT_COMPRESSOR_H_

#ifndef DROV_INFRASTRUCTURE_REDUCERS_KUBECTL_OUTPUT_COMPRESSOR_H_
#define DROV_INFRASTRUCTURE_REDUCERS_KUBECTL_OUTPUT_COMPRESSOR_H_

#include <string>

#include "application/ports/output_compressor.h"
#include "application/ports/token_counter.h"

namespace drov::infrastructure::reducers {

/// Reduces `kubectl get` tables longer than 300 lines to their header, head
/// and tail around an omission marker, and `kubectl describe` reports to the
/// identifying fields, the conditions, every line that names trouble and the
/// last 20 lines of each events section. Stateless; safe for concurrent
/// calls. The token counter must outlive the reducer.
class KubectlOutputCompressor : public application::ports::IOutputCompressor {
 public:
  explicit KubectlOutputCompressor(const application::ports::ITokenCounter& token_counter);

  /// "kubectl".
  const std::string& Id() const override;
  /// True for the program "kubectl" (exactly) whose first argument is "get"
  /// or "describe".
  bool CanHandle(const domain::runner::CommandInvocation& invocation) const override;
  /// The get form for "get", the describe form for any other first argument.
  domain::runner::CompressionResult Compress(
      const domain::runner::CommandInvocation& invocation,
      const domain::runner::CommandOutput& output,
      const domain::runner::CompressionOptions& options) const override;

 private:
  domain::runner::CompressionResult CompressGet(const domain::runner::CommandOutput& output) const;
  domain::runner::CompressionResult CompressDescribe(
      const domain::runner::CommandOutput& output) const;

  const application::ports::ITokenCounter& token_counter_;
};

}  // namespace drov::infrastructure::reducers

#endif  // DROV_INFRASTRUCTURE_REDUCERS_KUBECTL_OUTPUT_COMPRESSOR_H_

#ifndef DROV_INFRASTRUCTURE_REDUCERS_GIT_OUTPUT_COMPRESSOR_H_
#define DROV_INFRASTRUCTURE_REDUCERS_GIT_OUTPUT_COMPRESSOR_H_

#include <string>
#include <string_view>

#include "application/ports/output_compressor.h"
#include "application/ports/token_counter.h"

namespace drov::infrastructure::reducers {

/// Reduces the long, human-readable output of `git diff` and `git log` to
/// diff structure and changed lines; commit, author, date and subject.
/// (`git status` is left to its filter, which reads the repository's
/// state.) Every line of a result is a line of the command's output.
/// Stateless; safe for concurrent calls. The token counter must outlive the
/// reducer.
class GitOutputCompressor : public application::ports::IOutputCompressor {
 public:
  explicit GitOutputCompressor(const application::ports::ITokenCounter& token_counter);

  /// "git".
  const std::string& Id() const override;
  /// True for the program "git" (exactly) whose first argument is diff or
  /// log.
  bool CanHandle(const domain::runner::CommandInvocation& invocation) const override;
  /// Throws common::InvalidOperationError for a sub-command CanHandle refuses.
  domain::runner::CompressionResult Compress(
      const domain::runner::CommandInvocation& invocation,
      const domain::runner::CommandOutput& output,
      const domain::runner::CompressionOptions& options) const override;

 private:
  domain::runner::CompressionResult CompressDiff(const domain::runner::CommandInvocation& invocation,
                                                 const domain::runner::CommandOutput& output) const;
  domain::runner::CompressionResult CompressLog(const domain::runner::CommandOutput& output) const;

  const application::ports::ITokenCounter& token_counter_;
};

}  // namespace drov::infrastructure::reducers

#endif  // DROV_INFRASTRUCTURE_REDUCERS_GIT_OUTPUT_COMPRESSOR_H_

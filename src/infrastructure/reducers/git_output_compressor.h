#ifndef DROV_INFRASTRUCTURE_REDUCERS_GIT_OUTPUT_COMPRESSOR_H_
#define DROV_INFRASTRUCTURE_REDUCERS_GIT_OUTPUT_COMPRESSOR_H_

#include <string>
#include <string_view>

#include "application/ports/token_counter.h"
#include "infrastructure/reducers/tool_reducer.h"

namespace drov::infrastructure::reducers {

/// Reduces the long, human-readable output of `git diff` and `git log` to
/// diff structure and changed lines; commit, author, date and subject.
/// (`git status` is left to its filter, which reads the repository's
/// state.) Every line of a result is a line of the command's output.
/// Stateless; safe for concurrent calls. The token counter must outlive the
/// reducer.
class GitOutputCompressor : public ToolReducer {
 public:
  explicit GitOutputCompressor(const application::ports::ITokenCounter& token_counter);

  /// "git".
  const std::string& Id() const override;
  /// True for the program "git" (exactly) whose first argument is diff or
  /// log.
  bool CanHandle(const domain::runner::CommandInvocation& invocation) const override;
 private:
  /// Throws common::InvalidOperationError for a sub-command CanHandle refuses.
  Reduced Reduce(const domain::runner::CommandInvocation& invocation,
                 const domain::runner::CommandOutput& output, std::string_view input, int tokens,
                 const domain::runner::CompressionOptions& options) const override;
  static Reduced ReduceDiff(const domain::runner::CommandInvocation& invocation,
                            std::string_view input);
  static Reduced ReduceLog(std::string_view input);
};

}  // namespace drov::infrastructure::reducers

#endif  // DROV_INFRASTRUCTURE_REDUCERS_GIT_OUTPUT_COMPRESSOR_H_

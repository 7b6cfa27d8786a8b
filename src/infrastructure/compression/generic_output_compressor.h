#ifndef DROV_INFRASTRUCTURE_COMPRESSION_GENERIC_OUTPUT_COMPRESSOR_H_
#define DROV_INFRASTRUCTURE_COMPRESSION_GENERIC_OUTPUT_COMPRESSOR_H_

#include <string>
#include <vector>

#include "application/ports/compression_stage.h"
#include "application/ports/output_compressor.h"
#include "application/ports/token_counter.h"
#include "infrastructure/compression/stages/truncation_stage.h"

namespace drov::infrastructure::compression {

/// The reducer of last resort: accepts every command and runs the generic
/// stages in the order given, then truncation. A stage's result is kept only
/// when it is not longer (in UTF-16 code units) than its input, and the ids
/// of the kept stages are listed in the result ("truncate" for truncation).
/// The truncation limits are those the truncation stage was built with,
/// whatever options a caller passes. Keeps no per-call state; safe for
/// concurrent calls. The stages, the truncation stage and the token counter
/// must outlive it.
class GenericOutputCompressor final : public application::ports::IOutputCompressor {
 public:
  GenericOutputCompressor(std::vector<const application::ports::ICompressionStage*> stages,
                          const stages::TruncationStage& truncation,
                          const application::ports::ITokenCounter& token_counter);

  /// "generic".
  const std::string& Id() const override;
  /// True for every invocation.
  bool CanHandle(const domain::runner::CommandInvocation& invocation) const override;
  /// Works on standard output, then a line feed and standard error when there
  /// is any. Reports the truncation stage's flag even when its text was not
  /// kept. Errors raised by a stage reach the caller.
  domain::runner::CompressionResult Compress(
      const domain::runner::CommandInvocation& invocation,
      const domain::runner::CommandOutput& output,
      const domain::runner::CompressionOptions& options) const override;

 private:
  const std::vector<const application::ports::ICompressionStage*> stages_;
  const stages::TruncationStage& truncation_;
  const application::ports::ITokenCounter& token_counter_;
};

}  // namespace drov::infrastructure::compression

#endif  // DROV_INFRASTRUCTURE_COMPRESSION_GENERIC_OUTPUT_COMPRESSOR_H_

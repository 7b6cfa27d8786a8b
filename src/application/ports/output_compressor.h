#ifndef DROV_APPLICATION_PORTS_OUTPUT_COMPRESSOR_H_
#define DROV_APPLICATION_PORTS_OUTPUT_COMPRESSOR_H_

#include <string>

#include "domain/runner/command_invocation.h"
#include "domain/runner/command_output.h"
#include "domain/runner/compression_options.h"
#include "domain/runner/compression_result.h"

namespace drov::application::ports {

/// An output reducer: shrinks the captured output of the commands it
/// understands. Callers consult the registered reducers in registration order
/// and let the first whose CanHandle accepts compress; the generic reducer,
/// registered last, accepts everything. Implementations keep no per-call
/// state and serve concurrent callers.
class IOutputCompressor {
 public:
  virtual ~IOutputCompressor() = default;

  /// Names the reducer; the reducer id of its results unless it reports a
  /// finer one.
  virtual const std::string& Id() const = 0;
  virtual bool CanHandle(const domain::runner::CommandInvocation& invocation) const = 0;
  /// Reduces the captured output (not a text built from it), reporting the
  /// token counts before and after.
  virtual domain::runner::CompressionResult Compress(
      const domain::runner::CommandInvocation& invocation,
      const domain::runner::CommandOutput& output,
      const domain::runner::CompressionOptions& options) const = 0;
};

}  // namespace drov::application::ports

#endif  // DROV_APPLICATION_PORTS_OUTPUT_COMPRESSOR_H_

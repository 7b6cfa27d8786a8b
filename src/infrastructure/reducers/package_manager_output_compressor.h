#ifndef DROV_INFRASTRUCTURE_REDUCERS_PACKAGE_MANAGER_OUTPUT_COMPRESSOR_H_
#define DROV_INFRASTRUCTURE_REDUCERS_PACKAGE_MANAGER_OUTPUT_COMPRESSOR_H_

#include <string>
#include <string_view>

#include "application/ports/token_counter.h"
#include "infrastructure/reducers/tool_reducer.h"

namespace drov::infrastructure::reducers {

/// Reduces the output of npm, pnpm and yarn installs to the lines that report errors,
/// warnings, hints, peer-dependency conflicts and install summaries. A
/// successful run whose output is at most the options' small-output threshold
/// is passed through untouched. Stateless; safe for concurrent calls. The
/// token counter must outlive the reducer.
class PackageManagerOutputCompressor : public ToolReducer {
 public:
  explicit PackageManagerOutputCompressor(const application::ports::ITokenCounter& token_counter);

  /// "pkg-manager".
  const std::string& Id() const override;
  /// True for the programs "npm", "pnpm" and "yarn" (exactly) when their
  /// first non-option argument installs or removes packages (install, i, ci,
  /// add, update, upgrade, remove, uninstall, rm), and for yarn without one.
  bool CanHandle(const domain::runner::CommandInvocation& invocation) const override;

 private:
  Reduced Reduce(const domain::runner::CommandInvocation& invocation,
                 const domain::runner::CommandOutput& output, std::string_view input, int tokens,
                 const domain::runner::CompressionOptions& options) const override;
};

}  // namespace drov::infrastructure::reducers

#endif  // DROV_INFRASTRUCTURE_REDUCERS_PACKAGE_MANAGER_OUTPUT_COMPRESSOR_H_

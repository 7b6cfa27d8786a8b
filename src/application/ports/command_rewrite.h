#ifndef DROV_APPLICATION_PORTS_COMMAND_REWRITE_H_
#define DROV_APPLICATION_PORTS_COMMAND_REWRITE_H_

#include <string_view>
#include <vector>

#include "domain/rewrite/rewrite_decision.h"

namespace drov::application::ports {

/// One way of rewriting a segment of a command line (a simple command
/// between two of `&&`, `||` and `;`). Stateless.
class ICommandRewriteStrategy {
 public:
  virtual ~ICommandRewriteStrategy() = default;
  /// Whether this strategy takes segments whose program word is `program`.
  virtual bool CanHandle(std::string_view program) const = 0;
  virtual domain::rewrite::RewriteDecision Rewrite(
      const domain::rewrite::CommandSegment& segment,
      const domain::rewrite::RewriteContext& context) const = 0;
};

/// Decides what a whole command line becomes. Never fails.
class ICommandRewriteRegistry {
 public:
  virtual ~ICommandRewriteRegistry() = default;
  virtual domain::rewrite::RewriteDecision Rewrite(
      std::string_view command_line, const domain::rewrite::RewriteContext& context) const = 0;
};

}  // namespace drov::application::ports

#endif  // DROV_APPLICATION_PORTS_COMMAND_REWRITE_H_

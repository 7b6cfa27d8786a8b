#ifndef DROV_INFRASTRUCTURE_REWRITE_COMMAND_REWRITE_REGISTRY_H_
#define DROV_INFRASTRUCTURE_REWRITE_COMMAND_REWRITE_REGISTRY_H_

#include <functional>
#include <string>
#include <vector>

#include "application/ports/command_rewrite.h"
#include "common/shell_line.h"
#include "infrastructure/rewrite/rewrite_strategies.h"

namespace drov::infrastructure::rewrite {

/// Reads a command line, lets the wrap rule decide whether Drov may take it
/// over at all (MayWrap: only programs of its table, nothing an agent's
/// check could stop), and then lets the first accepting strategy decide each
/// segment between `&&`, `||` and `;`, the generic wrapper being the
/// fallback. A line the rule refuses passes exactly as written. Stateless
/// after construction; safe for concurrent callers.
class CommandRewriteRegistry : public application::ports::ICommandRewriteRegistry {
 public:
  /// Whether a segment's program is one Drov can start: a rewrite moves the
  /// program out of the agent's shell, where a shell function or alias of
  /// the user's would have run instead.
  using ProgramCheck = std::function<bool(std::string_view program)>;

  /// `strategies` in consultation order, `generic_wrapper` the fallback for
  /// a segment none of them takes. The objects must outlive the registry.
  /// Without `program_check`, a program is startable when it is an
  /// executable file on the PATH of this process.
  CommandRewriteRegistry(std::vector<const application::ports::ICommandRewriteStrategy*> strategies,
                         const WrappingStrategy& generic_wrapper,
                         ProgramCheck program_check = nullptr);

  domain::rewrite::RewriteDecision Rewrite(
      std::string_view command_line, const domain::rewrite::RewriteContext& context) const override;

  /// The strategies consulted, in order (the generic wrapper excluded).
  const std::vector<const application::ports::ICommandRewriteStrategy*>& strategies() const {
    return strategies_;
  }
  /// How many strategies decide segments: those consulted and the generic
  /// wrapper (what doctor reports).
  std::size_t StrategyCount() const { return strategies_.size() + 1; }

 private:
  domain::rewrite::RewriteDecision RewriteSegment(const domain::rewrite::CommandSegment& segment,
                                                  const domain::rewrite::RewriteContext& context) const;

  std::vector<const application::ports::ICommandRewriteStrategy*> strategies_;
  const WrappingStrategy& generic_wrapper_;
  ProgramCheck program_check_;
};

}  // namespace drov::infrastructure::rewrite

#endif  // DROV_INFRASTRUCTURE_REWRITE_COMMAND_REWRITE_REGISTRY_H_

#ifndef DROV_INFRASTRUCTURE_REWRITE_REWRITE_STRATEGIES_H_
#define DROV_INFRASTRUCTURE_REWRITE_REWRITE_STRATEGIES_H_

#include <string>
#include <string_view>
#include <vector>

#include "application/ports/command_rewrite.h"

namespace drov::infrastructure::rewrite {

/// Turns `<tool> <subcommand> …` into `drov <tool> <subcommand> …` for the
/// subcommands whose output a drov subcommand reduces; any other use of the
/// tool passes to the generic wrapper, which wraps what the table of wrapped
/// programs lets through.
class SubcommandRewriteStrategy : public application::ports::ICommandRewriteStrategy {
 public:
  SubcommandRewriteStrategy(std::string program, std::vector<std::string> subcommands)
      : program_(std::move(program)), subcommands_(std::move(subcommands)) {}

  bool CanHandle(std::string_view program) const override { return program == program_; }
  domain::rewrite::RewriteDecision Rewrite(
      const domain::rewrite::CommandSegment& segment,
      const domain::rewrite::RewriteContext& context) const override;

 private:
  std::string program_;
  std::vector<std::string> subcommands_;
};

/// git status, diff and log.
class GitRewriteStrategy : public SubcommandRewriteStrategy {
 public:
  GitRewriteStrategy() : SubcommandRewriteStrategy("git", {"status", "diff", "log"}) {}
};

/// dotnet build and test.
class DotnetRewriteStrategy : public SubcommandRewriteStrategy {
 public:
  DotnetRewriteStrategy() : SubcommandRewriteStrategy("dotnet", {"build", "test"}) {}
};

/// docker ps and logs.
class DockerRewriteStrategy : public SubcommandRewriteStrategy {
 public:
  DockerRewriteStrategy() : SubcommandRewriteStrategy("docker", {"ps", "logs"}) {}
};

/// kubectl get and describe.
class KubectlRewriteStrategy : public SubcommandRewriteStrategy {
 public:
  KubectlRewriteStrategy() : SubcommandRewriteStrategy("kubectl", {"get", "describe"}) {}
};

/// Wraps a segment in `drov -c '<segment>'`. Given program words, it takes
/// every segment of those programs itself, also when the generic wrapper is
/// switched off: the package-manager strategy (pnpm, npm, yarn) and the tsc
/// strategy. Given none, it takes no program and is the registry's fallback,
/// the generic wrapper, which wraps what the table of wrapped programs lets
/// through.
class WrappingStrategy : public application::ports::ICommandRewriteStrategy {
 public:
  explicit WrappingStrategy(std::vector<std::string> programs = {})
      : programs_(std::move(programs)) {}

  bool CanHandle(std::string_view program) const override;
  domain::rewrite::RewriteDecision Rewrite(
      const domain::rewrite::CommandSegment& segment,
      const domain::rewrite::RewriteContext& context) const override;

 private:
  std::vector<std::string> programs_;
};

}  // namespace drov::infrastructure::rewrite

#endif  // DROV_INFRASTRUCTURE_REWRITE_REWRITE_STRATEGIES_H_

#include "infrastructure/rewrite/rewrite_strategies.h"

#include <algorithm>
#include <array>

#include "infrastructure/rewrite/drov_call.h"

namespace drov::infrastructure::rewrite {

using domain::rewrite::RewriteContext;
using domain::rewrite::RewriteDecision;
using domain::rewrite::RewriteOutcome;
using domain::rewrite::CommandSegment;

namespace {

constexpr std::array<std::string_view, 3> kPackageManagers = {"pnpm", "npm", "yarn"};

RewriteDecision Wrapped(const CommandSegment& segment, const RewriteContext& context) {
  return {RewriteOutcome::GenericWrapper, WrapInDrovRun(segment.text, context)};
}

}  // namespace

RewriteDecision SubcommandRewriteStrategy::Rewrite(const CommandSegment& segment,
                                                   const RewriteContext& context) const {
  const std::vector<std::string>& words = segment.words;
  if (words.size() < 2 || words[0] != program_ ||
      std::find(subcommands_.begin(), subcommands_.end(), words[1]) == subcommands_.end()) {
    return RewriteDecision::Passthrough();
  }
  // The segment starts with the bare program word, so the agent's shell reads
  // the rest of it as it would have.
  return {RewriteOutcome::Rewritten, DrovCall(context) + " " + segment.text};
}

bool PackageManagerRewriteStrategy::CanHandle(std::string_view program) const {
  return std::find(kPackageManagers.begin(), kPackageManagers.end(), program) != kPackageManagers.end();
}

RewriteDecision PackageManagerRewriteStrategy::Rewrite(const CommandSegment& segment,
                                                       const RewriteContext& context) const {
  return Wrapped(segment, context);
}

RewriteDecision TscRewriteStrategy::Rewrite(const CommandSegment& segment, const RewriteContext& context) const {
  return Wrapped(segment, context);
}

RewriteDecision GenericWrapperStrategy::Rewrite(const CommandSegment& segment,
                                                const RewriteContext& context) const {
  return Wrapped(segment, context);
}

}  // namespace drov::infrastructure::rewrite

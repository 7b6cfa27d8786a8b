/*
 * Produces the two forms of rewritten segment: a known subcommand gets the Drov call as a prefix,
 * while the wrapping form passes the whole segment as one quoted word. Both use the segment's
 * original text, not its parsed words, so its quoting is preserved.
 */
#include "infrastructure/rewrite/rewrite_strategies.h"

#include <algorithm>

#include "infrastructure/rewrite/drov_call.h"

namespace drov::infrastructure::rewrite {

using domain::rewrite::RewriteContext;
using domain::rewrite::RewriteDecision;
using domain::rewrite::RewriteOutcome;
using domain::rewrite::CommandSegment;

RewriteDecision SubcommandRewriteStrategy::Rewrite(const CommandSegment& segment,
                                                   const RewriteContext& context) const {
  const std::vector<std::string>& words = segment.words;
  // The size test must come first, since words[1] is read after it. Only the second word counts:
  // `git -C repo status` passes through because that word is `-C`.
  if (words.size() < 2 || words[0] != program_ ||
      std::find(subcommands_.begin(), subcommands_.end(), words[1]) == subcommands_.end()) {
    return RewriteDecision::Passthrough();
  }
  // The segment starts with the bare program word, so the agent's shell reads
  // the rest of it as it would have.
  return {RewriteOutcome::Rewritten, DrovCall(context) + " " + segment.text};
}

bool WrappingStrategy::CanHandle(std::string_view program) const {
  return std::find(programs_.begin(), programs_.end(), program) != programs_.end();
}

RewriteDecision WrappingStrategy::Rewrite(const CommandSegment& segment,
                                          const RewriteContext& context) const {
  return {RewriteOutcome::GenericWrapper, WrapInDrovRun(segment.text, context)};
}

}  // namespace drov::infrastructure::rewrite

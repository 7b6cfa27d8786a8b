/*
 * Decides what a whole shell line becomes. The line is parsed and checked by MayWrap, then split
 * into segments; RewriteSegment judges each segment that is a single command, and the results are
 * joined again with their operators. One denied segment denies the line, and a line in which no
 * segment changed passes through as written. Strategies and the generic wrapper are held by
 * pointer and reference, not owned.
 */
#include "infrastructure/rewrite/command_rewrite_registry.h"

#include <algorithm>
#include <cstdlib>

#include "common/text.h"
#include "infrastructure/rewrite/wrap_rule.h"
#include "infrastructure/system/program_search.h"

namespace drov::infrastructure::rewrite {

using common::ShellCommand;
using common::ShellLine;
using domain::rewrite::CommandSegment;
using domain::rewrite::RewriteContext;
using domain::rewrite::RewriteDecision;
using domain::rewrite::RewriteOutcome;

namespace {

bool IsExcluded(std::string_view program, const RewriteContext& context) {
  return std::any_of(
      context.exclude_commands.begin(), context.exclude_commands.end(),
      [&](const std::string& excluded) { return common::EqualsIgnoreCase(excluded, program); });
}

// Deny is not a change, so RewriteSegment returns it without looking the program up.
bool IsChange(const RewriteDecision& decision) {
  return decision.outcome == RewriteOutcome::Rewritten || decision.outcome == RewriteOutcome::GenericWrapper;
}

}  // namespace

CommandRewriteRegistry::CommandRewriteRegistry(
    std::vector<const application::ports::ICommandRewriteStrategy*> strategies,
    const WrappingStrategy& generic_wrapper, ProgramCheck program_check)
    : strategies_(std::move(strategies)),
      generic_wrapper_(generic_wrapper),
      program_check_(std::move(program_check)) {
  // An empty std::function would throw when called. The default reads PATH at each check, so it
  // follows later changes to the environment; an unset PATH counts as empty.
  if (!program_check_) {
    program_check_ = [](std::string_view program) {
      const char* path = std::getenv("PATH");
      return system::IsRunnableProgram(program, path == nullptr ? "" : path);
    };
  }
}

RewriteDecision CommandRewriteRegistry::Rewrite(std::string_view command_line, const RewriteContext& context) const {
  const ShellLine line = common::ParseShellLine(command_line);
  if (!MayWrap(command_line, line, context.scope)) return RewriteDecision::Passthrough();
  const std::vector<common::ShellSegment> segments = line.Segments();
  std::vector<std::string> parts;
  bool changed = false;
  RewriteDecision single = RewriteDecision::Passthrough();
  for (const common::ShellSegment& segment : segments) {
    const ShellCommand& first = line.commands[segment.first];
    if (!first.joined_by.empty()) parts.push_back(first.joined_by);
    CommandSegment text{std::string(command_line.substr(segment.begin, segment.end - segment.begin)), {}};
    // A pipeline runs as written: its output is what the agent reads next.
    RewriteDecision decision = RewriteDecision::Passthrough();
    if (segment.count == 1) {
      text.words = first.WordTexts();
      decision = RewriteSegment(text, context);
    }
    if (decision.outcome == RewriteOutcome::Deny) return {RewriteOutcome::Deny, std::nullopt};
    // Kept across segments, because single holds only the latest decision.
    changed = changed || decision.outcome != RewriteOutcome::Passthrough;
    parts.push_back(decision.command ? *decision.command : text.text);
    single = decision;
  }
  if (line.trailing == ";") parts.push_back(";");
  // A lone segment without a trailing `;` keeps its own decision, so a GenericWrapper outcome
  // survives. Any longer line that changed is reported as Rewritten: `git status && git diff` can
  // become `drov git status && drov git diff`.
  if (segments.size() == 1 && parts.size() == 1) return single;
  if (!changed) return RewriteDecision::Passthrough();
  std::string command;
  for (const auto& part : parts) {
    if (!command.empty()) command += ' ';
    command += part;
  }
  return {RewriteOutcome::Rewritten, std::move(command)};
}

// The segment must have at least one word. Exclusion is tested before any strategy, ignoring case,
// and also keeps the generic wrapper away.
RewriteDecision CommandRewriteRegistry::RewriteSegment(const CommandSegment& segment,
                                                       const RewriteContext& context) const {
  const std::string& program = segment.words.front();
  if (IsExcluded(program, context)) return RewriteDecision::Passthrough();
  RewriteDecision decision = RewriteDecision::Passthrough();
  const application::ports::ICommandRewriteStrategy* chosen = nullptr;
  // The first match wins, so order matters. If it passes, later strategies are not asked: `git
  // push` goes from the git strategy straight to the generic wrapper, when that is enabled.
  for (const auto* strategy : strategies_) {
    if (strategy->CanHandle(program)) {
      chosen = strategy;
      break;
    }
  }
  if (chosen != nullptr) decision = chosen->Rewrite(segment, context);
  // The table has vetted the command: a tool strategy that keeps it for
  // another subcommand leaves it to the generic wrapper.
  if (decision.outcome == RewriteOutcome::Passthrough && context.generic_wrapper_enabled) {
    decision = generic_wrapper_.Rewrite(segment, context);
  }
  // Looked up only for a segment that would change: a stat per PATH entry.
  if (!IsChange(decision)) return decision;
  if (!program_check_(program)) return RewriteDecision::Passthrough();
  return decision;
}

}  // namespace drov::infrastructure::rewrite

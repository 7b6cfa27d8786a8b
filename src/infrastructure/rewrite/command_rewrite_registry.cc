#include "infrastructure/rewrite/command_rewrite_registry.h"

#include <algorithm>

#include "application/services/shell_command_line.h"
#include "common/text.h"
#include "infrastructure/rewrite/segment_text.h"

namespace drov::infrastructure::rewrite {

using domain::rewrite::RewriteContext;
using domain::rewrite::RewriteDecision;
using domain::rewrite::RewriteOutcome;
using domain::rewrite::ShellToken;
using domain::rewrite::TokenKind;

namespace {

bool HasKind(const std::vector<ShellToken>& tokens, std::initializer_list<TokenKind> kinds) {
  return std::any_of(tokens.begin(), tokens.end(), [&](const ShellToken& t) {
    return std::find(kinds.begin(), kinds.end(), t.kind) != kinds.end();
  });
}

// A line break outside quotes separates commands for the shell, but the lexer
// reads it as a blank: rebuilding such a line would glue the commands together.
bool HasLineBreak(const std::vector<ShellToken>& tokens) {
  return std::any_of(tokens.begin(), tokens.end(), [](const ShellToken& t) {
    return t.kind == TokenKind::Whitespace && t.value.find_first_of("\n\r") != std::string::npos;
  });
}

bool IsExcluded(std::string_view program, const RewriteContext& context) {
  return std::any_of(context.exclude_commands.begin(), context.exclude_commands.end(),
                     [&](const std::string& excluded) { return common::EqualsIgnoreCase(excluded, program); });
}

// Segments whose first word is not a program of their own: a shell builtin or
// reserved word (`cd src` must change the agent shell's directory), an
// assignment prefix, or drov itself (already wrapped).
bool IsLeftToTheShell(std::string_view program) {
  std::string_view base = program.substr(program.find_last_of('/') + 1);
  return base == "drov" || application::services::IsShellBuiltinWord(program) ||
         application::services::IsAssignmentWord(program);
}

}  // namespace

CommandRewriteRegistry::CommandRewriteRegistry(
    const application::ports::IShellLexer& lexer,
    const std::vector<const application::ports::ICommandRewriteStrategy*>& strategies,
    const GenericWrapperStrategy& generic_wrapper)
    : lexer_(lexer), generic_wrapper_(generic_wrapper) {
  for (const auto* strategy : strategies) {
    if (dynamic_cast<const GenericWrapperStrategy*>(strategy) == nullptr) strategies_.push_back(strategy);
  }
}

RewriteDecision CommandRewriteRegistry::Rewrite(std::string_view command_line,
                                                const RewriteContext& context) const {
  std::vector<ShellToken> tokens = lexer_.Lex(command_line);
  if (HasKind(tokens, {TokenKind::Shellism}) || HasLineBreak(tokens)) {
    return RewriteDecision::Passthrough();
  }
  std::vector<Segment> segments = SplitOnOperators(tokens);
  if (segments.size() == 1) return RewriteSegment(segments.front().tokens, context);
  return RewriteCompound(segments, context);
}

std::vector<CommandRewriteRegistry::Segment> CommandRewriteRegistry::SplitOnOperators(
    const std::vector<ShellToken>& tokens) {
  std::vector<Segment> segments(1);
  for (const auto& token : tokens) {
    if (token.kind == TokenKind::Operator) {
      segments.push_back({token.value, {}});
    } else {
      segments.back().tokens.push_back(token);
    }
  }
  return segments;
}

RewriteDecision CommandRewriteRegistry::RewriteSegment(const std::vector<ShellToken>& tokens,
                                                       const RewriteContext& context) const {
  if (HasKind(tokens, {TokenKind::Pipe, TokenKind::Redirect})) return RewriteDecision::Passthrough();
  if (!HasKind(tokens, {TokenKind::Arg})) return RewriteDecision::Passthrough();
  std::string_view program = FirstArg(tokens);
  if (IsExcluded(program, context) || IsLeftToTheShell(program)) return RewriteDecision::Passthrough();
  for (const auto* strategy : strategies_) {
    if (strategy->CanHandle(program)) return strategy->Rewrite(tokens, context);
  }
  if (!context.generic_wrapper_enabled) return RewriteDecision::Passthrough();
  return generic_wrapper_.Rewrite(tokens, context);
}

RewriteDecision CommandRewriteRegistry::RewriteCompound(const std::vector<Segment>& segments,
                                                        const RewriteContext& context) const {
  std::vector<std::string> parts;
  bool changed = false;
  for (const auto& segment : segments) {
    if (segment.leading_operator) parts.push_back(*segment.leading_operator);
    if (segment.tokens.empty()) continue;
    RewriteDecision decision = RewriteSegment(segment.tokens, context);
    if (decision.outcome == RewriteOutcome::Deny) return {RewriteOutcome::Deny, std::nullopt};
    if (decision.outcome != RewriteOutcome::Passthrough) changed = true;
    parts.push_back(decision.command ? *decision.command
                                     : std::string(common::Trim(JoinValues(segment.tokens))));
  }
  if (!changed) return RewriteDecision::Passthrough();
  std::string command;
  for (const auto& part : parts) {
    if (!command.empty()) command += ' ';
    command += part;
  }
  return {RewriteOutcome::Rewritten, std::move(command)};
}

}  // namespace drov::infrastructure::rewrite

#ifndef DROV_INFRASTRUCTURE_HOOKS_CLAUDE_COMPRESSION_SUMMARY_H_
#define DROV_INFRASTRUCTURE_HOOKS_CLAUDE_COMPRESSION_SUMMARY_H_

#include <optional>
#include <string>
#include <vector>

namespace drov::infrastructure::hooks {

/// The line `drov init` ends Claude Code's report with: which shell commands
/// the hook will answer compressed. Those are the commands Drov wraps that
/// the user's own rules let run without asking (the shell allow rules of the
/// managed and user settings, `user_settings` being under CLAUDE_CONFIG_DIR
/// or ~/.claude), or all of them in bypass mode; the others run as they
/// would without Drov.
/// Drov reads these rules and never changes them. A file that cannot be
/// read adds nothing.
std::string ClaudeCompressionSummary(const std::vector<std::string>& managed_settings,
                                     const std::string& user_settings);

}  // namespace drov::infrastructure::hooks

#endif  // DROV_INFRASTRUCTURE_HOOKS_CLAUDE_COMPRESSION_SUMMARY_H_

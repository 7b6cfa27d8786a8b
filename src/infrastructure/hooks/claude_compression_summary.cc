#include "infrastructure/hooks/claude_compression_summary.h"

#include "infrastructure/hooks/claude_permission_rules.h"
#include "infrastructure/system/regular_file.h"

namespace drov::infrastructure::hooks {

std::string ClaudeCompressionSummary(const std::vector<std::string>& managed_settings,
                                     const std::string& user_settings) {
  std::vector<std::string> files = managed_settings;
  files.push_back(user_settings);
  std::vector<std::string> allowed;
  bool bypass = false;
  for (const std::string& file : files) {
    const system::RegularFileRead read = system::ReadRegularFile(file, system::kMaxSettingsFileBytes);
    if (read.status != system::RegularFileStatus::kRead) continue;
    std::optional<PermissionLists> lists = PermissionLists::Read(read.bytes);
    if (!lists) continue;
    bypass = bypass || lists->default_mode == "bypassPermissions";
    for (const std::string& rule : lists->allow) {
      if (BashPermissionRule::Parse(rule)) allowed.push_back(rule);
    }
  }
  const std::string others = " Other commands run as without Drov; your permission rules are left unchanged.";
  const std::string wrapped = "the reading, building, testing and listing commands Drov wraps";
  if (bypass) return "Compressed: " + wrapped + " (bypass mode), except where a deny or ask rule applies." + others;
  if (allowed.empty()) {
    return "Compressed: only " + wrapped + " that your permission rules allow without asking (none yet), or all of "
           "them in bypass mode." + others;
  }
  std::string list;
  for (const std::string& rule : allowed) list += (list.empty() ? "" : ", ") + rule;
  return "Compressed: " + wrapped + " that your permission rules allow without asking (" + list +
         "), or all of them in bypass mode." + others;
}

}  // namespace drov::infrastructure::hooks

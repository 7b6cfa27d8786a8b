#ifndef DROV_INFRASTRUCTURE_FILTERS_GIT_TRANSFORMS_H_
#define DROV_INFRASTRUCTURE_FILTERS_GIT_TRANSFORMS_H_

#include <string>
#include <string_view>

namespace drov::infrastructure::filters::transforms {

/// git status (long form) as a branch line ("main ahead 1, behind 2", or
/// "HEAD detached at 29edccc"), the lines that say an operation is in
/// progress (rebase, merge, cherry-pick, revert, bisect, am) with the hints
/// that say how to go on or back out, and one line per change group:
/// conflicts, staged, unstaged, untracked; "clean" for a clean tree. Text
/// that is not git status output comes back compacted to 10 lines.
std::string GitStatus(std::string_view text);

/// git log in the full format as one "hash subject" line per commit (at most
/// 100) and, when patches were shown, a line with the added and removed line
/// counts. One-line formats are only capped at 100 lines.
std::string GitLog(std::string_view text);

/// A unified diff with index lines dropped and at most three context lines
/// kept after each hunk header or changed line. File headers (combined ones
/// of merges too), the extended header lines that tell a creation, deletion,
/// rename or mode change, and a commit with its message (`git show`) are
/// kept whole.
std::string GitDiff(std::string_view text);

}  // namespace drov::infrastructure::filters::transforms

#endif  // DROV_INFRASTRUCTURE_FILTERS_GIT_TRANSFORMS_H_

#include "infrastructure/filters/git_transforms.h"

#include <array>
#include <cstdint>
#include <vector>

#include "common/regex.h"
#include "common/text.h"
#include "infrastructure/compression/diff_lines.h"
#include "infrastructure/filters/transform_helpers.h"

namespace drov::infrastructure::filters::transforms {
namespace {

using common::StartsWith;

constinit common::LazyRegex kBranchPattern("^On branch (.+)$");
constinit common::LazyRegex kAheadPattern("ahead of '.+' by (\\d+) commit");
// The closing line of a commit's `--stat` block.
constinit common::LazyRegex kStatSummary(
    "^\\d+ files? changed(?:, \\d+ insertions?\\(\\+\\))?(?:, \\d+ deletions?\\(-\\))?$");
constinit common::LazyRegex kBehindPattern("behind '.+' by (\\d+) commit");
// "Your branch and 'origin/main' have diverged,\nand have 1 and 2 different
// commits each": the counts stand on the second line.
constinit common::LazyRegex kDivergedPattern("have (\\d+) and (\\d+) different commits");

constexpr std::size_t kMaxLogEntries = 100;

enum class StatusSection { kNone, kStaged, kUnmerged, kUnstaged, kUntracked };

// The states git prints in its "Unmerged paths" section. A tree in conflict
// must say so: dropping these lines would make it read as clean.
constexpr std::array<std::string_view, 7> kConflictStates = {
    "both modified:", "both added:",    "both deleted:",   "added by us:",
    "added by them:", "deleted by us:", "deleted by them:"};

std::string Rest(std::string_view trimmed, std::size_t prefix_length) {
  return std::string(common::Trim(trimmed.substr(prefix_length)));
}

/// A line that tells which state the repository is in: an operation in
/// progress (rebase, merge, cherry-pick, revert, bisect, am), what an
/// interactive rebase did and has left to do, an upstream that is gone.
bool IsStateLine(std::string_view line) {
  return StartsWith(line, "You are ") || StartsWith(line, "You have unmerged paths") ||
         StartsWith(line, "All conflicts fixed") || common::Contains(line, "rebase in progress") ||
         StartsWith(line, "Last command done") || StartsWith(line, "Next command") ||
         StartsWith(line, "No commands remaining") ||
         common::Contains(line, "but the upstream is gone");
}

bool IsUntrackedFileLine(std::string_view trimmed) {
  // "no changes added to commit" follows the untracked list whenever nothing
  // is staged; it is advice, not a file.
  return !trimmed.empty() && !StartsWith(trimmed, "(") && !StartsWith(trimmed, "Untracked") &&
         !StartsWith(trimmed, "nothing added") && !StartsWith(trimmed, "no changes added");
}

void AppendGroup(std::vector<std::string>& out, std::string_view label,
                 const std::vector<std::string>& entries, std::string_view separator) {
  if (entries.empty()) return;
  out.push_back(std::string(label) + common::Join(entries, separator));
}

std::string MoreCommitsMarker(std::size_t more) {
  std::string out = "... (";
  AppendNumber(out, static_cast<std::int64_t>(more));
  out += " more commits, use git log --max-count=N to see all)";
  return out;
}

std::string JoinCapped(const std::vector<std::string_view>& lines, std::size_t cap) {
  if (lines.size() <= cap) return common::JoinLines(lines);
  std::vector<std::string_view> head(lines.begin(),
                                     lines.begin() + static_cast<std::ptrdiff_t>(cap));
  return common::JoinLines(head) + "\n" + MoreCommitsMarker(lines.size() - cap);
}

bool IsDiffStatLine(std::string_view line) {
  return common::Contains(line, " | ") && (line.ends_with('+') || line.ends_with('-'));
}

}  // namespace

std::string GitStatus(std::string_view text) {
  StatusSection section = StatusSection::kNone;
  std::string branch;
  std::int32_t ahead = 0;
  std::int32_t behind = 0;
  std::vector<std::string> conflicts;
  std::vector<std::string> staged;
  std::vector<std::string> unstaged;
  std::vector<std::string> untracked;
  std::string detached;  // "HEAD detached at 29edccc"
  // The state lines with the hints under them, as printed but trimmed.
  std::vector<std::string> state;
  bool in_state = false;
  // What generic truncation said of a listing it cut.
  std::vector<std::string> markers;

  for (const auto line : Lines(text)) {
    if (IsStateLine(line)) {
      state.emplace_back(common::Trim(line));
      in_state = true;
      continue;
    }
    if (in_state && StartsWith(line, " ") && !common::IsNullOrWhiteSpace(line)) {
      // The hints that say how to go on or back out (`--continue`,
      // `--abort`), and the commands of an interactive rebase.
      state.emplace_back(common::Trim(line));
      continue;
    }
    in_state = false;
    if (StartsWith(line, "HEAD detached ")) detached = std::string(common::Trim(line));
    if (StartsWith(line, "[") && common::Contains(line, " lines omitted")) {
      markers.emplace_back(line);
      continue;
    }
    if (common::Contains(line, "Changes to be committed")) {
      section = StatusSection::kStaged;
    } else if (common::Contains(line, "Unmerged paths")) {
      section = StatusSection::kUnmerged;
    } else if (common::Contains(line, "Changes not staged")) {
      section = StatusSection::kUnstaged;
    } else if (common::Contains(line, "Untracked files")) {
      section = StatusSection::kUntracked;
    } else if (common::Contains(line, "Ignored files")) {
      // `--ignored` lists ignored files after the untracked ones.
      section = StatusSection::kNone;
    }
    if (const auto match = kBranchPattern->MatchFirst(line)) {
      branch = std::string(match->Group(1).value);
    }
    if (const auto match = kAheadPattern->MatchFirst(line)) {
      ahead = ParseInt32OrZero(match->Group(1).value);
    }
    if (const auto match = kBehindPattern->MatchFirst(line)) {
      behind = ParseInt32OrZero(match->Group(1).value);
    }
    if (const auto match = kDivergedPattern->MatchFirst(line)) {
      ahead = ParseInt32OrZero(match->Group(1).value);
      behind = ParseInt32OrZero(match->Group(2).value);
    }

    const std::string_view trimmed = common::Trim(line);
    const bool in_staged = section == StatusSection::kStaged;
    const bool in_unstaged = section == StatusSection::kUnstaged;
    std::vector<std::string>* changes = in_staged ? &staged : in_unstaged ? &unstaged : nullptr;

    bool conflict = false;
    for (const auto state : kConflictStates) {
      if (!StartsWith(trimmed, state)) continue;
      conflicts.push_back(Rest(trimmed, state.size()) + " (" +
                          std::string(state.substr(0, state.size() - 1)) + ")");
      conflict = true;
      break;
    }
    if (conflict) continue;
    // Beyond the staged section, "new file:" and "renamed:" come from
    // intent-to-add entries and "deleted:" from files removed in the work
    // tree; all are changes the caller must see.
    if (StartsWith(trimmed, "new file:")) {
      if (changes) changes->push_back("+" + Rest(trimmed, 9));
      continue;
    }
    if (StartsWith(trimmed, "modified:")) {
      if (changes) changes->push_back("~" + Rest(trimmed, 9));
      continue;
    }
    if (StartsWith(trimmed, "deleted:")) {
      if (changes) changes->push_back("-" + Rest(trimmed, 8));
      continue;
    }
    if (StartsWith(trimmed, "renamed:")) {
      if (changes) changes->push_back(">" + Rest(trimmed, 8));
      continue;
    }
    if (StartsWith(trimmed, "typechange:")) {
      if (changes) changes->push_back("~" + Rest(trimmed, 11) + " (typechange)");
      continue;
    }
    if (section == StatusSection::kUntracked && IsUntrackedFileLine(trimmed)) {
      untracked.emplace_back(trimmed);
    }
  }

  if (branch.empty() && detached.empty() && state.empty() && conflicts.empty() &&
      staged.empty() && unstaged.empty() && untracked.empty()) {
    return CompactLines(common::Trim(text), 10);
  }

  std::vector<std::string> out;
  // A rebase names its branch in its state line.
  std::string head = !branch.empty() ? branch : !detached.empty() ? detached : "?";
  if (ahead > 0) {
    head += " ahead ";
    AppendNumber(head, ahead);
  }
  if (behind > 0) {
    head += ahead > 0 ? ", behind " : " behind ";
    AppendNumber(head, behind);
  }
  if (head != "?" || state.empty()) out.push_back(std::move(head));
  out.insert(out.end(), state.begin(), state.end());
  const size_t before_groups = out.size();
  AppendGroup(out, "conflicts: ", conflicts, ", ");
  AppendGroup(out, "staged: ", staged, " ");
  AppendGroup(out, "unstaged: ", unstaged, " ");
  AppendGroup(out, "untracked: ", untracked, " ");
  out.insert(out.end(), markers.begin(), markers.end());
  if (out.size() == before_groups && common::Contains(text, "nothing to commit")) {
    out.emplace_back("clean");
  }
  return common::JoinLines(out);
}

std::string GitLog(std::string_view text) {
  const auto lines = Lines(text);
  if (!StartsWith(lines.front(), "commit ")) return JoinCapped(lines, kMaxLogEntries);

  // One line per commit, followed by what `--stat` and `-p` asked for: the
  // changed-file lines and the patch (compacted as a diff is) are data.
  struct Entry {
    std::string head;
    std::vector<std::string_view> stat;
    std::vector<std::string_view> patch;
  };
  std::vector<Entry> entries;
  bool in_diff = false;
  for (const auto raw : lines) {
    const std::string_view line = common::Trim(raw);
    if (StartsWith(raw, "commit ")) {
      const std::string_view rest = line.substr(7);
      entries.push_back(
          {std::string(common::Utf16Length(line) >= 14 ? common::TruncateUtf16(rest, 7) : rest),
           {},
           {}});
      in_diff = false;
      continue;
    }
    if (entries.empty()) continue;
    Entry& entry = entries.back();
    if (StartsWith(raw, "diff --git") || StartsWith(raw, "diff --cc")) in_diff = true;
    if (in_diff) {
      entry.patch.push_back(raw);
      continue;
    }
    if (StartsWith(line, "Author:") || StartsWith(line, "Date:") || StartsWith(line, "Merge:") ||
        line.empty()) {
      continue;
    }
    if (IsDiffStatLine(line) || kStatSummary->IsMatch(line)) {
      entry.stat.push_back(raw);
    } else if (entry.stat.empty() && !common::Contains(entry.head, " ")) {
      // Only the subject: once an entry holds a space it has its message.
      entry.head += " ";
      entry.head += line;
    }
  }
  if (entries.empty()) return std::string(text);

  std::vector<std::string> out;
  for (std::size_t i = 0; i < entries.size() && i < kMaxLogEntries; ++i) {
    Entry& entry = entries[i];
    out.push_back(std::move(entry.head));
    for (const auto line : entry.stat) out.emplace_back(line);
    if (!entry.patch.empty()) {
      out.emplace_back(common::TrimEnd(GitDiff(common::JoinLines(entry.patch))));
    }
  }
  if (entries.size() > kMaxLogEntries) {
    out.push_back(MoreCommitsMarker(entries.size() - kMaxLogEntries));
  }
  return common::JoinLines(out);
}

std::string GitDiff(std::string_view text) {
  namespace diff_lines = compression::diff_lines;
  std::vector<std::string_view> kept;
  // Context lines are counted inside hunks only: what stands outside a patch
  // (`--stat`, `--name-only`, `--numstat` listings) is data and stays whole.
  bool in_hunk = false;
  int context = 0;
  int parents = 1;
  // From a commit line to the next file header stands what `git show`
  // prints of the commit: its message is kept whole.
  bool in_commit_message = false;
  for (const auto line : Lines(text)) {
    if (diff_lines::IsFileHeader(line)) {
      in_commit_message = false;
      in_hunk = false;
      kept.push_back(line);
      context = 0;
      parents = 1;
    } else if (StartsWith(line, "commit ") || in_commit_message) {
      in_commit_message = true;
      in_hunk = false;
      kept.push_back(line);
    } else if (StartsWith(line, "@@")) {
      kept.push_back(line);
      in_hunk = true;
      context = 0;
      parents = diff_lines::HunkParents(line);
    } else if (!in_hunk) {
      if (!StartsWith(line, "index ")) kept.push_back(line);
    } else if (StartsWith(line, "index ")) {
      // Blob ids say nothing the reader needs.
    } else if (StartsWith(line, "--- ") || StartsWith(line, "+++ ") ||
               diff_lines::IsExtendedHeader(line)) {
      kept.push_back(line);
    } else if (diff_lines::IsChangedLine(line, parents)) {
      kept.push_back(line);
      context = 0;
    } else if (++context <= 3) {
      kept.push_back(line);
    }
  }
  if (kept.empty()) return std::string(text);
  return common::JoinLines(kept);
}

}  // namespace drov::infrastructure::filters::transforms

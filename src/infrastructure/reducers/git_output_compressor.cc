#include "infrastructure/reducers/git_output_compressor.h"

#include <algorithm>
#include <array>
#include <vector>

#include "common/regex.h"
#include "common/result.h"
#include "common/text.h"
#include "infrastructure/compression/diff_lines.h"
#include "infrastructure/reducers/reducer_text.h"

namespace drov::infrastructure::reducers {
namespace {

using common::LazyRegex;
namespace diff_lines = compression::diff_lines;
using domain::runner::CommandInvocation;
using domain::runner::CommandOutput;
using domain::runner::CompressionOptions;

// A diff this long loses its context lines; a shorter one is kept whole.
constexpr size_t kMaxDiffLinesWithContext = 150;

// `git status` is shaped by its filter (transforms::GitStatus) alone.
constexpr std::array<std::string_view, 2> kHandledSubCommands = {"diff", "log"};

// Diff: file headers, hunk headers and changed lines.
constinit const LazyRegex kIsFileLine("^(--- a/|\\+\\+\\+ b/)");
constinit const LazyRegex kIsHunkHeader("^@@");

// Log: the commit line with its decoration, author and date.
constinit const LazyRegex kIsCommitHash("^commit [0-9a-f]{7,40}");
constinit const LazyRegex kIsAuthorLine("^Author:");
constinit const LazyRegex kIsDateLine("^Date:");
// What `--stat` prints under a commit: " path | 3 ++-" and its summary.
constinit const LazyRegex kIsStatLine("^ \\S.* \\| +(\\d+|Bin)|^ \\d+ files? changed");

/// Whether a line of a long diff stays when its context goes: file headers
/// (a merge's combined ones too) with the lines that tell a creation,
/// deletion, rename or mode change, file and hunk headers, and the changed
/// lines against every parent the current hunk compares with.
class DiffStructure {
 public:
  bool Keeps(std::string_view line) {
    if (diff_lines::IsFileHeader(line)) {
      parents_ = 1;
      return true;
    }
    if (kIsHunkHeader->IsMatch(line)) {
      parents_ = diff_lines::HunkParents(line);
      return true;
    }
    return diff_lines::IsExtendedHeader(line) || kIsFileLine->IsMatch(line) ||
           diff_lines::IsChangedLine(line, parents_);
  }

 private:
  int parents_ = 1;
};

}  // namespace

GitOutputCompressor::GitOutputCompressor(const application::ports::ITokenCounter& token_counter)
    : ToolReducer(token_counter) {}

const std::string& GitOutputCompressor::Id() const {
  static const std::string kId = "git";
  return kId;
}

bool GitOutputCompressor::CanHandle(const CommandInvocation& invocation) const {
  if (invocation.executable != "git" || invocation.arguments.empty()) return false;
  const std::string& sub_command = invocation.arguments.front();
  return std::find(kHandledSubCommands.begin(), kHandledSubCommands.end(), sub_command) !=
         kHandledSubCommands.end();
}

ToolReducer::Reduced GitOutputCompressor::Reduce(const CommandInvocation& invocation,
                                                 const CommandOutput&, std::string_view input, int,
                                                 const CompressionOptions&) const {
  const std::string sub_command =
      invocation.arguments.empty() ? std::string() : invocation.arguments.front();
  if (sub_command == "diff") return ReduceDiff(invocation, input);
  if (sub_command == "log") return ReduceLog(input);
  throw common::InvalidOperationError("Unexpected git sub-command: " + sub_command);
}

ToolReducer::Reduced GitOutputCompressor::ReduceDiff(const CommandInvocation& invocation,
                                                     std::string_view input) {
  const auto& args = invocation.arguments;
  if (std::find(args.begin(), args.end(), "--stat") != args.end()) {
    Reduced whole{std::string(common::TrimEnd(input)), "git-diff-stat"};
    whole.as_input = true;
    return whole;
  }

  const std::vector<std::string_view> lines = common::SplitLines(input);
  const bool drop_context = lines.size() > kMaxDiffLinesWithContext;
  std::vector<std::string_view> kept;
  DiffStructure structure;
  for (std::string_view line : lines) {
    if (!drop_context || structure.Keeps(line)) kept.push_back(line);
  }
  std::string text = JoinKeptLines(kept);
  // A long listing with no diff structure at all (name lists, numstat,
  // coloured output) would otherwise come back empty; give it back whole so
  // that a later stage can still shorten it.
  bool truncated = drop_context;
  if (text.empty()) {
    text = std::string(common::TrimEnd(input));
    truncated = false;
  }
  return {std::move(text), "git-diff", {"parse-diff"}, truncated};
}

ToolReducer::Reduced GitOutputCompressor::ReduceLog(std::string_view input) {
  bool in_commit = false;
  bool seen_blank = false;
  bool subject_taken = false;
  // `-p` and `--stat` ask for the patch and the changed files: both stay, a
  // long patch without its context lines as a long diff.
  bool in_patch = false;
  const std::vector<std::string_view> lines = common::SplitLines(input);
  const bool drop_context = lines.size() > kMaxDiffLinesWithContext;
  DiffStructure structure;
  std::vector<std::string_view> kept;
  for (std::string_view line : lines) {
    if (kIsCommitHash->IsMatch(line)) {
      kept.push_back(line);
      in_commit = true;
      in_patch = false;
      seen_blank = false;
      subject_taken = false;
    } else if (!in_commit) {
      continue;
    } else if (in_patch || diff_lines::IsFileHeader(line)) {
      in_patch = true;
      if (!drop_context || structure.Keeps(line)) kept.push_back(line);
    } else if (kIsStatLine->IsMatch(line)) {
      kept.push_back(line);
    } else if (kIsAuthorLine->IsMatch(line) || kIsDateLine->IsMatch(line)) {
      kept.push_back(line);
    } else if (common::IsNullOrWhiteSpace(line)) {
      seen_blank = true;
    } else if (seen_blank && !subject_taken) {
      // The first non-blank line after the header's blank line is the subject.
      kept.push_back(line);
      subject_taken = true;
    }
  }
  return {OrWholeInput(JoinKeptLines(kept), input), "git-log", {"parse-log"}};
}

}  // namespace drov::infrastructure::reducers

#include "infrastructure/filters/line_cuts.h"

#include <algorithm>
#include <vector>

#include "common/number_format.h"
#include "common/text.h"
#include "infrastructure/compression/diff_lines.h"
#include "infrastructure/filters/findings.h"
#include "infrastructure/filters/signal_lines.h"

namespace drov::infrastructure::filters {
namespace {

namespace diff_lines = compression::diff_lines;
using LineList = std::vector<std::string_view>;

// However many diagnostics an output holds, a cut that keeps what follows
// its head keeps this many of its signal lines at most (the first ones; the
// cut's own count when larger) and counts the others in its marker.
constexpr size_t kMaxSignalLines = 200;

// The room of the findings a MaxLines cut keeps whole, about 8,000 tokens:
// the 35 failures of a real mocha run take 12 KiB of it.
constexpr size_t kFindingBudgetBytes = 32 * 1024;

size_t SignalCap(std::int64_t n) {
  return std::max(kMaxSignalLines, static_cast<size_t>(std::max<std::int64_t>(n, 0)));
}

/// ", including 4,213 more lines like those kept", or nothing.
std::string LeftOutSignal(size_t count) {
  if (count == 0) return {};
  return ", including " + common::FormatUIntGrouped(count) + " more line" +
         (count == 1 ? "" : "s") + " like those kept";
}

// Counts are signed and unbounded: 0 or less keeps no lines.
size_t Clamp(std::int64_t n, size_t size) {
  return static_cast<size_t>(std::clamp<std::int64_t>(n, 0, static_cast<std::int64_t>(size)));
}

LineList Head(const LineList& lines, std::int64_t n) {
  return LineList(lines.begin(),
                  lines.begin() + static_cast<std::ptrdiff_t>(Clamp(n, lines.size())));
}

LineList Tail(const LineList& lines, std::int64_t n) {
  return LineList(lines.end() - static_cast<std::ptrdiff_t>(Clamp(n, lines.size())), lines.end());
}

/// Marks `budget` of the given line indices as kept: the first half (rounded
/// up) and the last half. Returns what is left of the budget.
size_t KeepHeadAndTail(const std::vector<size_t>& indices, size_t budget, std::vector<bool>& keep) {
  const size_t count = std::min(budget, indices.size());
  for (size_t i = 0; i < (count + 1) / 2; ++i) keep[indices[i]] = true;
  for (size_t i = 0; i < count / 2; ++i) keep[indices[indices.size() - 1 - i]] = true;
  return budget - count;
}

std::string OmittedMarker(size_t omitted, std::string_view detail = {}) {
  std::string marker = "... (" + std::to_string(omitted) + " lines omitted";
  marker += detail;
  marker += ") ...";
  return marker;
}

/// Keeps every dropped line that stands alone between kept ones (or at an
/// end): a marker in its place would cost as much as the line.
void KeepLoneGaps(std::vector<bool>& keep) {
  for (size_t i = 0; i < keep.size(); ++i) {
    if (!keep[i] && (i == 0 || keep[i - 1]) && (i + 1 == keep.size() || keep[i + 1])) {
      keep[i] = true;
    }
  }
}

/// The kept lines in order, with a marker in place of every run of dropped
/// lines that counts that run; the first one also carries `detail`.
std::string JoinWithMarkers(const LineList& lines, const std::vector<bool>& keep,
                            std::string_view detail) {
  std::vector<std::string> markers;
  LineList out;
  std::vector<size_t> marker_at;  // where in `out` each marker stands
  for (size_t i = 0; i < lines.size();) {
    if (keep[i]) {
      out.push_back(lines[i++]);
      continue;
    }
    size_t end = i;
    while (end < lines.size() && !keep[end]) ++end;
    markers.push_back(OmittedMarker(end - i, markers.empty() ? detail : std::string_view()));
    marker_at.push_back(out.size());
    out.emplace_back();
    i = end;
  }
  for (size_t m = 0; m < markers.size(); ++m) out[marker_at[m]] = markers[m];
  return common::JoinLines(out);
}

std::string PlainMaxLines(const LineList& lines, std::int64_t n) {
  // Integer division truncating toward zero, as the counts are specified.
  std::string out = common::JoinLines(Head(lines, (n + 1) / 2));
  out += "\n... (";
  out += std::to_string(static_cast<std::int64_t>(lines.size()) - n);
  out += " lines omitted) ...\n";
  out += common::JoinLines(Tail(lines, n / 2));
  return out;
}

/// One file of a diff: its protected header lines and its hunk lines.
struct DiffFile {
  std::string_view name;
  std::vector<size_t> body;  // line indices, in order
  size_t useful = 0;         // body lines up to the first hunk header and one more
};

/// Fair shares of `budget` for parts of the given sizes: every part gets the
/// same cap (a part smaller than the cap keeps all of it), the rest of the
/// budget goes one line each to the first parts that want more.
std::vector<size_t> WaterFill(const std::vector<size_t>& sizes, size_t budget) {
  auto used = [&](size_t cap) {
    size_t sum = 0;
    for (size_t size : sizes) sum += std::min(size, cap);
    return sum;
  };
  size_t low = 0;
  size_t high = sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end());
  while (low < high) {
    const size_t mid = low + (high - low + 1) / 2;
    if (used(mid) <= budget) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  std::vector<size_t> shares;
  size_t left = budget - used(low);
  for (size_t size : sizes) {
    size_t share = std::min(size, low);
    if (size > low && left > 0) {
      ++share;
      --left;
    }
    shares.push_back(share);
  }
  return shares;
}

std::string DiffMaxLines(const LineList& lines, std::int64_t n) {
  std::vector<bool> keep(lines.size(), false);
  std::vector<DiffFile> files;
  bool in_header = false;
  size_t protected_lines = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (diff_lines::IsFileHeader(line)) {
      files.push_back({diff_lines::FileNameOf(line), {}, 0});
      in_header = true;
    } else if (files.empty() || line.starts_with("commit ")) {
      // The commit and its message before a diff (`git show`).
      files.push_back({{}, {}, 0});
      in_header = true;
    } else if (in_header && !line.starts_with("--- ") && !line.starts_with("@@") &&
               (diff_lines::IsExtendedHeader(line) || files.back().name.empty())) {
      // Still the header.
    } else {
      in_header = false;
      DiffFile& file = files.back();
      file.body.push_back(i);
      if (file.useful == 0 && line.starts_with("@@")) file.useful = file.body.size() + 1;
      continue;
    }
    keep[i] = true;
    ++protected_lines;
  }

  const size_t budget = Clamp(n - static_cast<std::int64_t>(protected_lines), lines.size());
  std::vector<size_t> sizes;
  for (const DiffFile& file : files) sizes.push_back(file.body.size());
  const std::vector<size_t> shares = WaterFill(sizes, budget);

  for (size_t f = 0; f < files.size(); ++f) {
    const DiffFile& file = files[f];
    size_t share = shares[f];
    // A hunk's first line without its header tells nothing.
    if (share < file.body.size() && share < file.useful) share = 0;
    for (size_t k = 0; k < share; ++k) keep[file.body[k]] = true;
  }
  KeepLoneGaps(keep);
  std::vector<std::string_view> cut_names;
  for (const DiffFile& file : files) {
    const bool cut = std::any_of(file.body.begin(), file.body.end(), [&](size_t i) { return !keep[i]; });
    if (cut && !file.name.empty() &&
        std::find(cut_names.begin(), cut_names.end(), file.name) == cut_names.end()) {
      cut_names.push_back(file.name);
    }
  }
  std::string detail;
  if (!cut_names.empty()) detail = "; hunks cut from " + common::Join(cut_names, ", ");
  return JoinWithMarkers(lines, keep, detail);
}

bool IsDiff(const LineList& lines) {
  return std::any_of(lines.begin(), lines.end(), diff_lines::IsFileHeader);
}

}  // namespace

std::string CutToMaxLines(std::string_view text, std::int64_t n) {
  const LineList lines = common::SplitLines(text);
  if (static_cast<std::int64_t>(lines.size()) <= n) return std::string(text);
  if (IsDiff(lines)) return DiffMaxLines(lines, n);

  const std::vector<LineRole> roles = ClassifyLines(lines);
  if (std::all_of(roles.begin(), roles.end(),
                  [](LineRole role) { return role == LineRole::kOrdinary; })) {
    return PlainMaxLines(lines, n);
  }
  // Summaries always, whole findings within their room, then ordinary lines
  // from both ends; lines that only report a passing test and frames
  // outside the user's code never fill the room that is left.
  const FindingMap map = MapFindings(lines, roles);
  FindingChoice choice = ChooseFindings(lines, roles, map, kFindingBudgetBytes);
  std::vector<bool> keep = std::move(choice.keep);
  std::vector<size_t> ordinary;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (map.summary[i]) keep[i] = true;
    if (roles[i] == LineRole::kOrdinary && !keep[i]) ordinary.push_back(i);
  }
  const auto signal = static_cast<std::int64_t>(std::count(keep.begin(), keep.end(), true));
  KeepHeadAndTail(ordinary, Clamp(n - signal, lines.size()), keep);
  KeepLoneGaps(keep);
  const auto kept = static_cast<size_t>(std::count(keep.begin(), keep.end(), true));
  if (kept == lines.size()) return std::string(text);
  return JoinWithMarkers(lines, keep, choice.note.empty() ? "" : ", " + choice.note);
}

std::string TruncateAtLines(std::string_view text, std::int64_t n) {
  const LineList lines = common::SplitLines(text);
  if (static_cast<std::int64_t>(lines.size()) <= n) return std::string(text);
  const size_t head = Clamp(n, lines.size());
  std::string out = common::JoinLines(Head(lines, n));
  out += "\n... truncated at ";
  out += std::to_string(n);
  out += " lines";

  const std::vector<LineRole> roles = ClassifyLines(lines);
  LineList later;
  size_t left_out = 0;
  for (size_t i = head; i < lines.size(); ++i) {
    if (roles[i] != LineRole::kSignal) continue;
    if (later.size() < SignalCap(n)) {
      later.push_back(lines[i]);
    } else {
      ++left_out;
    }
  }
  if (later.empty()) return out;
  out += " (" + std::to_string(later.size()) + " diagnostic lines of the rest follow" +
         LeftOutSignal(left_out) + ")\n";
  out += common::JoinLines(later);
  return out;
}

std::string KeepHeadOrTail(std::string_view text, std::int64_t n, bool head) {
  const LineList lines = common::SplitLines(text);
  if (static_cast<std::int64_t>(lines.size()) <= n) return std::string(text);
  return common::JoinLines(head ? Head(lines, n) : Tail(lines, n));
}

}  // namespace drov::infrastructure::filters

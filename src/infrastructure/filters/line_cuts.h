#ifndef DROV_INFRASTRUCTURE_FILTERS_LINE_CUTS_H_
#define DROV_INFRASTRUCTURE_FILTERS_LINE_CUTS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace drov::infrastructure::filters {

/// The cutting stages of the filter engine. Both cut ordinary lines only:
/// what ClassifyLines calls signal (diagnostics, failing tests, failure
/// summaries, the time-out line) always stays, so a cut output may keep
/// more lines than its count. Text without such lines is cut exactly as the
/// plain stages describe. Lines are split at "\n" and keep their "\r".

/// `MaxLines` with count `n`: at most n lines, or the text unchanged. Plain
/// text keeps its first (n+1)/2 and last n/2 lines around the marker
/// "... (K lines omitted) ...". With signal lines, those stay and the
/// remaining room goes to the other lines in the same head-and-tail way;
/// lines that only report a passing test and frames outside the user's code
/// go whenever the text is cut. The marker stands at the first gap. A diff
/// keeps every file header with the lines that say how the file changed
/// (and a commit message before it), shares the room among the files'
/// hunks, smaller files whole first, and names the files whose hunks were
/// cut in its marker.
std::string CutToMaxLines(std::string_view text, std::int64_t n);

/// `TruncateLinesAt` with count `n`: the first n lines and "... truncated
/// at n lines", or the text unchanged; signal lines of the cut part follow
/// the marker, which then says how many.
std::string TruncateAtLines(std::string_view text, std::int64_t n);

/// `HeadLines` (head true) or `TailLines` with count `n`: the first or last
/// n lines, or the text unchanged. An explicit selection: nothing is kept
/// beyond it and no marker is added.
std::string KeepHeadOrTail(std::string_view text, std::int64_t n, bool head);

}  // namespace drov::infrastructure::filters

#endif  // DROV_INFRASTRUCTURE_FILTERS_LINE_CUTS_H_

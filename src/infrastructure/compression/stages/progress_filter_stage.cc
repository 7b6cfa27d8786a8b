#include "infrastructure/compression/stages/progress_filter_stage.h"

#include <array>

#include "common/regex.h"
#include "common/text.h"

namespace drov::infrastructure::compression::stages {
namespace {

// A line goes only when it is drawn as progress as a whole: a bracketed bar
// with fill ("[===>   ]"), a run of three or more bar characters (a bar or
// ruler: "#####", "-----", "....."), either followed by a count or a
// percentage, or a percentage alone or after an empty bar ("[    ] 0%"). A short line, a number, a
// lone bracket or a diff value such as "- 0" is data and stays.
constinit const common::LazyRegex kProgressBar(
    "^[^\\S\\r\\n]*(?:(?:\\[[ .\\-]*[=#>][=#>. \\-]*\\]|[=#.|>\\-]{3,}[=#.|> \\-]*)"
    "[^\\S\\r\\n]*(?:\\d+(?:\\.\\d+)?%?(?:/\\d+)?)?"
    "|(?:\\[[=#>. \\-]*\\][^\\S\\r\\n]*)?\\d+(?:\\.\\d+)?%)[^\\S\\r\\n]*$");
constinit const common::LazyRegex kSpinnerOnly(
    "^[\u2800-\u28FF\u280F\u280B\u2819\u2839\u2838\u283C\u2834\u2826\u2827\u2807\\s]*$");

// Most lines of a log hold a letter, which neither pattern accepts. A look at
// their ASCII bytes settles them without a regex search; non-ASCII characters
// (Unicode white space, Braille patterns) are left to the patterns.

/// ASCII bytes a bar line may hold: horizontal white space, the bar
/// characters, digits, the percent sign and the slash of a count.
constexpr std::array<bool, 128> BarBytes() {
  std::array<bool, 128> table{};
  for (char c : std::string_view("\t\v\f [=->]%#|./0123456789"))
    table[static_cast<unsigned char>(c)] = true;
  return table;
}

/// ASCII bytes a spinner line may hold: white space.
constexpr std::array<bool, 128> SpinnerBytes() {
  std::array<bool, 128> table{};
  for (char c : std::string_view("\t\n\v\f\r ")) table[static_cast<unsigned char>(c)] = true;
  return table;
}

constexpr std::array<bool, 128> kBarBytes = BarBytes();
constexpr std::array<bool, 128> kSpinnerBytes = SpinnerBytes();

/// Which of the two patterns could still accept a line, judged by its bytes.
struct Candidates {
  bool bar = true;
  bool spinner = true;
};

Candidates Screen(std::string_view line) {
  Candidates candidates;
  bool non_ascii = false;
  for (char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      non_ascii = true;
      continue;
    }
    candidates.bar = candidates.bar && kBarBytes[byte];
    candidates.spinner = candidates.spinner && kSpinnerBytes[byte];
    if (!candidates.bar && !candidates.spinner) return candidates;
  }
  // A spinner line that is not blank holds a Braille pattern, which is not ASCII.
  candidates.spinner = candidates.spinner && non_ascii;
  return candidates;
}

/// A separator or ruler drawn with rule characters only: YAML's "---" and
/// "...", Markdown's setext underlines and table rows ("|---|:--:|"), a
/// column ruler ("------  -----"), a box border ("+----+"). Data, never
/// progress: only a bar with fill (">", "#"), a count or a percentage is.
bool IsSeparator(std::string_view state) {
  bool drawn = false;
  for (char c : state) {
    if (c == ' ' || c == '\t') continue;
    if (std::string_view("-=._~*+|:").find(c) == std::string_view::npos) return false;
    drawn = true;
  }
  return drawn;
}

/// One drawn state of a line (no line feed, no carriage return).
bool IsBarOrSpinner(std::string_view state) {
  if (IsSeparator(state)) return false;
  const Candidates candidates = Screen(state);
  if (candidates.bar && kProgressBar->IsMatch(state)) return true;
  return candidates.spinner && kSpinnerOnly->IsMatch(state) && !common::Trim(state).empty();
}

/// Whether a line (without its line feed) is dropped.
bool IsProgressLine(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (line.find('\r') == std::string_view::npos) return IsBarOrSpinner(line);

  bool drawn = false;
  size_t start = 0;
  while (true) {
    const size_t end = line.find('\r', start);
    const std::string_view state =
        line.substr(start, end == std::string_view::npos ? end : end - start);
    if (IsBarOrSpinner(state)) {
      drawn = true;
    } else if (!common::IsNullOrWhiteSpace(state)) {
      return false;
    }
    if (end == std::string_view::npos) return drawn;
    start = end + 1;
  }
}

}  // namespace

const std::string& ProgressFilterStage::Id() const {
  static const std::string kId = "filter-progress";
  return kId;
}

std::string ProgressFilterStage::Apply(std::string_view text) const {
  std::string out;
  out.reserve(text.size());
  bool first = true;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    const std::string_view line =
        text.substr(start, end == std::string_view::npos ? end : end - start);
    if (!IsProgressLine(line)) {
      if (!first) out += '\n';
      out.append(line);
      first = false;
    }
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

std::optional<std::string> ProgressFilterStage::ApplyIfChanged(std::string_view text) const {
  size_t start = 0;
  while (true) {
    const size_t end = text.find('\n', start);
    const std::string_view line =
        text.substr(start, end == std::string_view::npos ? end : end - start);
    if (IsProgressLine(line)) return Apply(text);
    if (end == std::string_view::npos) return std::nullopt;
    start = end + 1;
  }
}

}  // namespace drov::infrastructure::compression::stages

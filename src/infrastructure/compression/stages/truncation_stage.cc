#include "infrastructure/compression/stages/truncation_stage.h"

#include <algorithm>
#include <map>
#include <array>
#include <stdexcept>
#include <vector>

#include "common/number_format.h"
#include "common/text.h"
#include "infrastructure/filters/findings.h"
#include "infrastructure/filters/signal_lines.h"

namespace drov::infrastructure::compression::stages {
namespace {

constexpr std::string_view kEllipsis = "\u2026";

size_t CheckedLimit(int value) {
  if (value < 0) throw std::invalid_argument("truncation line limits must not be negative");
  return static_cast<size_t>(value);
}

/// One line to show, shortened or not.
struct Shown {
  std::string_view line;
  bool shortened = false;
};

/// A line of the cut part that stays, with its index in that part.
struct Kept {
  size_t position = 0;
  Shown shown;
};

/// The line cut to at most `room` bytes (the ellipsis included), at a
/// character boundary.
Shown Shorten(std::string_view line, size_t room) {
  if (line.size() <= room) return {line, false};
  size_t cut = room > kEllipsis.size() ? room - kEllipsis.size() : 0;
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
  return {line.substr(0, cut), true};
}

/// Takes lines for the head (forward from `begin`) or the tail (backward from
/// `end`) while there is room: at most `max_lines` lines and
/// TruncationStage::kMaxSectionBytes bytes. A first line that alone is too
/// long is shortened; later ones end the section.
class Section {
 public:
  explicit Section(size_t max_lines) : max_lines_(max_lines) {}

  /// Whether the line was taken.
  bool Take(std::string_view line) {
    if (lines_.size() >= max_lines_) return false;
    const size_t cost = line.size() + 1;
    if (bytes_ + cost > TruncationStage::kMaxSectionBytes) {
      if (!lines_.empty()) return false;
      lines_.push_back(Shorten(line, TruncationStage::kMaxSectionBytes - 1));
      bytes_ = TruncationStage::kMaxSectionBytes;
      return true;
    }
    lines_.push_back({line, false});
    bytes_ += cost;
    return true;
  }

  std::vector<Shown>& lines() { return lines_; }

 private:
  size_t max_lines_;
  size_t bytes_ = 0;
  std::vector<Shown> lines_;
};

/// The diagnostics of the cut part: the first kMaxKeptDiagnostics of each
/// kind with their positions, and how many of each there were.
class DiagnosticPicker {
 public:
  void Offer(DiagnosticKind kind, size_t position, std::string_view line) {
    if (kind == DiagnosticKind::kNone) return;
    Kind& k = kinds_[Index(kind)];
    ++k.count;
    if (k.first.size() < TruncationStage::kMaxKeptDiagnostics) k.first.push_back({position, line});
  }

  /// The lines kept, in their order: errors first, then warnings, then
  /// locations, within the count and byte limits.
  std::vector<Kept> Pick() {
    std::vector<std::pair<size_t, Shown>> chosen;
    size_t bytes = 0;
    for (Kind& k : kinds_) {
      for (const auto& [position, line] : k.first) {
        const Shown shown = Shorten(line, TruncationStage::kMaxDiagnosticBytes);
        const size_t cost = shown.line.size() + (shown.shortened ? kEllipsis.size() : 0) + 1;
        if (chosen.size() >= TruncationStage::kMaxKeptDiagnostics ||
            bytes + cost > TruncationStage::kMaxSectionBytes) {
          break;
        }
        chosen.push_back({position, shown});
        bytes += cost;
        ++k.kept;
      }
    }
    std::sort(chosen.begin(), chosen.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Kept> lines;
    for (const auto& [position, shown] : chosen) lines.push_back({position, shown});
    return lines;
  }

  /// "… 4,213 more warnings like these", or nothing when every one was kept.
  std::string LeftOutLine() const {
    size_t left = 0;
    int kinds_left = 0;
    size_t last_kind = 0;
    for (size_t i = 0; i < kinds_.size(); ++i) {
      const size_t n = kinds_[i].count - kinds_[i].kept;
      if (n == 0) continue;
      left += n;
      ++kinds_left;
      last_kind = i;
    }
    if (left == 0) return {};
    static constexpr std::array<std::string_view, 3> kNouns = {"error", "warning", "diagnostic"};
    const std::string_view noun = kinds_left == 1 ? kNouns[last_kind] : kNouns[2];
    return std::string(kEllipsis) + " " + common::FormatUIntGrouped(left) + " more " + std::string(noun) +
           (left == 1 ? "" : "s") + " like these";
  }

 private:
  struct Kind {
    size_t count = 0;
    size_t kept = 0;
    std::vector<std::pair<size_t, std::string_view>> first;
  };

  static size_t Index(DiagnosticKind kind) {
    switch (kind) {
      case DiagnosticKind::kError:
        return 0;
      case DiagnosticKind::kWarning:
        return 1;
      default:
        return 2;
    }
  }

  std::array<Kind, 3> kinds_;
};

void AppendShown(std::string& out, const Shown& shown) {
  out.append(shown.line);
  if (shown.shortened) out.append(kEllipsis);
}

size_t ShortenedIn(const std::vector<Shown>& lines) {
  return static_cast<size_t>(
      std::count_if(lines.begin(), lines.end(), [](const Shown& s) { return s.shortened; }));
}

}  // namespace

TruncationStage::TruncationStage(const domain::runner::CompressionOptions& options,
                                 const ImportantLineClassifier& classifier)
    : max_head_lines_(CheckedLimit(options.max_head_lines)),
      max_tail_lines_(CheckedLimit(options.max_tail_lines)),
      max_total_lines_(CheckedLimit(options.max_total_lines)),
      classifier_(classifier) {
  if (max_head_lines_ + max_tail_lines_ > max_total_lines_) {
    throw std::invalid_argument("truncation keeps more head and tail lines than its total");
  }
}

const std::string& TruncationStage::Id() const {
  static const std::string kId = "truncate";
  return kId;
}

std::string TruncationStage::Apply(std::string_view text) const { return Truncate(text).text; }

TruncationOutcome TruncationStage::Truncate(std::string_view text) const {
  return Cut(text, /*keep_diagnostics=*/true);
}

TruncationOutcome TruncationStage::TruncateContent(std::string_view text) const {
  return Cut(text, /*keep_diagnostics=*/false);
}

TruncationOutcome TruncationStage::Cut(std::string_view text, bool keep_diagnostics) const {
  const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  if (lines <= max_total_lines_ && text.size() <= kMaxWholeBytes) return {std::string(text), false};

  // Head: lines [0, head_count) from the front; tail: lines [lines -
  // tail_count, lines) from the back, never reaching into the head.
  Section head(max_head_lines_);
  size_t middle_begin = 0;  // byte offset of the first line after the head
  while (middle_begin <= text.size()) {
    size_t end = text.find('\n', middle_begin);
    if (end == std::string_view::npos) end = text.size();
    if (!head.Take(text.substr(middle_begin, end - middle_begin))) break;
    middle_begin = end + 1;
  }
  const size_t head_count = head.lines().size();

  Section tail(std::min(max_tail_lines_, lines - head_count));
  size_t middle_end = text.size() + 1;  // byte offset just after the last line before the tail
  while (middle_end > middle_begin) {
    const size_t line_end = middle_end - 1;
    const size_t newline = line_end == 0 ? std::string_view::npos : text.rfind('\n', line_end - 1);
    const size_t start = newline == std::string_view::npos ? 0 : newline + 1;
    if (start < middle_begin || !tail.Take(text.substr(start, line_end - start))) break;
    middle_end = start;
  }
  std::vector<Shown>& tail_lines = tail.lines();
  std::reverse(tail_lines.begin(), tail_lines.end());
  const size_t middle_lines = lines - head_count - tail_lines.size();

  // A report keeps its findings (or, when it is too large to map, its
  // diagnostic lines); a file's content the lines that read as an error or
  // a warning, with their line numbers.
  std::vector<Kept> kept;
  std::string left_out;
  if (keep_diagnostics && text.size() <= kMaxMappedBytes) {
    // The whole text is mapped, so that a failure in the cut part is known
    // by the "35 failing" before it; what the cut part holds is chosen.
    const std::vector<std::string_view> all = common::SplitLines(text);
    // What counts is a line's start, as for a larger report: a location or
    // a word inside a line is no diagnostic. Summaries and lint findings
    // count too, and a failing test runs from its title to the next.
    std::vector<filters::LineRole> roles(all.size(), filters::LineRole::kOrdinary);
    for (size_t i = 0; i < all.size(); ++i) {
      if (classifier_.DiagnosticKindOf(all[i]) != DiagnosticKind::kNone ||
          filters::IsSummaryLine(all[i]) || filters::IsLintFindingLine(all[i]) ||
          filters::IsFunctionContextLine(all[i])) {
        roles[i] = filters::LineRole::kSignal;
      }
    }
    filters::FindingMap map = filters::MapFindings(all, roles);
    const size_t cut_end = head_count + middle_lines;
    std::erase_if(map.findings, [&](const filters::Finding& f) {
      return f.begin < head_count || f.begin >= cut_end;
    });
    for (filters::Finding& f : map.findings) {
      f.end = std::min(f.end, cut_end);
      if (f.context != filters::Finding::kNoContext && f.context < head_count) {
        f.context = filters::Finding::kNoContext;  // shown with the head already
      }
    }
    // Each finding also pays for the marker that may follow it, so that the
    // markers stay within the bound too.
    constexpr size_t kMarkerBytes = 24;
    const filters::FindingChoice choice =
        filters::ChooseFindings(all, roles, map, kMaxSectionBytes, kMarkerBytes);
    for (size_t i = head_count; i < cut_end; ++i) {
      if (choice.keep[i] || map.summary[i]) {
        kept.push_back({i - head_count, Shorten(all[i], kMaxDiagnosticBytes)});
      }
    }
    if (!choice.note.empty()) left_out = std::string(kEllipsis) + " " + choice.note;
  } else {
    DiagnosticPicker picker;
    size_t at = middle_begin;
    for (size_t i = 0; i < middle_lines; ++i) {
      size_t end = text.find('\n', at);
      if (end == std::string_view::npos || end > middle_end) end = std::min(middle_end, text.size());
      const std::string_view line = text.substr(at, end - at);
      const DiagnosticKind kind = classifier_.DiagnosticKindOf(line);
      if (keep_diagnostics || kind == DiagnosticKind::kError || kind == DiagnosticKind::kWarning) {
        picker.Offer(kind, i, line);
      }
      at = end + 1;
    }
    kept = picker.Pick();
    left_out = picker.LeftOutLine();
  }
  size_t shortened = ShortenedIn(head.lines()) + ShortenedIn(tail_lines);
  for (const Kept& k : kept) shortened += k.shown.shortened ? 1 : 0;
  const std::string shortened_note =
      shortened > 0 ? ", " + common::FormatUInt(shortened) + " long lines shortened" : "";

  std::string out;
  out.reserve(3 * kMaxSectionBytes + left_out.size() + 64 * (kept.size() + 1));
  for (const Shown& line : head.lines()) {
    AppendShown(out, line);
    out += '\n';
  }
  // A marker at every place lines went, each counting its own lines; the
  // first also says what the cut kept and shortened. Lines are counted from
  // 1; the middle starts after the head.
  const size_t first = head_count + 1;
  size_t next = first;  // the first line not yet shown or marked
  // The lines of the cut part that stand alone between kept ones: they are
  // shown in place of a marker, which would cost as much.
  std::map<size_t, std::string_view> lone;  // by position in the cut part
  if (keep_diagnostics) {
    for (size_t k = 0; k <= kept.size(); ++k) {
      const size_t from = k == 0 ? 0 : kept[k - 1].position + 1;
      const size_t to = k == kept.size() ? middle_lines : kept[k].position;
      if (to == from + 1 && (k > 0 || k < kept.size())) lone[from] = {};
    }
    size_t at = middle_begin;
    for (size_t i = 0; i < middle_lines && !lone.empty(); ++i) {
      size_t end = text.find('\n', at);
      if (end == std::string_view::npos || end > middle_end) end = std::min(middle_end, text.size());
      if (auto it = lone.find(i); it != lone.end()) it->second = text.substr(at, end - at);
      if (i >= lone.rbegin()->first) break;
      at = end + 1;
    }
  }
  bool noted = false;
  auto mark_up_to = [&](size_t last) {  // marks lines next..last when there are any
    if (last < next) return;
    if (next != first) out += '\n';
    if (last == next && lone.contains(last - first)) {
      AppendShown(out, Shorten(lone[last - first], kMaxDiagnosticBytes));
      return;
    }
    if (!keep_diagnostics) {
      out += "[lines " + common::FormatUInt(next) + "\u2013" + common::FormatUInt(last) + " omitted";
    } else {
      out += "[" + common::FormatUInt(last - next + 1) + " lines omitted";
      if (!noted) out += ", " + common::FormatUInt(kept.size()) + " safety-relevant lines preserved";
    }
    out += (noted ? "" : shortened_note) + "]";
    noted = true;
  };
  for (const Kept& k : kept) {
    const size_t number = first + k.position;
    mark_up_to(number - 1);
    if (next != first || number != first) out += '\n';
    if (!keep_diagnostics) out += common::FormatUInt(number) + ": ";
    AppendShown(out, k.shown);
    next = number + 1;
  }
  mark_up_to(first + middle_lines - 1);
  if (middle_lines == 0) {
    out += "[0 lines omitted";
    if (keep_diagnostics) out += ", 0 safety-relevant lines preserved";
    out += shortened_note + "]";
  }
  if (!left_out.empty()) {
    out += '\n';
    out += left_out;
  }
  for (const Shown& line : tail_lines) {
    out += '\n';
    AppendShown(out, line);
  }
  return {std::move(out), true};
}

}  // namespace drov::infrastructure::compression::stages

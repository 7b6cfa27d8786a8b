#include "infrastructure/hooks/toml_config_edits.h"

#include <optional>
#include <utility>

#include "common/text.h"
#include "infrastructure/hooks/toml_section_helper.h"

namespace drov::infrastructure::hooks {
namespace {

constexpr std::string_view kFeaturesTable = "features";
constexpr std::string_view kSandboxTable = "sandbox_workspace_write";
constexpr std::string_view kHooksLine = "hooks = true";

bool IsBlank(std::string_view line) { return common::IsNullOrWhiteSpace(line); }

std::string_view StripTrailingCr(std::string_view line) {
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::string_view BeforeComment(std::string_view line) { return TomlSectionHelper::CodeOf(line); }

// The line of the first header of `section_path`, or the line count.
size_t FindHeader(const std::vector<std::string>& lines, std::string_view section_path) {
  const std::vector<bool> inside = TomlSectionHelper::LinesInsideStrings(lines);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (inside[i]) continue;
    const std::optional<std::string> path = TomlSectionHelper::TryParseHeaderPath(lines[i]);
    if (path && *path == section_path) return i;
  }
  return lines.size();
}

// Lines under edit, with a mark on each line the edit emptied or inserted.
// Blank-line compaction only works next to marked lines: elsewhere a blank
// line may sit inside a multi-line string, where it is part of a value.
class MarkedLines {
 public:
  explicit MarkedLines(std::vector<std::string> lines)
      : lines_(std::move(lines)), marked_(lines_.size(), false) {}

  size_t size() const { return lines_.size(); }
  const std::string& operator[](size_t i) const { return lines_[i]; }
  const std::vector<std::string>& lines() const { return lines_; }

  void Replace(size_t i, std::string text) { lines_[i] = std::move(text); }
  void Empty(size_t i) {
    lines_[i].clear();
    marked_[i] = true;
  }
  void Insert(size_t i, std::string text) {
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(i), std::move(text));
    marked_.insert(marked_.begin() + static_cast<std::ptrdiff_t>(i), true);
  }
  void Append(std::string text) { Insert(lines_.size(), std::move(text)); }

  // An empty line before appended text, unless the file is empty or already
  // ends in a blank line.
  void SeparateEnd() {
    if (!lines_.empty() && !IsBlank(lines_.back())) Append("");
  }

  // Shrinks each run of blank lines that holds or touches a marked line to
  // its first line, then drops blank lines at the end.
  std::vector<std::string> Compacted() && {
    std::vector<std::string> out;
    out.reserve(lines_.size());
    size_t i = 0;
    while (i < lines_.size()) {
      if (!IsBlank(lines_[i])) {
        out.push_back(std::move(lines_[i]));
        ++i;
        continue;
      }
      size_t end = i;
      bool touched = i > 0 && marked_[i - 1];
      while (end < lines_.size() && IsBlank(lines_[end])) {
        if (marked_[end]) touched = true;
        ++end;
      }
      touched = touched || (end < lines_.size() && marked_[end]);
      const size_t keep_until = touched ? i + 1 : end;
      for (size_t k = i; k < keep_until; ++k) out.push_back(std::move(lines_[k]));
      i = end;
    }
    while (!out.empty() && IsBlank(out.back())) out.pop_back();
    return out;
  }

 private:
  std::vector<std::string> lines_;
  std::vector<bool> marked_;
};

// --- Hooks feature -----------------------------------------------------------

struct CodexHooksFeatureLayout {
  std::optional<size_t> features_insert_index;  // one past the last line seen in [features]
  std::optional<size_t> features_hooks_index;
  std::optional<size_t> features_codex_hooks_index;
  std::vector<size_t> stray_assignment_indices;
};

std::optional<std::string_view> GetCodexHooksAssignmentName(std::string_view line) {
  const std::string_view code = common::Trim(BeforeComment(line));
  if (IsTomlAssignment(code, "codex_hooks")) return "codex_hooks";
  if (IsTomlAssignment(code, "hooks")) return "hooks";
  return std::nullopt;
}

CodexHooksFeatureLayout InspectCodexHooksFeatureLayout(const std::vector<std::string>& lines) {
  CodexHooksFeatureLayout layout;
  std::optional<std::string> table;  // none before the first header
  const std::vector<bool> inside = TomlSectionHelper::LinesInsideStrings(lines);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (inside[i]) {
      // Part of a value: never a header or a setting, but still in the table.
      if (table && *table == kFeaturesTable) layout.features_insert_index = i + 1;
      continue;
    }
    if (std::optional<std::string> header = TomlSectionHelper::TryParseHeaderPath(lines[i])) {
      table = std::move(header);
      if (*table == kFeaturesTable) layout.features_insert_index = i + 1;
      continue;
    }
    const bool in_features = table && *table == kFeaturesTable;
    if (in_features) layout.features_insert_index = i + 1;
    const std::optional<std::string_view> name = GetCodexHooksAssignmentName(lines[i]);
    if (!name) continue;
    if (in_features) {
      std::optional<size_t>& first =
          *name == "hooks" ? layout.features_hooks_index : layout.features_codex_hooks_index;
      if (!first) {
        first = i;
        continue;
      }
      layout.stray_assignment_indices.push_back(i);
    } else if (!table) {
      layout.stray_assignment_indices.push_back(i);
    }
  }
  return layout;
}

std::string RewriteCodexHooksLine(std::string_view line) {
  const size_t indent_end = line.size() - common::TrimStart(line).size();
  std::string out(line.substr(0, indent_end));
  out += kHooksLine;
  const size_t hash = BeforeComment(line).size();
  if (hash < line.size()) {
    const std::string_view comment = common::TrimEnd(line.substr(hash));
    if (!IsBlank(comment)) {
      out += "  ";
      out += comment;
    }
  }
  return out;
}

void InsertCodexHooksFeature(MarkedLines& lines, std::optional<size_t> insert_index) {
  if (insert_index) {
    size_t at = *insert_index;
    while (at > 0 && IsBlank(lines[at - 1])) --at;
    lines.Insert(at, std::string(kHooksLine));
    return;
  }
  lines.SeparateEnd();
  lines.Append("[features]");
  lines.Append(std::string(kHooksLine));
}

// --- Writable root -----------------------------------------------------------

int FindTomlAssignmentInRange(const std::vector<std::string>& lines, size_t from, size_t to,
                              std::string_view key) {
  const std::vector<bool> inside = TomlSectionHelper::LinesInsideStrings(lines);
  for (size_t i = from; i < to && i < lines.size(); ++i) {
    if (!inside[i] && IsTomlAssignment(lines[i], key)) return static_cast<int>(i);
  }
  return -1;
}

// Only the code of each line counts: a path or a bracket in a comment is no
// element and no end of the array.
bool WritableRootsContains(const std::vector<std::string>& lines, size_t assignment, size_t end,
                           std::string_view literal) {
  const std::string_view first = BeforeComment(lines[assignment]);
  if (common::Contains(first, literal)) return true;
  if (!common::Contains(first, "[")) return false;
  if (common::Contains(first.substr(first.find('[')), "]")) return false;
  for (size_t i = assignment + 1; i < end; ++i) {
    const std::string_view code = BeforeComment(lines[i]);
    if (common::Contains(code, literal)) return true;
    if (common::Contains(code, "]")) break;
  }
  return false;
}

void EnsurePreviousArrayItemHasComma(MarkedLines& lines, size_t first_item, size_t closing) {
  for (size_t i = closing; i > first_item;) {
    --i;
    const std::string_view code = common::TrimEnd(BeforeComment(lines[i]));
    if (code.empty()) continue;
    if (!code.ends_with(",")) {
      const std::string_view comment = std::string_view(lines[i]).substr(BeforeComment(lines[i]).size());
      lines.Replace(i, std::string(code) + "," + (comment.empty() ? "" : "  " + std::string(comment)));
    }
    return;
  }
}

void AddWritableRoot(MarkedLines& lines, size_t assignment, size_t end, const std::string& literal) {
  const std::string& line = lines[assignment];
  const std::string_view code = BeforeComment(line);
  if (common::Contains(code, "[") && common::Contains(code.substr(code.find('[')), "]")) {
    // The root goes right after the last item (or the bracket), so the
    // user's spacing and final comma stay where they were and uninstall
    // takes out exactly what was put in.
    const size_t close = code.rfind(']');
    const std::string_view head = common::TrimEnd(code.substr(0, close));
    const std::string_view inserted = head.ends_with("[") ? "" : head.ends_with(",") ? " " : ", ";
    const std::string_view comma = head.ends_with(",") ? "," : "";
    lines.Replace(assignment, std::string(head) + std::string(inserted) + literal + std::string(comma) +
                                  line.substr(head.size()));
    return;
  }
  // In an array that opens on its own line, the root goes first, with its
  // own comma: no item of the user's changes, so uninstall can give the
  // line back as it was.
  const std::string_view opening = common::TrimEnd(BeforeComment(line));
  if (opening.ends_with("[") || opening.ends_with(",")) {
    lines.Insert(assignment + 1, "  " + literal + ",");
    return;
  }
  for (size_t i = assignment + 1; i < end; ++i) {
    if (common::Contains(BeforeComment(lines[i]), "]")) {
      EnsurePreviousArrayItemHasComma(lines, assignment + 1, i);
      lines.Insert(i, "  " + literal);
      return;
    }
  }
  lines.Insert(assignment + 1, "  " + literal);
  lines.Insert(assignment + 2, "]");
}

}  // namespace

bool IsTomlAssignment(std::string_view line, std::string_view key) {
  const std::string_view code = common::Trim(BeforeComment(line));
  if (!code.starts_with(key)) return false;
  return common::TrimStart(code.substr(key.size())).starts_with("=");
}

TomlEdit PatchTomlSectionContent(const std::vector<std::string>& lines, std::string_view section_path,
                                 std::string_view content) {
  std::vector<std::string> wanted_lines;
  for (std::string_view piece : common::SplitLines(content)) {
    wanted_lines.emplace_back(StripTrailingCr(piece));
  }

  const size_t header = FindHeader(lines, section_path);

  TomlEdit edit{lines, true};
  if (header == lines.size()) {
    if (!edit.lines.empty() && !IsBlank(edit.lines.back())) edit.lines.emplace_back();
    edit.lines.push_back("[" + std::string(section_path) + "]");
    edit.lines.insert(edit.lines.end(), wanted_lines.begin(), wanted_lines.end());
    return edit;
  }

  const int next = TomlSectionHelper::FindNextNonDescendantSection(lines, header + 1, section_path);
  const size_t end = next < 0 ? lines.size() : static_cast<size_t>(next);
  std::vector<std::string_view> existing;
  for (size_t i = header + 1; i < end; ++i) existing.push_back(StripTrailingCr(lines[i]));
  std::vector<std::string_view> wanted;
  for (std::string_view piece : common::SplitLines(common::TrimEnd(content))) {
    wanted.push_back(StripTrailingCr(piece));
  }
  if (common::TrimEnd(common::JoinLines(existing)) == common::JoinLines(wanted)) {
    edit.changed = false;
    return edit;
  }

  edit.lines.erase(edit.lines.begin() + static_cast<std::ptrdiff_t>(header + 1),
                   edit.lines.begin() + static_cast<std::ptrdiff_t>(end));
  edit.lines.insert(edit.lines.begin() + static_cast<std::ptrdiff_t>(header + 1), wanted_lines.begin(),
                    wanted_lines.end());
  return edit;
}

TomlEdit EnsureCodexHooksFeature(const std::vector<std::string>& input) {
  const CodexHooksFeatureLayout layout = InspectCodexHooksFeatureLayout(input);
  MarkedLines lines(input);
  bool changed = false;

  if (layout.features_hooks_index) {
    const size_t i = *layout.features_hooks_index;
    std::string rewritten = RewriteCodexHooksLine(lines[i]);
    if (rewritten != lines[i]) {
      lines.Replace(i, std::move(rewritten));
      changed = true;
    }
  }
  if (layout.features_codex_hooks_index) {
    const size_t i = *layout.features_codex_hooks_index;
    if (layout.features_hooks_index) {
      if (!lines[i].empty()) {
        lines.Empty(i);
        changed = true;
      }
    } else {
      lines.Replace(i, RewriteCodexHooksLine(lines[i]));
      changed = true;
    }
  }
  for (size_t i : layout.stray_assignment_indices) {
    if (!lines[i].empty()) {
      lines.Empty(i);
      changed = true;
    }
  }
  if (!layout.features_hooks_index && !layout.features_codex_hooks_index) {
    InsertCodexHooksFeature(lines, layout.features_insert_index);
    changed = true;
  }
  return TomlEdit{std::move(lines).Compacted(), changed};
}

TomlEdit EnsureCodexWritableRoot(const std::vector<std::string>& input, std::string_view root) {
  const std::string literal = ToTomlBasicStringLiteral(root);
  MarkedLines lines(input);
  bool changed = true;

  const size_t header = FindHeader(lines.lines(), kSandboxTable);

  if (header == lines.size()) {
    lines.SeparateEnd();
    lines.Append("[" + std::string(kSandboxTable) + "]");
    lines.Append("writable_roots = [");
    lines.Append("  " + literal);
    lines.Append("]");
  } else {
    const int next = TomlSectionHelper::FindNextNonDescendantSection(lines.lines(), header + 1, kSandboxTable);
    const size_t end = next < 0 ? lines.size() : static_cast<size_t>(next);
    const int assignment = FindTomlAssignmentInRange(lines.lines(), header + 1, end, "writable_roots");
    if (assignment < 0) {
      lines.Insert(header + 1, "writable_roots = [");
      lines.Insert(header + 2, "  " + literal);
      lines.Insert(header + 3, "]");
    } else if (WritableRootsContains(lines.lines(), static_cast<size_t>(assignment), end, literal)) {
      changed = false;
    } else {
      AddWritableRoot(lines, static_cast<size_t>(assignment), end, literal);
    }
  }
  return TomlEdit{std::move(lines).Compacted(), changed};
}

TomlEdit RemoveTomlSectionContent(const std::vector<std::string>& lines, std::string_view section_path) {
  const size_t header = FindHeader(lines, section_path);
  if (header == lines.size()) return TomlEdit{lines, false};
  const int next = TomlSectionHelper::FindNextNonDescendantSection(lines, header + 1, section_path);
  const size_t end = next < 0 ? lines.size() : static_cast<size_t>(next);
  const size_t begin = header > 0 && IsBlank(lines[header - 1]) ? header - 1 : header;

  TomlEdit edit{lines, true};
  edit.lines.erase(edit.lines.begin() + static_cast<std::ptrdiff_t>(begin),
                   edit.lines.begin() + static_cast<std::ptrdiff_t>(end));
  // Only where the table was cut off the end: the user's own blank lines
  // elsewhere (also inside multi-line strings) are left alone.
  if (end == lines.size()) {
    while (!edit.lines.empty() && IsBlank(edit.lines.back())) edit.lines.pop_back();
  }
  return edit;
}

TomlEdit RemoveCodexHooksFeature(const std::vector<std::string>& lines) {
  const size_t header = FindHeader(lines, kFeaturesTable);
  if (header + 1 >= lines.size()) return TomlEdit{lines, false};
  const std::vector<bool> inside = TomlSectionHelper::LinesInsideStrings(lines);
  size_t end = header + 1;
  while (end < lines.size() && (inside[end] || !common::TrimStart(lines[end]).starts_with("["))) ++end;

  std::vector<std::string> kept(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(header + 1));
  bool removed = false;
  bool settings_left = false;
  for (size_t i = header + 1; i < end; ++i) {
    if (!inside[i] && (IsTomlAssignment(lines[i], "hooks") || IsTomlAssignment(lines[i], "codex_hooks"))) {
      removed = true;
      continue;
    }
    const std::string_view text = common::Trim(StripTrailingCr(lines[i]));
    if (!text.empty() && !text.starts_with("#")) settings_left = true;
    kept.push_back(lines[i]);
  }
  if (!removed) return TomlEdit{lines, false};
  if (!settings_left) {
    // The header goes with the blank line set above it, as a removed table does.
    const bool blank_above = header > 0 && IsBlank(kept[header - 1]);
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(blank_above ? header - 1 : header),
               kept.begin() + static_cast<std::ptrdiff_t>(header + 1));
  }
  kept.insert(kept.end(), lines.begin() + static_cast<std::ptrdiff_t>(end), lines.end());
  if (end == lines.size()) {
    while (!kept.empty() && IsBlank(kept.back())) kept.pop_back();
  }
  return TomlEdit{std::move(kept), true};
}

std::string ToTomlBasicStringLiteral(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (const common::DecodedChar& c : common::Utf8Chars(text)) {
    const char32_t cp = c.code_point;
    switch (cp) {
      case '\b': out += "\\b"; continue;
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\f': out += "\\f"; continue;
      case '\r': out += "\\r"; continue;
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      default: break;
    }
    if (c.valid && (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))) {
      out += "\\u00";
      out += kHex[(cp >> 4) & 0xF];
      out += kHex[cp & 0xF];
    } else {
      out.append(text.substr(c.offset, c.length));
    }
  }
  out += '"';
  return out;
}

// --- Undoing the install, Codex's approvals ----------------------------------

bool CodexHooksSwitchedOff(const std::vector<std::string>& lines) {
  const CodexHooksFeatureLayout layout = InspectCodexHooksFeatureLayout(lines);
  const std::optional<size_t> index =
      layout.features_hooks_index ? layout.features_hooks_index : layout.features_codex_hooks_index;
  if (!index) return false;
  const std::string_view line = BeforeComment(lines[*index]);
  const size_t equals = line.find('=');
  return equals != std::string_view::npos && common::Trim(line.substr(equals + 1)) == "false";
}

namespace {

// The end of the table whose header is at `header`: the next header that is
// not below it, or the line count.
size_t TableEnd(const std::vector<std::string>& lines, size_t header, std::string_view section_path) {
  const int next = TomlSectionHelper::FindNextNonDescendantSection(lines, header + 1, section_path);
  return next < 0 ? lines.size() : static_cast<size_t>(next);
}

// Takes the header at `header` out with one blank line directly above it,
// when only blank lines follow it up to `end`; blank lines the table leaves
// at the end of the file go too.
void RemoveHeaderIfEmpty(std::vector<std::string>& lines, size_t header, size_t end) {
  for (size_t i = header + 1; i < end; ++i) {
    if (!IsBlank(lines[i])) return;
  }
  const bool at_end = end == lines.size();
  const size_t begin = header > 0 && IsBlank(lines[header - 1]) ? header - 1 : header;
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(begin), lines.begin() + static_cast<std::ptrdiff_t>(end));
  if (at_end) {
    while (!lines.empty() && IsBlank(lines.back())) lines.pop_back();
  }
}

std::string HookStatePath(std::string_view key) { return "hooks.state." + ToTomlBasicStringLiteral(key); }

}  // namespace

TomlEdit RemoveCodexWritableRoot(const std::vector<std::string>& input, std::string_view root) {
  const std::string literal = ToTomlBasicStringLiteral(root);
  const size_t header = FindHeader(input, kSandboxTable);
  if (header == input.size()) return TomlEdit{input, false};
  const size_t end = TableEnd(input, header, kSandboxTable);
  const int found = FindTomlAssignmentInRange(input, header + 1, end, "writable_roots");
  if (found < 0) return TomlEdit{input, false};
  const size_t assignment = static_cast<size_t>(found);
  std::vector<std::string> lines = input;
  std::string& line = lines[assignment];
  // Only the code counts: a comment may hold brackets or the root's text.
  const std::string_view code = BeforeComment(line);
  if (common::Contains(code, "[") && common::Contains(code.substr(code.find('[')), "]")) {
    size_t at = code.find(", " + literal);
    if (at != std::string::npos) {
      line.erase(at, literal.size() + 2);
      return TomlEdit{std::move(lines), true};
    }
    // The only item: what follows it up to the bracket is the user's spacing.
    at = code.find("[" + literal);
    const size_t after = at == std::string::npos ? at : at + 1 + literal.size();
    if (after == std::string::npos || common::TrimStart(code.substr(after)).substr(0, 1) != "]") {
      return TomlEdit{input, false};
    }
    line.erase(at + 1, literal.size());
    return TomlEdit{std::move(lines), true};
  }
  for (size_t i = assignment + 1; i < end; ++i) {
    const std::string_view item = common::Trim(StripTrailingCr(lines[i]));
    if (item != literal && item != literal + ",") {
      if (common::Contains(BeforeComment(lines[i]), "]")) break;
      continue;
    }
    const bool whole_key = i == assignment + 1 && item == literal && i + 1 < end &&
                           common::Trim(StripTrailingCr(lines[i + 1])) == "]";
    if (!whole_key) {
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
      return TomlEdit{std::move(lines), true};
    }
    // The install wrote the key itself: it goes, and the table with it when
    // the install appended that too (the last table, nothing else in it).
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(assignment),
                lines.begin() + static_cast<std::ptrdiff_t>(i + 2));
    if (end - 3 == lines.size()) RemoveHeaderIfEmpty(lines, header, end - 3);
    return TomlEdit{std::move(lines), true};
  }
  return TomlEdit{input, false};
}

TomlEdit RemoveCodexHookState(const std::vector<std::string>& input, std::string_view key) {
  const std::string path = HookStatePath(key);
  const size_t header = FindHeader(input, path);
  if (header == input.size()) return TomlEdit{input, false};
  TomlEdit edit = RemoveTomlSectionContent(input, path);
  // The bare [hooks.state] header Codex writes above its records goes when
  // no record is left below it.
  const size_t state = FindHeader(edit.lines, "hooks.state");
  if (state < edit.lines.size()) RemoveHeaderIfEmpty(edit.lines, state, TableEnd(edit.lines, state, "hooks.state"));
  return edit;
}

bool HasCodexHookState(const std::vector<std::string>& lines, std::string_view key) {
  const std::string path = HookStatePath(key);
  const size_t header = FindHeader(lines, path);
  if (header == lines.size()) return false;
  const size_t end = TableEnd(lines, header, path);
  return FindTomlAssignmentInRange(lines, header + 1, end, "trusted_hash") >= 0;
}

}  // namespace drov::infrastructure::hooks

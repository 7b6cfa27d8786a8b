#include "infrastructure/hooks/claude_permission_rules.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "common/text.h"
#include "infrastructure/system/regular_file.h"
#include "infrastructure/system/resolved_path.h"

namespace drov::infrastructure::hooks {

namespace {

/// Runs of blanks and tabs as one blank, ends trimmed.
std::string CollapseBlanks(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : common::Trim(text)) {
    if (c == ' ' || c == '\t') {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

/// `*` stands for any text, everything else for itself; the whole text must
/// match. Greedy with one backtrack point, so linear in practice.
bool GlobMatches(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

/// Collects the three lists while the parser walks the text. Depth counts
/// the containers around the current value: the document's object is depth
/// 1, "permissions" 2 and a list 3; anything deeper is skipped.
class PermissionListsReader {
 public:
  using Json = nlohmann::ordered_json;

  explicit PermissionListsReader(PermissionLists& lists) : lists_(lists) {}

  bool null() { return true; }
  bool boolean(bool value) {
    if (depth_ == 1 && managed_only_key_) lists_.managed_rules_only = value;
    if (depth_ == 2 && in_sandbox_ && enabled_key_) lists_.sandbox_enabled = value;
    return true;
  }
  bool number_integer(Json::number_integer_t) { return true; }
  bool number_unsigned(Json::number_unsigned_t) { return true; }
  bool number_float(Json::number_float_t, const Json::string_t&) { return true; }
  bool binary(Json::binary_t&) { return true; }

  bool string(Json::string_t& value) {
    if (depth_ == 2 && in_permissions_ && mode_key_) lists_.default_mode = value;
    if (depth_ == 2 && in_permissions_ && bypass_key_) lists_.bypass_disabled = value == "disable";
    if (depth_ == 3 && list_ != nullptr) list_->push_back(std::move(value));
    return true;
  }

  bool key(Json::string_t& name) {
    if (depth_ == 1) {
      // A later "permissions" replaces an earlier one, whatever it holds.
      permissions_key_ = name == "permissions";
      sandbox_key_ = name == "sandbox";
      managed_only_key_ = name == "allowManagedPermissionRulesOnly";
      if (managed_only_key_) lists_.managed_rules_only = false;
      if (sandbox_key_) lists_.sandbox_enabled = false;
      if (permissions_key_) {
        lists_.allow.clear();
        lists_.deny.clear();
        lists_.ask.clear();
        lists_.additional_directories.clear();
        lists_.default_mode.reset();
        lists_.bypass_disabled = false;
      }
    } else if (depth_ == 2 && in_sandbox_) {
      enabled_key_ = name == "enabled";
      if (enabled_key_) lists_.sandbox_enabled = false;
    } else if (depth_ == 2 && in_permissions_) {
      mode_key_ = name == "defaultMode";
      bypass_key_ = name == "disableBypassPermissionsMode";
      if (mode_key_) lists_.default_mode.reset();
      if (bypass_key_) lists_.bypass_disabled = false;
      list_key_ = name == "allow"                   ? &lists_.allow
                  : name == "deny"                  ? &lists_.deny
                  : name == "ask"                   ? &lists_.ask
                  : name == "additionalDirectories" ? &lists_.additional_directories
                                                    : nullptr;
      if (list_key_ != nullptr) list_key_->clear();
    }
    return true;
  }

  bool start_object(std::size_t) { return Enter(/*object=*/true); }
  bool start_array(std::size_t) { return Enter(/*object=*/false); }
  bool end_object() { return Leave(); }
  bool end_array() { return Leave(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  // The document's "permissions" opens as an object at depth 2, a list as
  // an array at depth 3; a container of the other kind there gives nothing.
  bool Enter(bool object) {
    ++depth_;
    if (object && depth_ == 2) in_permissions_ = permissions_key_;
    if (object && depth_ == 2) in_sandbox_ = sandbox_key_;
    if (!object && depth_ == 3 && in_permissions_) list_ = list_key_;
    permissions_key_ = false;
    sandbox_key_ = false;
    mode_key_ = false;
    bypass_key_ = false;
    enabled_key_ = false;
    list_key_ = nullptr;
    return true;
  }

  bool Leave() {
    if (depth_ == 2) in_permissions_ = false;
    if (depth_ == 2) in_sandbox_ = false;
    if (depth_ == 3) list_ = nullptr;
    --depth_;
    return true;
  }

  PermissionLists& lists_;
  int depth_ = 0;
  bool permissions_key_ = false;  // the next value is the document's "permissions"
  bool managed_only_key_ = false;  // the next value is "allowManagedPermissionRulesOnly"
  bool mode_key_ = false;          // the next value is "permissions" → "defaultMode"
  bool bypass_key_ = false;        // the next value is "permissions" → "disableBypassPermissionsMode"
  bool sandbox_key_ = false;       // the next value is the document's "sandbox"
  bool enabled_key_ = false;       // the next value is "sandbox" → "enabled"
  bool in_permissions_ = false;   // inside that value, which is an object
  bool in_sandbox_ = false;       // inside the "sandbox" object
  std::vector<std::string>* list_key_ = nullptr;  // the next value is this list
  std::vector<std::string>* list_ = nullptr;      // inside that list, an array
};

void AddBashRules(const std::vector<std::string>& texts, std::vector<BashPermissionRule>& into) {
  for (const std::string& text : texts) {
    if (auto rule = BashPermissionRule::Parse(text)) into.push_back(std::move(*rule));
  }
}

}  // namespace

std::optional<BashPermissionRule> BashPermissionRule::Parse(std::string_view rule) {
  rule = common::Trim(rule);
  if (rule == "Bash") return BashPermissionRule(Kind::kAny, {});
  if (!rule.starts_with("Bash(") || !rule.ends_with(")")) return std::nullopt;
  std::string_view inside = common::Trim(rule.substr(5, rule.size() - 6));
  if (inside.empty() || inside == "*" || inside == ":*") return BashPermissionRule(Kind::kAny, {});
  if (inside.ends_with(":*")) {
    return BashPermissionRule(Kind::kPrefix, std::string(inside.substr(0, inside.size() - 2)));
  }
  if (inside.find('*') != std::string_view::npos) {
    return BashPermissionRule(Kind::kPattern, std::string(inside));
  }
  return BashPermissionRule(Kind::kExact, std::string(inside));
}

bool BashPermissionRule::Grants(std::string_view command) const {
  command = common::Trim(command);
  switch (kind_) {
    case Kind::kAny:
      return true;
    case Kind::kExact:
      return command == text_;
    case Kind::kPrefix: {
      // The prefix must end at a word's end: `npm test:*` is no grant for
      // `npm testing`.
      const std::string_view prefix = common::TrimEnd(text_);
      return command == prefix ||
             (command.starts_with(prefix) && (command[prefix.size()] == ' ' || command[prefix.size()] == '\t'));
    }
    case Kind::kPattern:
      return GlobMatches(text_, command);
  }
  return false;
}

bool BashPermissionRule::Covers(std::string_view command) const {
  const std::string text = CollapseBlanks(command);
  const std::string rule = CollapseBlanks(text_);
  switch (kind_) {
    case Kind::kAny:
      return true;
    case Kind::kExact:
    case Kind::kPrefix:
      return text.starts_with(rule);
    case Kind::kPattern:
      // `git push *` also covers a bare `git push`.
      return GlobMatches(rule, text) || GlobMatches(rule, text + " ");
  }
  return false;
}

std::optional<PermissionLists> PermissionLists::Read(std::string_view json) {
  PermissionLists lists;
  PermissionListsReader reader(lists);
  if (!nlohmann::ordered_json::sax_parse(json.begin(), json.end(), &reader)) return std::nullopt;
  return lists;
}

void ClaudePermissionRules::Add(const PermissionLists& lists, bool with_allow) {
  if (with_allow) AddBashRules(lists.allow, allow);
  AddBashRules(lists.deny, deny);
  AddBashRules(lists.ask, ask);
}

namespace {

// The pattern of `Tool(pattern)`, empty for the bare `Tool`; none for
// another tool.
std::optional<std::string_view> ToolPattern(std::string_view rule, std::string_view tool) {
  rule = common::Trim(rule);
  if (rule == tool) return std::string_view();
  if (!rule.starts_with(tool) || rule.size() < tool.size() + 2 || rule[tool.size()] != '(' || !rule.ends_with(')')) {
    return std::nullopt;
  }
  return common::Trim(rule.substr(tool.size() + 1, rule.size() - tool.size() - 2));
}

constexpr std::string_view kFileTools[] = {"Read", "Edit", "Write", "MultiEdit", "NotebookEdit"};

// The fixed leading directories of a glob: what comes before its first
// wildcard, up to the last "/" there.
std::string_view FixedDirectory(std::string_view glob) {
  const std::size_t wildcard = glob.find_first_of("*?[");
  if (wildcard == std::string_view::npos) return glob;
  const std::size_t slash = glob.rfind('/', wildcard);
  return slash == std::string_view::npos ? std::string_view() : glob.substr(0, slash);
}

}  // namespace

std::optional<ReadPermissionRule> ReadPermissionRule::ParseFileTool(std::string_view rule) {
  for (std::string_view tool : kFileTools) {
    if (const std::optional<std::string_view> pattern = ToolPattern(rule, tool)) return FromPattern(*pattern);
  }
  return std::nullopt;
}

std::optional<ReadPermissionRule> ReadPermissionRule::Parse(std::string_view rule) {
  const std::optional<std::string_view> pattern = ToolPattern(rule, "Read");
  if (!pattern) return std::nullopt;
  return FromPattern(*pattern);
}

ReadPermissionRule ReadPermissionRule::FromPattern(std::string_view pattern) {
  // An empty pattern is the bare tool; counting "*" and "**" as every file
  // too keeps Drov on the safe side.
  if (pattern.empty() || pattern == "*" || pattern == "**") return ReadPermissionRule(std::nullopt);
  return ReadPermissionRule(std::string(pattern));
}

std::vector<std::string> ReadPermissionRule::Globs(std::string_view settings_directory, std::string_view project,
                                                   std::string_view home) const {
  std::string pattern = *pattern_;
  while (pattern.size() > 1 && pattern.ends_with('/')) pattern.pop_back();
  std::vector<std::string> globs;
  auto under = [](std::string_view base, std::string_view rest) {
    std::string glob(base);
    if (!glob.ends_with('/')) glob += '/';
    glob += rest;
    return glob;
  };
  if (pattern.starts_with("//")) {
    globs.push_back(pattern.substr(1));
  } else if (pattern.starts_with("~/")) {
    globs.push_back(under(home, pattern.substr(2)));
  } else if (pattern.starts_with("/")) {
    std::string rest = pattern.substr(1);
    globs.push_back(under(settings_directory, rest));
    globs.push_back(under(std::filesystem::path(settings_directory).parent_path().string(), rest));
    globs.push_back(under(project, rest));
  } else {
    const bool anchored = pattern.starts_with("./");
    std::string rest = anchored ? pattern.substr(2) : pattern;
    globs.push_back(under(project, rest));
    // Without a separator the name matches at any depth, anywhere.
    if (!anchored && rest.find('/') == std::string::npos) globs.push_back("*/" + rest);
  }
  return globs;
}

bool ReadPermissionRule::Covers(std::string_view full_path, std::string_view settings_directory,
                                std::string_view project, std::string_view home) const {
  if (!pattern_) return true;
  const std::string path(full_path);
  for (const std::string& glob : Globs(settings_directory, project, home)) {
    // Without FNM_PATHNAME "*" also crosses "/", which "**" needs anyway.
    if (::fnmatch(glob.c_str(), path.c_str(), 0) == 0) return true;
    if (::fnmatch((glob + "/*").c_str(), path.c_str(), 0) == 0) return true;
  }
  return false;
}

bool ReadPermissionRule::MayApplyWithin(std::string_view directory, std::string_view settings_directory,
                                        std::string_view project, std::string_view home) const {
  if (Covers(directory, settings_directory, project, home)) return true;
  std::string root(directory);
  while (root.size() > 1 && root.ends_with('/')) root.pop_back();
  for (const std::string& glob : Globs(settings_directory, project, home)) {
    // A glob with no fixed directory ("*/.env") may match at any depth.
    const std::string_view fixed = FixedDirectory(glob);
    // Rule text against the directory's text, as the agent compares them.
    if (fixed.empty() || system::IsInsideResolved(fixed, root)) return true;
  }
  return false;
}

void ClaudePermissionRules::AddReadRules(const PermissionLists& lists,
                                         const std::string& settings_directory) {
  for (const std::vector<std::string>* texts : {&lists.deny, &lists.ask}) {
    for (const std::string& text : *texts) {
      if (auto parsed = ReadPermissionRule::Parse(text)) {
        read_deny_or_ask.emplace_back(std::move(*parsed), settings_directory);
      }
      if (auto parsed = ReadPermissionRule::ParseFileTool(text)) {
        file_deny_or_ask.emplace_back(std::move(*parsed), settings_directory);
      }
    }
  }
}

bool ClaudePermissionRules::DeniesOrAsksAbout(const std::vector<std::string>& commands) const {
  auto covered = [&](const std::vector<BashPermissionRule>& rules) {
    return std::any_of(rules.begin(), rules.end(), [&](const BashPermissionRule& rule) {
      return std::any_of(commands.begin(), commands.end(),
                         [&](const std::string& command) { return rule.Covers(command); });
    });
  };
  return covered(deny) || covered(ask);
}

bool ClaudePermissionRules::AllowsEach(const std::vector<std::string>& commands) const {
  if (commands.empty()) return false;
  return std::all_of(commands.begin(), commands.end(), [&](const std::string& command) {
    return std::any_of(allow.begin(), allow.end(),
                       [&](const BashPermissionRule& rule) { return rule.Grants(command); });
  });
}

}  // namespace drov::infrastructure::hooks

#include "infrastructure/hooks/hook_installer.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/cancellation.h"
#include "common/json_node.h"
#include "common/text.h"
#include "infrastructure/hooks/config_file.h"
#include "infrastructure/hooks/drov_hook_entry.h"
#include "infrastructure/hooks/fenced_block.h"
#include "infrastructure/hooks/json_array_entry.h"
#include "infrastructure/hooks/json_text_editor.h"
#include "infrastructure/hooks/toml_config_edits.h"
#include "infrastructure/hooks/toml_validation.h"

namespace drov::infrastructure::hooks {
namespace {

using common::JsonNode;
using domain::hooks::InstallEntry;
using domain::hooks::InstallOperation;
using domain::hooks::InstallStatus;

struct Outcome {
  InstallStatus status;
  std::optional<std::string> detail;
};

const Outcome kInstalled{InstallStatus::kInstalled, std::nullopt};
const Outcome kAlreadyPresent{InstallStatus::kAlreadyPresent, std::nullopt};

Outcome ErrorOutcome(std::string detail) { return Outcome{InstallStatus::kError, std::move(detail)}; }
const Outcome kHooksSwitchedOff{InstallStatus::kWarning,
                                "hooks = false kept: Codex runs no hooks, so no Drov hook is installed and commands "
                                "are compressed only when wrapped in `drov -c`"};

// --- Descriptions ------------------------------------------------------------

std::string Describe(const InstallOperation::PatchJsonHook& op) { return "Hook in " + op.file_path; }
std::string Describe(const InstallOperation::EnsureCodexHooksFeature& op) {
  return "Config features.hooks in " + op.file_path;
}
std::string Describe(const InstallOperation::EnsureCodexWritableRoot& op) {
  return "Config sandbox writable root in " + op.file_path;
}
std::string Describe(const InstallOperation::WriteFile& op) { return "File " + op.file_path; }
std::string Describe(const InstallOperation::InjectLine& op) { return "Line in " + op.file_path; }
std::string Describe(const InstallOperation::InjectFencedBlock& op) {
  return std::filesystem::path(op.file_path).filename().string() + " block [" + op.marker + "] in " + op.file_path;
}
std::string Describe(const InstallOperation::PatchJsonObject& op) {
  return op.top_level_key + "." + op.object_key + " in " + op.file_path;
}
std::string Describe(const InstallOperation::PatchJsonArrayValue& op) {
  return op.top_level_key + "[] in " + op.file_path;
}
std::string Describe(const InstallOperation::PatchTomlSection& op) {
  return "Config section [" + op.section_path + "] in " + op.file_path;
}

// --- JSON --------------------------------------------------------------------

// A JSON settings file as an editor over its text, and the byte-order mark
// it began with. A missing file starts as an empty object.
struct JsonFile {
  JsonTextEditor editor;
  ConfigFileText read;
};

JsonFile ReadJsonOrEmpty(const std::string& path) {
  std::optional<ConfigFileText> text = ReadConfigFileText(path);
  if (!text) return JsonFile{JsonTextEditor::Empty(), {}};
  JsonTextEditor editor = JsonTextEditor::Parse(path, text->text);
  return JsonFile{std::move(editor), std::move(*text)};
}

void WriteJson(const std::string& path, const JsonFile& file, bool dry_run) {
  CheckWritable(path);
  if (!dry_run) WriteFileAtomic(path, file.read.Marked(file.editor.text()));
}

// A JSON text from the plan itself; errors carry the parser's message alone.
std::optional<JsonNode> ParsePlanJson(const std::string& text, std::string& error) {
  common::Result<JsonNode, std::string> parsed = common::ParseStrictJson(text);
  if (!parsed.IsOk()) {
    error = parsed.Error();
    return std::nullopt;
  }
  return std::move(parsed).Value();
}

JsonNode ObjectOf(std::string_view name, JsonNode value) {
  JsonNode object = JsonNode::Object();
  object.Set(name, std::move(value));
  return object;
}

JsonNode ArrayOf(JsonNode value) {
  JsonNode array = JsonNode::Array();
  array.elements().push_back(std::move(value));
  return array;
}

bool IsHookAlreadyInstalled(const std::string& path, const JsonNode& root, const std::string& event,
                            const JsonNode& hook) {
  const JsonNode* hooks = root.Find("hooks");
  if (hooks == nullptr || hooks->is_null()) return false;
  if (!hooks->is_object()) FailJsonMember(path, "hooks", *hooks, "an object");
  const JsonNode* entries = hooks->Find(event);
  if (entries == nullptr || !entries->is_array()) return false;
  for (const JsonNode& element : entries->elements()) {
    if (!element.is_null() && common::JsonNodesEqual(element, hook)) return true;
  }
  return false;
}

// Replaces an earlier version of Drov's own entry under the same matcher.
bool ReplaceStaleHook(JsonTextEditor& editor, const std::string& event, const JsonNode& hook) {
  const JsonNode& root = editor.root();
  const std::optional<size_t> hooks_at = JsonTextEditor::MemberIndex(root, "hooks");
  if (!hooks_at || !root.members()[*hooks_at].value.is_object()) return false;
  const JsonNode& hooks = root.members()[*hooks_at].value;
  const std::optional<size_t> event_at = JsonTextEditor::MemberIndex(hooks, event);
  if (!event_at || !hooks.members()[*event_at].value.is_array() || !hook.is_object()) return false;
  const JsonNode* matcher = hook.Find("matcher");
  if (matcher == nullptr) return false;
  const std::string wanted = CompactJsonText(*matcher);
  const std::vector<JsonNode>& elements = hooks.members()[*event_at].value.elements();
  for (size_t i = 0; i < elements.size(); ++i) {
    if (!elements[i].is_object()) continue;
    const JsonNode* existing = elements[i].Find("matcher");
    if (existing == nullptr || !IsDrovHookEntry(elements[i])) continue;
    if (CompactJsonText(*existing) == wanted) {
      editor.Replace({*hooks_at, *event_at, i}, hook);
      return true;
    }
  }
  return false;
}

// Members the user had left empty are named in `found_empty`, so that
// uninstall leaves them as they were instead of removing them.
void AddHookToJson(JsonTextEditor& editor, const std::string& event, const JsonNode& hook,
                   std::vector<std::string>& found_empty) {
  const JsonNode& root = editor.root();
  const std::optional<size_t> hooks_at = JsonTextEditor::MemberIndex(root, "hooks");
  if (!hooks_at) return editor.AppendMember({}, "hooks", ObjectOf(event, ArrayOf(hook)));
  const JsonNode& hooks = root.members()[*hooks_at].value;
  if (hooks.is_null()) return editor.Replace({*hooks_at}, ObjectOf(event, ArrayOf(hook)));
  if (hooks.members().empty()) found_empty.push_back("hooks");
  const std::optional<size_t> event_at = JsonTextEditor::MemberIndex(hooks, event);
  if (!event_at) return editor.AppendMember({*hooks_at}, event, ArrayOf(hook));
  const JsonNode& entries = hooks.members()[*event_at].value;
  // A value of another kind is replaced.
  if (!entries.is_array()) return editor.Replace({*hooks_at, *event_at}, ArrayOf(hook));
  if (entries.elements().empty()) found_empty.push_back("hooks/" + event);
  editor.AppendElement({*hooks_at, *event_at}, hook);
}

Outcome PatchJsonHook(const InstallOperation::PatchJsonHook& op, bool dry_run,
                      std::vector<std::string>& found_empty) {
  JsonFile file = ReadJsonOrEmpty(op.file_path);
  std::string error;
  const std::optional<JsonNode> hook = ParsePlanJson(op.hook_json, error);
  if (!hook) return ErrorOutcome(error);
  if (hook->is_null()) return ErrorOutcome("Invalid hook JSON in install plan");
  if (IsHookAlreadyInstalled(op.file_path, file.editor.root(), op.hook_event_name, *hook)) return kAlreadyPresent;
  if (!ReplaceStaleHook(file.editor, op.hook_event_name, *hook)) {
    AddHookToJson(file.editor, op.hook_event_name, *hook, found_empty);
  }
  WriteJson(op.file_path, file, dry_run);
  return kInstalled;
}

Outcome PatchJsonObject(const InstallOperation::PatchJsonObject& op, bool dry_run,
                        std::vector<std::string>& found_empty) {
  JsonFile file = ReadJsonOrEmpty(op.file_path);
  std::string error;
  const std::optional<JsonNode> value = ParsePlanJson(op.object_json, error);
  if (!value) return ErrorOutcome(error);
  if (value->is_null()) return ErrorOutcome("Invalid object JSON in install plan");
  const JsonNode& root = file.editor.root();
  const std::optional<size_t> container_at = JsonTextEditor::MemberIndex(root, op.top_level_key);
  if (!container_at) {
    file.editor.AppendMember({}, op.top_level_key, ObjectOf(op.object_key, *value));
  } else if (const JsonNode& container = root.members()[*container_at].value; !container.is_object()) {
    // A value of another kind is replaced.
    file.editor.Replace({*container_at}, ObjectOf(op.object_key, *value));
  } else if (const std::optional<size_t> member_at = JsonTextEditor::MemberIndex(container, op.object_key)) {
    const JsonNode& member = container.members()[*member_at].value;
    if (!member.is_null() && common::JsonNodesEqual(member, *value)) return kAlreadyPresent;
    file.editor.Replace({*container_at, *member_at}, *value);
  } else {
    if (container.members().empty()) found_empty.push_back(op.top_level_key);
    file.editor.AppendMember({*container_at}, op.object_key, *value);
  }
  WriteJson(op.file_path, file, dry_run);
  return kInstalled;
}

Outcome PatchJsonArrayValue(const InstallOperation::PatchJsonArrayValue& op, bool dry_run,
                            std::vector<std::string>& found_empty) {
  JsonFile file = ReadJsonOrEmpty(op.file_path);
  const JsonNode& root = file.editor.root();
  const std::optional<size_t> array_at = JsonTextEditor::MemberIndex(root, op.top_level_key);
  const JsonNode value = JsonNode::String(op.value);
  if (!array_at) {
    file.editor.AppendMember({}, op.top_level_key, ArrayOf(value));
  } else if (const JsonNode& array = root.members()[*array_at].value; array.is_array()) {
    for (const JsonNode& element : array.elements()) {
      if (NamedByArrayEntry(op.file_path, op.top_level_key, element) == op.value) return kAlreadyPresent;
    }
    if (array.elements().empty()) found_empty.push_back(op.top_level_key);
    file.editor.AppendElement({*array_at}, value);
  } else if (array.is_null()) {
    file.editor.Replace({*array_at}, ArrayOf(value));
  } else {
    return ErrorOutcome("'" + op.top_level_key + "' exists but is not an array");
  }
  WriteJson(op.file_path, file, dry_run);
  return kInstalled;
}

// --- TOML --------------------------------------------------------------------

/// Whether a TOML text holds what an edit is for, as a TOML parser reads it.
using TomlCheck = std::function<bool(std::string_view text)>;

// The edit works on lines; `holds` (when given) checks the parsed result, so
// that "installed" or "already present" is only said of what Codex will read.
template <typename Edit>
Outcome EditToml(const std::string& path, bool dry_run, Edit&& edit, const TomlCheck& holds = nullptr) {
  const ConfigFileText read = ReadConfigFileText(path).value_or(ConfigFileText{});
  const std::string& text = read.text;
  if (std::optional<std::string> error = FindTomlError(text)) return ErrorOutcome("Invalid TOML: " + *error);
  const TomlEdit result = edit(SplitLinesAtAnyBreak(text));
  constexpr const char* kNotHeld = "the edited lines do not hold the setting as TOML reads them; edit the file by hand";
  if (!result.changed) return !holds || holds(text) ? kAlreadyPresent : ErrorOutcome(kNotHeld);
  const std::string edited = JoinTerminatedLines(result.lines, LineBreakOf(text));
  if (std::optional<std::string> error = FindTomlError(edited)) {
    return ErrorOutcome("edit would leave invalid TOML: " + *error);
  }
  if (holds && !holds(edited)) return ErrorOutcome(kNotHeld);
  CheckWritable(path);
  if (!dry_run) WriteFileAtomic(path, read.Marked(edited));
  return kInstalled;
}

// --- Text --------------------------------------------------------------------

bool ContainsLine(std::string_view text, std::string_view line) {
  const std::string_view wanted = common::Trim(line);
  for (std::string_view candidate : common::SplitLines(text)) {
    if (common::Trim(candidate) == wanted) return true;
  }
  return false;
}

Outcome WriteFile(const InstallOperation::WriteFile& op, bool dry_run) {
  const std::optional<std::string> existing = ReadConfigFile(op.file_path);
  if (existing && *existing == op.content) return kAlreadyPresent;
  if (!dry_run) CreateParentFolders(op.file_path);
  CheckWritable(op.file_path);
  if (!dry_run) WriteFileAtomic(op.file_path, op.content);
  return kInstalled;
}

Outcome InjectLine(const InstallOperation::InjectLine& op, bool dry_run) {
  const std::optional<std::string> existing = ReadConfigFile(op.file_path);
  if (existing) {
    if (ContainsLine(*existing, op.line)) return kAlreadyPresent;
    CheckWritable(op.file_path);
    const std::string_view line_break = LineBreakOf(*existing);
    if (!dry_run) AppendToFile(op.file_path, std::string(line_break) + op.line + std::string(line_break));
    return kInstalled;
  }
  if (!op.create_if_missing) return Outcome{InstallStatus::kSkipped, "File not found"};
  // The line goes into an existing folder only: the instruction file lives in
  // a project or agent folder that must already be there.
  const std::string folder = std::filesystem::path(op.file_path).parent_path().string();
  std::error_code ignored;
  if (!folder.empty() && !std::filesystem::is_directory(folder, ignored)) {
    return ErrorOutcome(folder + ": folder does not exist");
  }
  CheckWritable(op.file_path);
  if (!dry_run) CreateNewFile(op.file_path, op.line + "\n");
  return kInstalled;
}

Outcome InjectFencedBlock(const InstallOperation::InjectFencedBlock& op, bool dry_run) {
  if (!dry_run) CreateParentFolders(op.file_path);
  const std::optional<ConfigFileText> existing = ReadConfigFileText(op.file_path);
  if (!existing && !op.create_if_missing) return Outcome{InstallStatus::kSkipped, "File not found"};
  const std::string text = existing ? existing->text : std::string();

  const FencedBlockMarkers markers = FencedBlockMarkers::For(op.marker);
  const std::string block = markers.start + "\n" + std::string(common::Trim(op.content)) + "\n" + markers.end;
  std::string updated;
  if (const std::optional<FencedBlockSpan> span = FindFencedBlock(text, markers)) {
    const std::string_view current = std::string_view(text).substr(span->begin, span->end - span->begin);
    if (current == block) return kAlreadyPresent;
    const std::string joined = text.substr(0, span->begin) + block + text.substr(span->end);
    updated = std::string(common::Trim(joined)) + "\n";
  } else if (common::IsNullOrWhiteSpace(text)) {
    updated = block + "\n";
  } else {
    // The user's text stays byte for byte, and exactly one line break
    // follows it (a blank line after a final line break), so uninstall can
    // give back the file as it was.
    updated = text + "\n" + block + "\n";
  }
  CheckWritable(op.file_path);
  if (!dry_run) WriteFileAtomic(op.file_path, existing ? existing->Marked(updated) : updated);
  return kInstalled;
}

// --- Dispatch ----------------------------------------------------------------

// Runs one handler; any failure but cancellation becomes the entry's Error.
template <typename Handler>
InstallEntry Run(std::string description, Handler&& handler) {
  try {
    Outcome outcome = handler();
    return InstallEntry{std::move(description), outcome.status, std::move(outcome.detail)};
  } catch (const common::OperationCanceledError&) {
    throw;
  } catch (const std::exception& error) {
    return InstallEntry{std::move(description), InstallStatus::kError, std::string(error.what())};
  }
}

// Folders of a JSON, TOML or Markdown file come first, whatever the outcome.
template <typename Op, typename Handler>
InstallEntry RunWithFolder(const Op& op, bool dry_run, Handler&& handler) {
  return Run(Describe(op), [&] {
    if (!dry_run) CreateParentFolders(op.file_path);
    return handler();
  });
}

InstallEntry Execute(const InstallOperation& operation, bool dry_run,
                     std::vector<std::string>& found_empty) {
  return std::visit(
      [&](const auto& op) -> InstallEntry {
        using Op = std::decay_t<decltype(op)>;
        if constexpr (std::is_same_v<Op, std::monostate>) {
          return InstallEntry{"Unknown operation", InstallStatus::kError, "Unrecognised operation type"};
        } else if constexpr (std::is_same_v<Op, InstallOperation::NotSupported>) {
          return InstallEntry{"Install", InstallStatus::kSkipped, op.message};
        } else if constexpr (std::is_same_v<Op, InstallOperation::PatchJsonHook>) {
          return RunWithFolder(op, dry_run,
                               [&] { return PatchJsonHook(op, dry_run, found_empty); });
        } else if constexpr (std::is_same_v<Op, InstallOperation::PatchJsonObject>) {
          return RunWithFolder(op, dry_run,
                               [&] { return PatchJsonObject(op, dry_run, found_empty); });
        } else if constexpr (std::is_same_v<Op, InstallOperation::PatchJsonArrayValue>) {
          return RunWithFolder(op, dry_run,
                               [&] { return PatchJsonArrayValue(op, dry_run, found_empty); });
        } else if constexpr (std::is_same_v<Op, InstallOperation::EnsureCodexHooksFeature>) {
          return RunWithFolder(op, dry_run, [&] {
            // The user's "hooks = false" stays: the plan then holds no hook.
            if (CodexHooksSwitchedOff(SplitLinesAtAnyBreak(ReadConfigFile(op.file_path).value_or("")))) {
              return kHooksSwitchedOff;
            }
            return EditToml(
                op.file_path, dry_run, [](const auto& lines) { return EnsureCodexHooksFeature(lines); },
                [](std::string_view text) { return TomlKeyIsTrue(text, "features", "hooks"); });
          });
        } else if constexpr (std::is_same_v<Op, InstallOperation::EnsureCodexWritableRoot>) {
          return RunWithFolder(op, dry_run, [&] {
            return EditToml(
                op.file_path, dry_run, [&](const auto& lines) { return EnsureCodexWritableRoot(lines, op.writable_root); },
                [&](std::string_view text) {
                  return TomlArrayHoldsString(text, "sandbox_workspace_write", "writable_roots", op.writable_root);
                });
          });
        } else if constexpr (std::is_same_v<Op, InstallOperation::PatchTomlSection>) {
          return RunWithFolder(op, dry_run, [&] {
            return EditToml(op.file_path, dry_run, [&](const auto& lines) {
              return PatchTomlSectionContent(lines, op.section_path, op.content);
            });
          });
        } else if constexpr (std::is_same_v<Op, InstallOperation::WriteFile>) {
          return Run(Describe(op), [&] { return WriteFile(op, dry_run); });
        } else if constexpr (std::is_same_v<Op, InstallOperation::InjectLine>) {
          return Run(Describe(op), [&] { return InjectLine(op, dry_run); });
        } else {
          static_assert(std::is_same_v<Op, InstallOperation::InjectFencedBlock>);
          return Run(Describe(op), [&] { return InjectFencedBlock(op, dry_run); });
        }
      },
      operation.value());
}

// What lies at `path` itself, links not followed.
bool EntryExists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

/// Notes what is missing before an operation runs, to tell afterwards which
/// file and folders it created.
class CreationWatch {
 public:
  explicit CreationWatch(const std::string& file) : file_(file), file_existed_(EntryExists(file)) {
    for (std::filesystem::path folder = file_.parent_path();
         !folder.empty() && folder != folder.parent_path() && !EntryExists(folder); folder = folder.parent_path()) {
      missing_folders_.push_back(folder.string());
    }
  }

  void Record(const InstallLedger& ledger) const {
    std::vector<std::string> folders;
    for (const std::string& folder : missing_folders_) {
      if (EntryExists(folder)) folders.push_back(folder);
    }
    std::vector<std::string> files;
    if (!file_existed_ && EntryExists(file_)) files.push_back(file_.string());
    ledger.RecordCreated(folders, files);
  }

 private:
  std::filesystem::path file_;
  bool file_existed_;
  std::vector<std::string> missing_folders_;
};

const std::string* FilePathOf(const InstallOperation& operation) {
  return std::visit(
      [](const auto& op) -> const std::string* {
        if constexpr (requires { op.file_path; }) {
          return &op.file_path;
        } else {
          return nullptr;
        }
      },
      operation.value());
}

// What a configuration file held before this run's first change to it, read
// only where uninstall will want it for its backup: a backed-up file name,
// no copy kept yet, and not a file an earlier init created.
std::optional<std::string> OriginalBeforeChange(const std::string& file, const InstallLedger& ledger) {
  if (!IsBackedUpFileName(file) || ledger.HasOriginal(file) || ledger.IsCreatedFile(file)) return std::nullopt;
  try {
    return ReadConfigFileBytes(file);
  } catch (const ConfigFileError&) {
    return std::nullopt;  // the operation itself reports what is wrong with it
  }
}

}  // namespace

domain::hooks::InstallReport HookInstaller::Install(const domain::hooks::InstallPlan& plan,
                                                    std::string_view harness_key, bool dry_run,
                                                    std::stop_token stop) const {
  domain::hooks::InstallReport report{std::string(harness_key), {}};
  for (const InstallOperation& operation : plan.operations) {
    common::ThrowIfCancellationRequested(stop);
    const std::string* file = dry_run || ledger_ == nullptr ? nullptr : FilePathOf(operation);
    std::optional<CreationWatch> watch;
    std::optional<std::string> original;
    if (file != nullptr) {
      watch.emplace(*file);
      original = OriginalBeforeChange(*file, *ledger_);
    }
    std::vector<std::string> found_empty;
    InstallEntry entry = Execute(operation, dry_run, found_empty);
    // A failed operation leaves what it made (a folder) too: record it alike.
    if (watch) watch->Record(*ledger_);
    if (file != nullptr && entry.status == InstallStatus::kInstalled) {
      ledger_->RecordEmptyMembers(*file, found_empty);
      if (original) ledger_->RecordOriginal(*file, *original);
    }
    if (file != nullptr && operation.As<InstallOperation::WriteFile>() != nullptr &&
        (entry.status == InstallStatus::kInstalled || entry.status == InstallStatus::kAlreadyPresent)) {
      ledger_->RecordWritten(*file);
    }
    // A dry run reports what a run would do, not what it did.
    if (dry_run && entry.status == InstallStatus::kInstalled) entry.description = "would install " + entry.description;
    report.entries.push_back(std::move(entry));
  }
  return report;
}

}  // namespace drov::infrastructure::hooks

#include "infrastructure/hooks/hook_uninstaller.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "common/cancellation.h"
#include "common/json_node.h"
#include "common/text.h"
#include "infrastructure/hooks/codex_hook_approval.h"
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
using domain::hooks::UninstallEntry;
using domain::hooks::UninstallOperation;
using domain::hooks::UninstallStatus;

struct Outcome {
  UninstallStatus status;
  std::optional<std::string> detail;
};

const Outcome kNotPresent{UninstallStatus::kNotPresent, std::nullopt};

Outcome Removed(std::optional<std::string> detail) { return Outcome{UninstallStatus::kRemoved, std::move(detail)}; }
Outcome ErrorOutcome(std::string detail) { return Outcome{UninstallStatus::kError, std::move(detail)}; }

// What one run shares between its operations.
struct RunState {
  // Paths compare exactly: on Linux /w/Proj and /w/proj are two files.
  std::set<std::string> backed_up;
  const InstallLedger* ledger = nullptr;
  // Files this run deleted (or, in a dry run, would delete).
  std::set<std::string> deleted;
};

// --- Descriptions ------------------------------------------------------------

// What an operation takes out, and from where: its entry says what became of
// it. A deletion's subject is the path itself.
struct Subject {
  std::string thing;
  std::string file;  // empty for a deletion
};

Subject SubjectOf(const UninstallOperation::RemoveJsonHook& op) { return {"Hook", op.file_path}; }
Subject SubjectOf(const UninstallOperation::RemoveJsonObject& op) {
  return {op.top_level_key + "." + op.object_key, op.file_path};
}
Subject SubjectOf(const UninstallOperation::RemoveJsonArrayValue& op) {
  return {op.value, op.top_level_key + " in " + op.file_path};
}
Subject SubjectOf(const UninstallOperation::RemoveTomlSection& op) {
  return {"Config section [" + op.section_path + "]", op.file_path};
}
Subject SubjectOf(const UninstallOperation::RemoveCodexHooksFeatureIfUnused& op) {
  return {"Config features.hooks", op.config_file_path};
}
Subject SubjectOf(const UninstallOperation::RemoveCodexWritableRoot& op) {
  return {"Config sandbox writable root", op.file_path};
}
Subject SubjectOf(const UninstallOperation::RemoveCodexHookApproval& op) {
  return {"Codex approval of the Drov hook", op.config_file_path};
}
Subject SubjectOf(const UninstallOperation::RemoveFencedBlock& op) { return {"Drov block", op.file_path}; }
Subject SubjectOf(const UninstallOperation::RemoveLine& op) { return {"Line", op.file_path}; }
Subject SubjectOf(const UninstallOperation::DeleteFile& op) { return {op.file_path, ""}; }
Subject SubjectOf(const UninstallOperation::DeleteDirectory& op) { return {op.directory_path, ""}; }

/// The entry's words for what happened, so that nothing reads as removed
/// that was not there, and a dry run says what it would do.
std::string Describe(const Subject& subject, UninstallStatus status, bool dry_run) {
  const bool deletion = subject.file.empty();
  switch (status) {
    case UninstallStatus::kRemoved:
    case UninstallStatus::kWarning:
      if (deletion) return subject.thing + (dry_run ? " would be deleted" : " deleted");
      return subject.thing + (dry_run ? " would be removed from " : " removed from ") + subject.file;
    case UninstallStatus::kNotPresent:
      return deletion ? subject.thing + " not found" : subject.thing + " not found in " + subject.file;
    case UninstallStatus::kSkipped:
      return deletion ? subject.thing + " kept" : subject.thing + " kept in " + subject.file;
    case UninstallStatus::kError:
      return deletion ? subject.thing + " not deleted" : subject.thing + " not removed from " + subject.file;
  }
  return subject.thing;
}

// --- Backups -----------------------------------------------------------------

/// The backup detail for the first change to one of the known files in this
/// run; none for other files, files init created and later changes. The
/// backup holds what the user had before init first changed the file, when
/// init kept that, else the file as it is now. Drov may have to change the
/// file: that is checked first, so a refused file gets no backup.
std::optional<std::string> BackupIfNeeded(const std::string& path, bool dry_run, RunState& run) {
  CheckWritable(path);
  if (!IsBackedUpFileName(path) || !run.backed_up.insert(path).second) return std::nullopt;
  // A file init created held nothing of the user's before Drov's entries.
  if (run.ledger != nullptr && run.ledger->IsCreatedFile(path)) return std::nullopt;
  const std::string backup = path + ".drov.bak";
  if (!dry_run) {
    const std::optional<std::string> original = run.ledger != nullptr ? run.ledger->Original(path) : std::nullopt;
    if (original) {
      WriteNewFileLike(path, backup, *original);
      run.ledger->ForgetOriginal(path);
    } else {
      CopyToNewFile(path, backup);
    }
  }
  return "backup: " + backup;
}

// After Drov's own file or folder went: the folders init made for it go too
// once they are empty.
void ForgetDeleted(const std::string& path, const RunState& run) {
  if (run.ledger == nullptr) return;
  run.ledger->Forget(path);
  run.ledger->RemoveEmptyCreatedFolders(path);
}

/// Deletes a file that `drov init` created once Drov's entries were all it
/// held (`left_empty`), and the folders init made for it once they are
/// empty: the agent's configuration is then as before init. No backup, since
/// nothing in it was anyone else's. False, with nothing done, for any other
/// file.
bool DeleteIfCreatedAndEmpty(const std::string& path, bool left_empty, bool dry_run, const RunState& run) {
  if (!left_empty || run.ledger == nullptr || !run.ledger->IsCreatedFile(path)) return false;
  CheckWritable(path);
  if (!dry_run) {
    RemoveFileEntry(path);
    ForgetDeleted(path, run);
  }
  return true;
}

// A member the user had left empty before init filled it stays, emptied.
bool KeptEmpty(const RunState& run, const std::string& path, const std::string& member) {
  return run.ledger != nullptr && run.ledger->WasEmptyBeforeInit(path, member);
}

Outcome CreatedFileDeleted(bool dry_run) {
  return Outcome{UninstallStatus::kRemoved,
                 dry_run ? "file would be deleted: drov init created it" : "file deleted: drov init created it"};
}

// --- JSON --------------------------------------------------------------------

// The element equal to `hook`; else, for an install made from another place
// (Drov moved or left the search path since), the first element that is
// Drov's own entry under the same matcher. -1 when neither is there.
int FindMatchingHook(const JsonNode& entries, const JsonNode& hook) {
  const std::vector<JsonNode>& elements = entries.elements();
  for (size_t i = 0; i < elements.size(); ++i) {
    if (!elements[i].is_null() && common::JsonNodesEqual(elements[i], hook)) return static_cast<int>(i);
  }
  const JsonNode* matcher = hook.is_object() ? hook.Find("matcher") : nullptr;
  if (matcher == nullptr || !IsDrovHookEntry(hook)) return -1;
  const std::string wanted = CompactJsonText(*matcher);
  for (size_t i = 0; i < elements.size(); ++i) {
    const JsonNode* existing = elements[i].is_object() ? elements[i].Find("matcher") : nullptr;
    if (existing != nullptr && IsDrovHookEntry(elements[i]) && CompactJsonText(*existing) == wanted) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Reads a JSON settings file, edits it with `edit` (false: nothing to
// remove), backs it up and writes it back. `edit` may throw to report a
// member of the wrong kind.
template <typename Edit>
Outcome EditJson(const std::string& path, bool dry_run, RunState& run, Edit&& edit) {
  const std::optional<ConfigFileText> read = ReadConfigFileText(path);
  if (!read) return kNotPresent;
  JsonTextEditor editor = JsonTextEditor::Parse(path, read->text);
  if (!edit(editor)) return kNotPresent;
  if (DeleteIfCreatedAndEmpty(path, editor.root().members().empty(), dry_run, run)) return CreatedFileDeleted(dry_run);
  std::optional<std::string> backup = BackupIfNeeded(path, dry_run, run);
  if (!dry_run) WriteFileAtomic(path, read->Marked(editor.text()));
  return Removed(std::move(backup));
}

// Removes the container at `path` when what was taken out of it left it
// empty, unless the user had left it empty before init (`member` names it so
// in the ledger).
void RemoveIfEmptied(JsonTextEditor& editor, const JsonTextEditor::Path& path, const RunState& run,
                     const std::string& file, const std::string& member) {
  const JsonNode& container = editor.At(path);
  if (!container.members().empty() || !container.elements().empty() || KeptEmpty(run, file, member)) return;
  editor.RemoveChild(JsonTextEditor::Path(path.begin(), path.end() - 1), path.back());
}

// A JSON text of the plan itself; its errors carry the parser's message alone.
class PlanJsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

Outcome RemoveJsonHook(const UninstallOperation::RemoveJsonHook& op, bool dry_run, RunState& run) {
  return EditJson(op.file_path, dry_run, run, [&](JsonTextEditor& editor) {
    common::Result<JsonNode, std::string> parsed = common::ParseStrictJson(op.hook_json);
    if (!parsed.IsOk()) throw PlanJsonError(parsed.Error());
    const JsonNode hook = std::move(parsed).Value();
    if (hook.is_null()) throw PlanJsonError("Invalid hook JSON in uninstall plan");
    const std::optional<size_t> hooks_at = JsonTextEditor::MemberIndex(editor.root(), "hooks");
    if (!hooks_at) return false;
    const JsonNode& hooks = editor.At({*hooks_at});
    if (hooks.is_null()) return false;
    if (!hooks.is_object()) FailJsonMember(op.file_path, "hooks", hooks, "an object");
    const std::optional<size_t> event_at = JsonTextEditor::MemberIndex(hooks, op.hook_event_name);
    if (!event_at || !hooks.members()[*event_at].value.is_array()) return false;
    const int index = FindMatchingHook(hooks.members()[*event_at].value, hook);
    if (index < 0) return false;
    editor.RemoveChild({*hooks_at, *event_at}, static_cast<size_t>(index));
    RemoveIfEmptied(editor, {*hooks_at, *event_at}, run, op.file_path, "hooks/" + op.hook_event_name);
    RemoveIfEmptied(editor, {*hooks_at}, run, op.file_path, "hooks");
    return true;
  });
}

Outcome RemoveJsonObject(const UninstallOperation::RemoveJsonObject& op, bool dry_run, RunState& run) {
  return EditJson(op.file_path, dry_run, run, [&](JsonTextEditor& editor) {
    const std::optional<size_t> container_at = JsonTextEditor::MemberIndex(editor.root(), op.top_level_key);
    if (!container_at || !editor.At({*container_at}).is_object()) return false;
    const std::optional<size_t> member_at = JsonTextEditor::MemberIndex(editor.At({*container_at}), op.object_key);
    if (!member_at) return false;
    editor.RemoveChild({*container_at}, *member_at);
    RemoveIfEmptied(editor, {*container_at}, run, op.file_path, op.top_level_key);
    return true;
  });
}

Outcome RemoveJsonArrayValue(const UninstallOperation::RemoveJsonArrayValue& op, bool dry_run,
                             RunState& run) {
  return EditJson(op.file_path, dry_run, run, [&](JsonTextEditor& editor) {
    const std::optional<size_t> array_at = JsonTextEditor::MemberIndex(editor.root(), op.top_level_key);
    if (!array_at || !editor.At({*array_at}).is_array()) return false;
    const std::vector<JsonNode>& elements = editor.At({*array_at}).elements();
    for (size_t i = 0; i < elements.size(); ++i) {
      if (NamedByArrayEntry(op.file_path, op.top_level_key, elements[i]) != op.value) continue;
      editor.RemoveChild({*array_at}, i);
      RemoveIfEmptied(editor, {*array_at}, run, op.file_path, op.top_level_key);
      return true;
    }
    return false;
  });
}

// --- TOML --------------------------------------------------------------------

// The file must parse before the edit and still parse after it, or it stays
// as it is: an agent that cannot load its configuration is worse off than
// one that keeps a stale Drov entry.
template <typename Edit>
Outcome EditToml(const std::string& path, bool dry_run, RunState& run, Edit&& edit) {
  const std::optional<ConfigFileText> read = ReadConfigFileText(path);
  if (!read) return kNotPresent;
  const std::string* text = &read->text;
  if (std::optional<std::string> error = FindTomlError(*text)) return ErrorOutcome("Invalid TOML: " + *error);
  const TomlEdit result = edit(SplitLinesAtAnyBreak(*text));
  if (!result.changed) return kNotPresent;
  // A file left without lines still ends with one line break.
  const std::string edited = result.lines.empty() ? std::string(LineBreakOf(*text))
                                                  : JoinTerminatedLines(result.lines, LineBreakOf(*text));
  if (std::optional<std::string> error = FindTomlError(edited)) {
    return ErrorOutcome("edit would leave invalid TOML: " + *error);
  }
  if (DeleteIfCreatedAndEmpty(path, result.lines.empty(), dry_run, run)) return CreatedFileDeleted(dry_run);
  std::optional<std::string> backup = BackupIfNeeded(path, dry_run, run);
  if (!dry_run) WriteFileAtomic(path, read->Marked(edited));
  return Removed(std::move(backup));
}

struct HooksFileState {
  bool inspected = false;
  bool has_entries = false;
};

HooksFileState CodexHooksFileHasEntries(const std::string& hooks_path) {
  const std::optional<std::string> text = ReadConfigFile(hooks_path);
  if (!text) return HooksFileState{true, false};
  common::Result<JsonNode, std::string> parsed = common::ParseStrictJson(*text);
  if (!parsed.IsOk()) return HooksFileState{false, false};
  const JsonNode& root = parsed.Value();
  if (root.is_null()) return HooksFileState{true, false};
  if (!root.is_object()) {
    throw ConfigFileError(hooks_path + ": the JSON root is " + std::string(root.KindName()) + ", not an object");
  }
  const JsonNode* hooks = root.Find("hooks");
  if (hooks == nullptr || !hooks->is_object()) return HooksFileState{true, false};
  for (const common::JsonMember& member : hooks->members()) {
    if ((member.value.is_array() && !member.value.elements().empty()) ||
        (member.value.is_object() && !member.value.members().empty())) {
      return HooksFileState{true, true};
    }
  }
  return HooksFileState{true, false};
}

Outcome RemoveCodexHooksFeatureIfUnused(const UninstallOperation::RemoveCodexHooksFeatureIfUnused& op, bool dry_run,
                                        RunState& run) {
  struct stat info {};
  if (::lstat(op.config_file_path.c_str(), &info) != 0 && errno == ENOENT) return kNotPresent;
  const HooksFileState hooks = CodexHooksFileHasEntries(op.hooks_file_path);
  if (!hooks.inspected) return Outcome{UninstallStatus::kSkipped, "could not inspect hooks.json"};
  if (hooks.has_entries) return Outcome{UninstallStatus::kSkipped, "other Codex hooks remain"};
  return EditToml(op.config_file_path, dry_run, run, [](const std::vector<std::string>& lines) {
    // "hooks = false" is the user's own choice, never Drov's.
    if (CodexHooksSwitchedOff(lines)) return TomlEdit{lines, false};
    return RemoveCodexHooksFeature(lines);
  });
}

// Codex keys an approval by the file, the event and the hook's position
// ("<hooks.json>:pre_tool_use:<group>:<handler>"), so the record of Drov's
// hook goes while the hook still stands there. The hooks after it move up
// a place and lose theirs, which the user hears about.
Outcome RemoveCodexHookApproval(const UninstallOperation::RemoveCodexHookApproval& op, bool dry_run,
                                RunState& run) {
  const std::optional<std::string> text = ReadConfigFile(op.hooks_file_path);
  if (!text) return kNotPresent;
  common::Result<JsonNode, std::string> parsed = common::ParseStrictJson(*text);
  if (!parsed.IsOk()) return kNotPresent;
  const std::optional<CodexHookPosition> position = FindDrovCodexHook(parsed.Value());
  if (!position) return kNotPresent;
  const std::string key = CodexHookApprovalKey(op.hooks_file_path, *position);
  Outcome outcome = EditToml(op.config_file_path, dry_run, run, [&](const std::vector<std::string>& lines) {
    return RemoveCodexHookState(lines, key);
  });
  if (position->followed && outcome.status != UninstallStatus::kError) {
    std::string note = "Codex will ask to approve the hooks listed after Drov's in " + op.hooks_file_path +
                       " again: it keys approvals by position";
    if (outcome.detail) note = *outcome.detail + "; " + note;
    return Outcome{UninstallStatus::kWarning, std::move(note)};
  }
  return outcome;
}

// --- Text --------------------------------------------------------------------

std::vector<std::string> SplitAtLf(std::string_view text) {
  std::vector<std::string> lines;
  for (std::string_view line : common::SplitLines(text)) lines.emplace_back(line);
  return lines;
}

Outcome RemoveFencedBlock(const UninstallOperation::RemoveFencedBlock& op, bool dry_run, RunState& run) {
  const std::optional<ConfigFileText> read = ReadConfigFileText(op.file_path);
  if (!read) return kNotPresent;
  const std::string* text = &read->text;
  const std::optional<FencedBlockSpan> span = FindFencedBlock(*text, FencedBlockMarkers::For(op.marker));
  if (!span) return kNotPresent;
  const std::string before = text->substr(0, span->begin);
  const std::string_view after = std::string_view(*text).substr(span->end);
  const size_t join = static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
  // Where the block still ends the file as install appended it, the text
  // before it comes back as it was: install added one line break.
  const bool appended = (after.empty() || after == "\n") && before.ends_with('\n');
  const std::string joined =
      appended ? before.substr(0, before.size() - 1)
               : common::JoinLines(CollapseBlankLines(SplitAtLf(before + std::string(after)), {join}));
  if (DeleteIfCreatedAndEmpty(op.file_path, common::IsNullOrWhiteSpace(joined), dry_run, run)) {
    return CreatedFileDeleted(dry_run);
  }
  std::optional<std::string> backup = BackupIfNeeded(op.file_path, dry_run, run);
  if (!dry_run) {
    WriteFileAtomic(op.file_path, common::IsNullOrWhiteSpace(joined) ? std::string()
                                  : appended                         ? read->Marked(joined)
                                                                     : read->Marked(std::string(common::TrimEnd(joined)) + "\n"));
  }
  return Removed(std::move(backup));
}

Outcome RemoveLine(const UninstallOperation::RemoveLine& op, bool dry_run, RunState& run) {
  const std::optional<ConfigFileText> read = ReadConfigFileText(op.file_path);
  if (!read) return kNotPresent;
  const std::string* text = &read->text;
  const std::string_view wanted = common::Trim(op.line);
  std::vector<std::string> kept;
  std::vector<size_t> joins;
  for (std::string_view line : common::SplitLines(*text)) {
    if (common::Trim(line) == wanted) {
      joins.push_back(kept.size());
    } else {
      kept.emplace_back(line);
    }
  }
  if (joins.empty()) return kNotPresent;
  std::optional<std::string> backup = BackupIfNeeded(op.file_path, dry_run, run);
  const std::string remaining = common::JoinLines(CollapseBlankLines(std::move(kept), joins));
  if (!dry_run) {
    if (common::IsNullOrWhiteSpace(remaining)) {
      RemoveFileEntry(op.file_path);
      ForgetDeleted(op.file_path, run);
    } else {
      WriteFileAtomic(op.file_path, read->Marked(remaining));
    }
  }
  return Removed(std::move(backup));
}

// --- Deletions ---------------------------------------------------------------


// What lies at `path` itself, links not followed; none when nothing does.
std::optional<mode_t> EntryType(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) return info.st_mode & S_IFMT;
  if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
  throw ConfigFileError(path + ": cannot open: " + std::strerror(errno));
}

Outcome DeleteFile(const UninstallOperation::DeleteFile& op, bool dry_run, RunState& run) {
  const std::optional<mode_t> type = EntryType(op.file_path);
  if (!type) return kNotPresent;
  if (*type == S_IFDIR) return ErrorOutcome(op.file_path + ": is a folder, not a file");
  if (!dry_run) {
    RemoveFileEntry(op.file_path);
    ForgetDeleted(op.file_path, run);
  }
  run.deleted.insert(op.file_path);
  return Removed(std::nullopt);
}

// Whether everything under `folder` is one of `own` (folders holding only
// such files included); an empty folder inside it was made by someone else.
bool HoldsOnly(const std::filesystem::path& folder, const std::set<std::string>& own) {
  std::error_code error;
  bool empty = true;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    empty = false;
    if (entry.is_directory(error) && !entry.is_symlink(error)) {
      if (!HoldsOnly(entry.path(), own)) return false;
    } else if (!own.count(entry.path().string())) {
      return false;
    }
  }
  if (error) throw ConfigFileError(folder.string() + ": cannot list: " + error.message());
  return !empty;
}

// Drov's own folder goes with the files Drov wrote in it; what the user put
// there stays, and so does the folder then. A link in place of the folder
// loses only the link: its target is not Drov's.
Outcome DeleteDirectory(const UninstallOperation::DeleteDirectory& op, bool dry_run, RunState& run) {
  const std::optional<mode_t> type = EntryType(op.directory_path);
  if (!type) {
    // A folder init made went with the last of Drov's files in it.
    const bool went = std::any_of(run.deleted.begin(), run.deleted.end(), [&](const std::string& file) {
      return file.starts_with(op.directory_path + "/");
    });
    return went ? Removed(std::nullopt) : kNotPresent;
  }
  if (*type == S_IFLNK) {
    if (!dry_run) {
      RemoveFileEntry(op.directory_path);
      ForgetDeleted(op.directory_path, run);
    }
    return Removed(std::nullopt);
  }
  if (*type != S_IFDIR) return ErrorOutcome(op.directory_path + ": is not a folder");
  std::set<std::string> own;
  if (run.ledger != nullptr) {
    for (const std::string& file : run.ledger->WrittenUnder(op.directory_path)) own.insert(file);
  }
  for (const std::string& file : run.deleted) {
    if (file.starts_with(op.directory_path + "/")) own.insert(file);
  }
  std::error_code error;
  const bool empty = std::filesystem::is_empty(op.directory_path, error);
  if (empty || HoldsOnly(op.directory_path, own)) {
    if (!dry_run) {
      RemoveFolderTree(op.directory_path);
      ForgetDeleted(op.directory_path, run);
    }
    return Removed(std::nullopt);
  }
  if (!dry_run) {
    for (const std::string& file : own) {
      RemoveFileEntry(file);
      if (run.ledger != nullptr) run.ledger->Forget(file);
    }
  }
  return Outcome{UninstallStatus::kSkipped, std::string("it holds files Drov did not write; Drov's own ") +
                                                (dry_run ? "would be deleted" : "were deleted")};
}

// --- Dispatch ----------------------------------------------------------------

// Runs one handler; any failure but cancellation becomes the entry's Error.
template <typename Op, typename Handler>
UninstallEntry Run(const Op& op, bool dry_run, Handler&& handler) {
  const Subject subject = SubjectOf(op);
  try {
    Outcome outcome = handler();
    return UninstallEntry{Describe(subject, outcome.status, dry_run), outcome.status, std::move(outcome.detail)};
  } catch (const common::OperationCanceledError&) {
    throw;
  } catch (const std::exception& error) {
    return UninstallEntry{Describe(subject, UninstallStatus::kError, dry_run), UninstallStatus::kError,
                          std::string(error.what())};
  }
}

UninstallEntry Execute(const UninstallOperation& operation, bool dry_run, RunState& run) {
  return std::visit(
      [&](const auto& op) -> UninstallEntry {
        using Op = std::decay_t<decltype(op)>;
        if constexpr (std::is_same_v<Op, std::monostate>) {
          return UninstallEntry{"Unknown operation", UninstallStatus::kError, "Unrecognised operation type"};
        } else if constexpr (std::is_same_v<Op, UninstallOperation::NotSupported>) {
          return UninstallEntry{op.message, UninstallStatus::kSkipped, std::nullopt};
        } else if constexpr (std::is_same_v<Op, UninstallOperation::RemoveJsonHook>) {
          return Run(op, dry_run, [&] { return RemoveJsonHook(op, dry_run, run); });
        } else if constexpr (std::is_same_v<Op, UninstallOperation::RemoveJsonObject>) {
          return Run(op, dry_run, [&] { return RemoveJsonObject(op, dry_run, run); });
        } else if constexpr (std::is_same_v<Op, UninstallOperation::RemoveJsonArrayValue>) {
          return Run(op, dry_run, [&] { return RemoveJsonArrayValue(op, dry_run, run); });
        } else if constexpr (std::is_same_v<Op, UninstallOperation::RemoveTomlSection>) {
          return Run(op, dry_run, [&] {
            return EditToml(op.file_path, dry_run, run, [&](const std::vector<std::string>& lines) {
              return RemoveTomlSectionContent(lines, op.section_path);
            });
          });
        } else if constexpr (std::is_same_v<Op, UninstallOperation::RemoveCodexHooksFeatureIfUnused>) {
          return Run(op, dry_run, [&] { return RemoveCodexHooksFeatureIfUnused(op, dry_run, run); });
        } else if constexpr (std::is_same_v<Op, UninstallOperation::RemoveCodexWritableRoot>) {
          return Run(op, dry_run, [&] {
            return EditToml(op.file_path, dry_run, run, [&](const std::vector<std::string>& lines) {
              return RemoveCodexWritableRoot(lines, op.writable_root);
            });
          });
        } else if constexpr (std::is_same_v<Op, UninstallOperation::RemoveCodexHookApproval>) {
          return Run(op, dry_run, [&] { return RemoveCodexHookApproval(op, dry_run, run); });
        } else if constexpr (std::is_same_v<Op, UninstallOperation::RemoveFencedBlock>) {
          return Run(op, dry_run, [&] { return RemoveFencedBlock(op, dry_run, run); });
        } else if constexpr (std::is_same_v<Op, UninstallOperation::RemoveLine>) {
          return Run(op, dry_run, [&] { return RemoveLine(op, dry_run, run); });
        } else if constexpr (std::is_same_v<Op, UninstallOperation::DeleteFile>) {
          return Run(op, dry_run, [&] { return DeleteFile(op, dry_run, run); });
        } else {
          static_assert(std::is_same_v<Op, UninstallOperation::DeleteDirectory>);
          return Run(op, dry_run, [&] { return DeleteDirectory(op, dry_run, run); });
        }
      },
      operation.value());
}

bool IsBlankLine(std::string_view line) {
  while (!line.empty() && line.front() == '\r') line.remove_prefix(1);
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line.empty();
}

}  // namespace

std::vector<std::string> CollapseBlankLines(std::vector<std::string> lines, const std::vector<size_t>& joins) {
  std::vector<size_t> pending(joins);
  std::sort(pending.begin(), pending.end());
  while (!pending.empty()) {
    const size_t join = std::min(pending.back(), lines.size());
    pending.pop_back();
    size_t begin = join;
    while (begin > 0 && IsBlankLine(lines[begin - 1])) --begin;
    size_t end = join;
    while (end < lines.size() && IsBlankLine(lines[end])) ++end;
    if (end - begin > 1) {
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(begin + 1),
                  lines.begin() + static_cast<std::ptrdiff_t>(end));
    }
    // Joins inside the run just collapsed now point at its one blank line.
    for (size_t& other : pending) other = std::min(other, begin);
  }
  return lines;
}

domain::hooks::UninstallReport HookUninstaller::Uninstall(const domain::hooks::UninstallPlan& plan,
                                                          std::string_view harness_key, bool dry_run,
                                                          std::stop_token stop) const {
  domain::hooks::UninstallReport report{std::string(harness_key), {}};
  RunState run{{}, ledger_, {}};
  for (const UninstallOperation& operation : plan.operations) {
    common::ThrowIfCancellationRequested(stop);
    report.entries.push_back(Execute(operation, dry_run, run));
  }
  return report;
}

}  // namespace drov::infrastructure::hooks

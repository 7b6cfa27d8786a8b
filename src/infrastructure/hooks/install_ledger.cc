#include "infrastructure/hooks/install_ledger.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <system_error>

#include "common/json_node.h"
#include "common/json_writer.h"
#include "common/sha256.h"
#include "infrastructure/storage/private_directory.h"
#include "infrastructure/system/private_file.h"
#include "infrastructure/system/regular_file.h"
#include "infrastructure/system/resolved_path.h"

namespace drov::infrastructure::hooks {
namespace {

namespace fs = std::filesystem;

// Thousands of paths at most; a larger file is not Drov's ledger.
constexpr std::size_t kMaxLedgerBytes = 4 << 20;
// An agent's settings file (Claude Code's state file grows with its history).
constexpr std::size_t kMaxOriginalBytes = 256 << 20;

std::vector<std::string> Strings(const common::JsonNode& root, std::string_view name) {
  std::vector<std::string> values;
  const common::JsonNode* array = root.Find(name);
  if (array == nullptr || !array->is_array()) return values;
  for (const common::JsonNode& element : array->elements()) {
    if (element.is_string()) values.push_back(element.text());
  }
  return values;
}

std::vector<std::pair<std::string, std::string>> EmptyMembers(const common::JsonNode& root) {
  std::vector<std::pair<std::string, std::string>> values;
  const common::JsonNode* array = root.Find("empty_members");
  if (array == nullptr || !array->is_array()) return values;
  for (const common::JsonNode& element : array->elements()) {
    const common::JsonNode* file = element.is_object() ? element.Find("file") : nullptr;
    const common::JsonNode* member = element.is_object() ? element.Find("member") : nullptr;
    if (file != nullptr && file->is_string() && member != nullptr && member->is_string()) {
      values.emplace_back(file->text(), member->text());
    }
  }
  return values;
}

bool Contains(const std::vector<std::string>& paths, const std::string& path) {
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

void AddUnique(std::vector<std::string>& paths, const std::string& path) {
  if (!Contains(paths, path)) paths.push_back(path);
}

}  // namespace

InstallLedger::Records InstallLedger::Read() const {
  try {
    const std::optional<std::string> text = system::ReadBoundedFile(path_(), kMaxLedgerBytes);
    if (!text) return {};
    common::Result<common::JsonNode, std::string> parsed = common::ParseStrictJson(*text);
    if (!parsed.IsOk() || !parsed.Value().is_object()) return {};
    return Records{Strings(parsed.Value(), "folders"), Strings(parsed.Value(), "files"),
                   EmptyMembers(parsed.Value()), Strings(parsed.Value(), "written"),
                   Strings(parsed.Value(), "originals")};
  } catch (const std::exception&) {
    return {};
  }
}

template <typename Edit>
void InstallLedger::Update(Edit&& edit) const {
  try {
    const fs::path path = path_();
    std::error_code error;
    if (!fs::is_directory(path.parent_path(), error)) return;
    system::ExclusiveFileLock lock(fs::path(path.string() + ".lock"), std::stop_token());
    Records records = Read();
    if (!edit(records)) return;
    common::JsonWriter json(common::JsonStyle{true, common::JsonEscaping::kMinimal});
    json.BeginObject().Key("folders").BeginArray();
    for (const std::string& folder : records.folders) json.String(folder);
    json.EndArray().Key("files").BeginArray();
    for (const std::string& file : records.files) json.String(file);
    json.EndArray();
    // Written only when there are some, so a ledger without them reads as before.
    for (const auto& [name, list] : {std::pair<const char*, const std::vector<std::string>*>{"written", &records.written},
                                     {"originals", &records.originals}}) {
      if (list->empty()) continue;
      json.Key(name).BeginArray();
      for (const std::string& file : *list) json.String(file);
      json.EndArray();
    }
    if (!records.empty_members.empty()) {
      json.Key("empty_members").BeginArray();
      for (const auto& [file, member] : records.empty_members) {
        json.BeginObject().Key("file").String(file).Key("member").String(member).EndObject();
      }
      json.EndArray();
    }
    json.EndObject();
    system::ReplaceFilePrivately(path, "installed-files.", std::move(json).Take() + "\n", std::stop_token());
  } catch (const std::exception&) {
    // Without the record the file stays on uninstall; nothing else depends on it.
  }
}

void InstallLedger::RecordCreated(const std::vector<std::string>& folders,
                                  const std::vector<std::string>& files) const {
  if (folders.empty() && files.empty()) return;
  Update([&](Records& records) {
    for (const std::string& folder : folders) AddUnique(records.folders, folder);
    for (const std::string& file : files) AddUnique(records.files, file);
    return true;
  });
}

bool InstallLedger::IsCreatedFile(const std::string& path) const { return Contains(Read().files, path); }

bool InstallLedger::IsCreatedFolder(const std::string& path) const { return Contains(Read().folders, path); }

void InstallLedger::RecordEmptyMembers(const std::string& file,
                                       const std::vector<std::string>& members) const {
  if (members.empty()) return;
  Update([&](Records& records) {
    bool changed = false;
    for (const std::string& member : members) {
      const std::pair<std::string, std::string> record(file, member);
      if (std::find(records.empty_members.begin(), records.empty_members.end(), record) !=
          records.empty_members.end()) {
        continue;
      }
      records.empty_members.push_back(record);
      changed = true;
    }
    return changed;
  });
}

bool InstallLedger::WasEmptyBeforeInit(const std::string& file, const std::string& member) const {
  const Records records = Read();
  return std::find(records.empty_members.begin(), records.empty_members.end(),
                   std::pair(file, member)) != records.empty_members.end();
}

void InstallLedger::RecordWritten(const std::string& file) const {
  if (Contains(Read().written, file)) return;
  Update([&](Records& records) {
    AddUnique(records.written, file);
    return true;
  });
}

std::vector<std::string> InstallLedger::WrittenUnder(const std::string& folder) const {
  std::vector<std::string> files;
  for (const std::string& file : Read().written) {
    if (system::IsInsideDirectory(file, folder)) files.push_back(file);
  }
  return files;
}

std::string InstallLedger::OriginalCopyPath(const std::string& file) const {
  return (fs::path(path_()).parent_path() / "install-originals" / common::Sha256Hex(file).substr(0, 32)).string();
}

void InstallLedger::RecordOriginal(const std::string& file, std::string_view bytes) const {
  if (HasOriginal(file)) return;
  try {
    const fs::path copy = OriginalCopyPath(file);
    std::error_code error;
    if (!fs::is_directory(copy.parent_path().parent_path(), error)) return;
    storage::CreatePrivateDirectories(copy.parent_path());
    system::ReplaceFilePrivately(copy, "original.", bytes, std::stop_token());
  } catch (const std::exception&) {
    return;  // without the copy, uninstall backs up the file as it then is
  }
  Update([&](Records& records) {
    AddUnique(records.originals, file);
    return true;
  });
}

bool InstallLedger::HasOriginal(const std::string& file) const { return Contains(Read().originals, file); }

std::optional<std::string> InstallLedger::Original(const std::string& file) const {
  if (!HasOriginal(file)) return std::nullopt;
  try {
    return system::ReadBoundedFile(OriginalCopyPath(file), kMaxOriginalBytes);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void InstallLedger::ForgetOriginal(const std::string& file) const {
  Update([&](Records& records) { return std::erase(records.originals, file) > 0; });
  std::error_code ignored;
  fs::remove(OriginalCopyPath(file), ignored);
}

void InstallLedger::Forget(const std::string& path) const {
  // A deleted folder takes the records of everything in it along.
  const auto gone = [&](const std::string& recorded) { return system::IsInsideDirectory(recorded, path); };
  for (const std::string& file : Read().originals) {
    if (gone(file)) ForgetOriginal(file);
  }
  Update([&](Records& records) {
    const auto count = [&] {
      return records.folders.size() + records.files.size() + records.empty_members.size() + records.written.size();
    };
    const size_t before = count();
    std::erase_if(records.folders, gone);
    std::erase_if(records.files, gone);
    std::erase_if(records.written, gone);
    std::erase_if(records.empty_members, [&](const auto& record) { return gone(record.first); });
    return count() != before;
  });
}

void InstallLedger::RemoveEmptyCreatedFolders(const std::string& path) const {
  for (fs::path folder = fs::path(path).parent_path(); !folder.empty() && folder != folder.parent_path();
       folder = folder.parent_path()) {
    // rmdir removes only an empty folder, and a link only fails it.
    if (!IsCreatedFolder(folder.string()) || ::rmdir(folder.c_str()) != 0) return;
    Forget(folder.string());
  }
}

}  // namespace drov::infrastructure::hooks

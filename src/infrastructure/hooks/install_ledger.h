#ifndef DROV_INFRASTRUCTURE_HOOKS_INSTALL_LEDGER_H_
#define DROV_INFRASTRUCTURE_HOOKS_INSTALL_LEDGER_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace drov::infrastructure::hooks {

/// The files and folders in agents' configuration that `drov init` created
/// (nothing was at their paths before). Uninstall deletes such a file once
/// nothing but Drov's entries was in it, and such a folder once it is empty,
/// so the agent's configuration is left as it was before init; a file or
/// folder that was there before is never deleted for being empty. Likewise a
/// JSON member init filled that the user had left empty ("hooks": {}) stays,
/// emptied, on uninstall instead of being removed with Drov's entry. Kept as a
/// small JSON file in Drov's data directory ("installed-files.json"), read
/// and rewritten under a lock so concurrent runs keep each other's records.
/// It also knows the files whose whole content Drov wrote (the skill
/// document, Pi's package), so uninstall deletes those and leaves what the
/// user put beside them, and keeps, for each backed-up configuration file
/// init changed, a copy of what the user had before (in "install-originals"
/// beside it), which uninstall's ".drov.bak" backup then holds.
/// Failures are not reported: without a record a file just stays.
class InstallLedger {
 public:
  /// The ledger file's path, asked for only when the ledger is first used
  /// (resolving Drov's data directory may create it).
  using PathSource = std::function<std::string()>;
  explicit InstallLedger(PathSource path) : path_(std::move(path)) {}

  /// Remembers that init created these folders and files.
  void RecordCreated(const std::vector<std::string>& folders, const std::vector<std::string>& files) const;
  bool IsCreatedFile(const std::string& path) const;
  bool IsCreatedFolder(const std::string& path) const;
  /// Remembers members of a JSON file that were there but empty before init
  /// filled them; `member` names the path from the root, "/"-joined
  /// ("hooks", "hooks/PreToolUse").
  void RecordEmptyMembers(const std::string& file, const std::vector<std::string>& members) const;
  bool WasEmptyBeforeInit(const std::string& file, const std::string& member) const;
  /// Remembers files whose whole content Drov wrote.
  void RecordWritten(const std::string& file) const;
  /// The files Drov wrote at or below `folder`.
  std::vector<std::string> WrittenUnder(const std::string& folder) const;
  /// Keeps `bytes` as what `file` held before init first changed it; a copy
  /// kept by an earlier init stays (it is older).
  void RecordOriginal(const std::string& file, std::string_view bytes) const;
  bool HasOriginal(const std::string& file) const;
  /// What `file` held before init first changed it, when that was kept.
  std::optional<std::string> Original(const std::string& file) const;
  void ForgetOriginal(const std::string& file) const;
  /// Drops the record of a file or folder (after uninstall deleted it) and
  /// of everything under it, kept originals included.
  void Forget(const std::string& path) const;

  /// Removes the folders above `path` that init created and that are empty
  /// now, nearest first, forgetting each; stops at the first folder that
  /// stays. Links are never followed.
  void RemoveEmptyCreatedFolders(const std::string& path) const;

 private:
  struct Records {
    std::vector<std::string> folders;
    std::vector<std::string> files;
    std::vector<std::pair<std::string, std::string>> empty_members;  // file, member
    std::vector<std::string> written;
    std::vector<std::string> originals;  // files whose original is kept
  };
  Records Read() const;
  /// Where the original of `file` is kept.
  std::string OriginalCopyPath(const std::string& file) const;
  template <typename Edit>
  void Update(Edit&& edit) const;

  PathSource path_;
};

}  // namespace drov::infrastructure::hooks

#endif  // DROV_INFRASTRUCTURE_HOOKS_INSTALL_LEDGER_H_

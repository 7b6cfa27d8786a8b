#ifndef DROV_INFRASTRUCTURE_HOOKS_BINARY_REMOVER_H_
#define DROV_INFRASTRUCTURE_HOOKS_BINARY_REMOVER_H_

#include <optional>
#include <string>

#include "application/ports/binary_remover.h"

namespace drov::infrastructure::hooks {

/// Where the running program lies and what install.json recorded, read
/// before anything is deleted (install.json lives in the data directory).
struct InstalledProgram {
  std::string home;
  /// The running program's path, links resolved.
  std::string executable_path;
  /// The "source" of install.json, when it has one.
  std::optional<std::string> recorded_source;
};

/// Removes the program of a script install: the `~/.local/bin/drov` link
/// (only when it is a link into the install directory) and
/// `~/.local/share/drov`. A running program may be unlinked on Linux and
/// macOS, so nothing is deferred. Package-manager installs are left to their
/// package manager (a failure: the user must remove them), and a program
/// found anywhere else, a build or a copy of the user's own, is no install
/// and is left alone (no failure). The kind is decided when the remover is
/// built.
class BinaryRemover : public application::ports::IBinaryRemover {
 public:
  explicit BinaryRemover(InstalledProgram program);

  application::ports::BinaryRemoveResult Remove(bool dry_run, std::stop_token stop) const override;

  /// "script", "homebrew", "apt", "dnf" or "unknown".
  const std::string& kind() const { return kind_; }
  std::string InstallDirectory() const;
  std::string LinkPath() const;

 private:
  application::ports::BinaryRemoveResult RemoveScriptInstall(bool dry_run) const;

  InstalledProgram program_;
  std::string kind_;
};

/// `~/.drov`, deleted without following links.
class HomeDataDirectory : public application::ports::IUserDataDirectory {
 public:
  explicit HomeDataDirectory(std::string home);
  std::string Path() const override { return path_; }
  bool Exists() const override;
  void Delete() const override;

 private:
  std::string path_;
};

}  // namespace drov::infrastructure::hooks

#endif  // DROV_INFRASTRUCTURE_HOOKS_BINARY_REMOVER_H_

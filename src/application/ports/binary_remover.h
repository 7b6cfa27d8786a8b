#ifndef DROV_APPLICATION_PORTS_BINARY_REMOVER_H_
#define DROV_APPLICATION_PORTS_BINARY_REMOVER_H_

#include <optional>
#include <stop_token>
#include <string>

namespace drov::application::ports {

/// What removing the installed program did.
struct BinaryRemoveResult {
  /// The program was removed (in a dry run: would be).
  bool removed = false;
  /// What went, or why nothing did.
  std::optional<std::string> detail;
  /// The running program is no installed copy (a build, or a copy of the
  /// user's own): there is nothing of Drov's to remove, which is no failure.
  bool not_installed = false;
  friend bool operator==(const BinaryRemoveResult&, const BinaryRemoveResult&) = default;
};

/// Removes the installed Drov program, where Drov itself installed it.
class IBinaryRemover {
 public:
  virtual ~IBinaryRemover() = default;
  /// Never throws but for cancellation: a failure is a result that is not
  /// `removed`, with a detail saying what to remove by hand.
  virtual BinaryRemoveResult Remove(bool dry_run, std::stop_token stop) const = 0;
};

/// The user's data directory in the home folder (`~/.drov`), which
/// uninstall deletes whatever data directory the configuration names.
class IUserDataDirectory {
 public:
  virtual ~IUserDataDirectory() = default;
  virtual std::string Path() const = 0;
  /// Whether anything, a link included, is at Path().
  virtual bool Exists() const = 0;
  /// Deletes it with everything in it, following no link; a link at Path()
  /// loses only the link. Raises std::runtime_error on failure.
  virtual void Delete() const = 0;
};

/// The data directories Drov made inside projects, when the user's own
/// could not be written (`<root>/.drov/data`), which uninstall deletes too.
class IProjectDataDirectories {
 public:
  virtual ~IProjectDataDirectories() = default;
  /// The data directory Drov made in the project at `project_root`, if any.
  virtual std::optional<std::string> Find(const std::string& project_root) const = 0;
  /// Deletes it, following no link. Raises std::runtime_error on failure.
  virtual void Delete(const std::string& directory) const = 0;
};

}  // namespace drov::application::ports

#endif  // DROV_APPLICATION_PORTS_BINARY_REMOVER_H_

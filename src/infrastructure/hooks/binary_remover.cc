#include "infrastructure/hooks/binary_remover.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/cancellation.h"
#include "common/shell_quote.h"
#include "common/text.h"
#include "infrastructure/hooks/config_file.h"
#include "infrastructure/updates/install_metadata_store.h"

namespace drov::infrastructure::hooks {
namespace {

namespace fs = std::filesystem;
using application::ports::BinaryRemoveResult;

bool IsLink(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The path with every link resolved, or the lexical form when it cannot be
// resolved (a dangling link's target).
std::string Resolved(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (real) return real.get();
  return fs::absolute(path).lexically_normal().string();
}

bool IsInside(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

// Where a link points, read one level and made absolute.
std::string LinkTarget(const std::string& link) {
  fs::path target = fs::read_symlink(link);
  if (target.is_relative()) target = fs::path(link).parent_path() / target;
  return target.lexically_normal().string();
}

std::string DecideKind(const InstalledProgram& program) {
  const std::string by_path = updates::DetectSource(program.executable_path, false, program.home, "",
                                                    updates::ResolveDirectoryLink);
  if (by_path == "script" || by_path == "homebrew") return by_path;
  if (program.recorded_source == "apt" || program.recorded_source == "dnf") return *program.recorded_source;
  return "unknown";
}

}  // namespace

BinaryRemover::BinaryRemover(InstalledProgram program) : program_(std::move(program)), kind_(DecideKind(program_)) {}

std::string BinaryRemover::InstallDirectory() const {
  return (fs::path(program_.home) / ".local" / "share" / "drov").string();
}

std::string BinaryRemover::LinkPath() const { return (fs::path(program_.home) / ".local" / "bin" / "drov").string(); }

BinaryRemoveResult BinaryRemover::Remove(bool dry_run, std::stop_token stop) const {
  common::ThrowIfCancellationRequested(stop);
  if (kind_ == "homebrew") return {false, "installed with Homebrew: run `brew uninstall drov`"};
  if (kind_ == "apt") return {false, "installed with apt: run `sudo apt remove drov`"};
  if (kind_ == "dnf") return {false, "installed with dnf: run `sudo dnf remove drov`"};
  if (kind_ != "script") {
    // A build or a copy of the user's own: theirs to keep or delete.
    return {false,
            program_.executable_path + " is not an installed copy (a build, or a copy of your own): left in place",
            true};
  }
  try {
    return RemoveScriptInstall(dry_run);
  } catch (const std::exception& error) {
    return {false, "Could not remove binary (" + std::string(error.what()) + "). Remove manually:\n  rm " +
                       common::PosixSingleQuote(LinkPath()) + "\n  rm -rf " +
                       common::PosixSingleQuote(InstallDirectory())};
  }
}

BinaryRemoveResult BinaryRemover::RemoveScriptInstall(bool dry_run) const {
  const std::string directory = InstallDirectory();
  const std::string link = LinkPath();
  const std::string resolved_directory = Resolved(directory);
  std::vector<std::string> going;
  std::vector<std::string> kept;

  // The command link goes only when it leads into the install directory:
  // anything else at ~/.local/bin/drov is the user's.
  if (IsLink(link) && IsInside(Resolved(link), resolved_directory)) {
    going.push_back(link);
  } else if (Exists(link)) {
    kept.push_back(link + " kept (not a link into " + directory + ")");
  }

  // A linked install directory: the link, and its target only when that is
  // a drov folder of its own in ~/.local/share holding this program.
  std::optional<std::string> target;
  if (IsLink(directory)) {
    const std::string candidate = LinkTarget(directory);
    const fs::path share = fs::path(program_.home) / ".local" / "share";
    const bool drov_folder = Resolved(fs::path(candidate).parent_path().string()) == Resolved(share.string()) &&
                             fs::path(candidate).filename().string().starts_with("drov");
    if (drov_folder && IsInside(program_.executable_path, Resolved(candidate))) {
      target = candidate;
    } else {
      kept.push_back(candidate + " kept (the install directory's link target)");
    }
  }
  going.push_back(directory);
  if (target) going.push_back(*target);

  if (!dry_run) {
    if (going.front() == link) RemoveFileEntry(link);
    RemoveFolderTree(directory);
    if (target) RemoveFolderTree(*target);
  }
  std::string detail = common::Join(going, ", ") + (dry_run ? " would be removed" : " removed");
  if (!kept.empty()) detail += "; " + common::Join(kept, "; ");
  return {true, detail};
}

HomeDataDirectory::HomeDataDirectory(std::string home) : path_((fs::path(home) / ".drov").string()) {}

bool HomeDataDirectory::Exists() const { return hooks::Exists(path_); }

void HomeDataDirectory::Delete() const { RemoveFolderTree(path_); }

}  // namespace drov::infrastructure::hooks

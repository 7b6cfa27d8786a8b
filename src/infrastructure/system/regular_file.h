#ifndef DROV_INFRASTRUCTURE_SYSTEM_REGULAR_FILE_H_
#define DROV_INFRASTRUCTURE_SYSTEM_REGULAR_FILE_H_

#include <cstddef>
#include <optional>
#include <string>

namespace drov::infrastructure::system {

/// The most a settings or filter file may hold; what people write by hand is
/// far smaller, and a larger one is refused rather than read.
inline constexpr std::size_t kMaxSettingsFileBytes = std::size_t{1} << 20;

/// The outcome of ReadRegularFile.
enum class RegularFileStatus {
  kRead,
  kMissing,
  /// A directory (also as a link's target).
  kDirectory,
  /// A FIFO, socket or device (also as a link's target).
  kNotRegular,
  kTooLarge,
  /// Its real path lies outside the root it was confined to.
  kOutsideRoot,
  /// Any other failure to look at or read it.
  kUnreadable,
};

struct RegularFileRead {
  RegularFileStatus status = RegularFileStatus::kUnreadable;
  /// The file's bytes (kRead only).
  std::string bytes;
  /// Why it was not read, naming the path; empty for kRead and kMissing.
  std::string message;
  /// The errno of the failure (kMissing and kUnreadable only).
  int error = 0;
  /// Only the first `max_bytes` were read (ReadRegularFilePrefix only).
  bool cut = false;
};

/// Reads a file that anyone may have put in place (a cloned repository's
/// settings, a link to a device or a FIFO) without ever blocking or reading
/// without end: only a regular file of at most `max_bytes` is read. A link
/// is followed, but its target must be a regular file too, and with `root`
/// the file's real path must lie inside the real path of `root`. The file
/// is opened non-blocking and without becoming a controlling terminal, and
/// checked again on the open descriptor before anything is read. Confined,
/// the file opened is the real path checked, reached with OpenBeneath: a
/// directory swapped for a link after the check cannot lead out of `root`.
RegularFileRead ReadRegularFile(const std::string& path, std::size_t max_bytes,
                                const std::optional<std::string>& root = std::nullopt);

/// ReadRegularFile, except that a larger file is no error: its first
/// `max_bytes` are read and `cut` is set.
RegularFileRead ReadRegularFilePrefix(const std::string& path, std::size_t max_bytes,
                                      const std::optional<std::string>& root = std::nullopt);

/// Opens `real_path` (a real path, as RealPath gives) for reading,
/// non-blocking and without becoming a controlling terminal, by walking
/// down from `real_root` one directory at a time with O_NOFOLLOW: no link
/// is followed on the way, so what is opened lies below `real_root` however
/// the tree changes meanwhile. Returns the descriptor, or -1 with errno set
/// (ELOOP where a link now stands, EXDEV when `real_path` is not below
/// `real_root`).
int OpenBeneath(const std::string& real_path, const std::string& real_root);

/// The path with every link, "." and ".." resolved; nothing when it does
/// not exist or cannot be looked at.
std::optional<std::string> RealPath(const std::string& path);

}  // namespace drov::infrastructure::system

#endif  // DROV_INFRASTRUCTURE_SYSTEM_REGULAR_FILE_H_

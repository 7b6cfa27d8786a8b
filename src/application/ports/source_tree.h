#ifndef DROV_APPLICATION_PORTS_SOURCE_TREE_H_
#define DROV_APPLICATION_PORTS_SOURCE_TREE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace drov::application::ports {

/// One entry of a directory listing as the code index sees it.
struct SourceEntry {
  enum class Kind {
    kDirectory,
    /// A regular file, or a link to one inside the project root.
    kFile,
    /// Never opened, counted as skipped: a FIFO, socket or device, a dangling
    /// or looping link, a link to a file outside the root, a file whose name
    /// is not valid UTF-8.
    kSkipped,
  };
  /// The directory joined with the entry's name.
  std::string path;
  std::string name;
  Kind kind = Kind::kFile;
  /// Why a kSkipped entry is skipped: "link" (dangling, looping, or leading
  /// out of the root or to no regular file), "special-file" (a FIFO, socket
  /// or device) or "name" (not valid UTF-8).
  std::string skip_reason;

  friend bool operator==(const SourceEntry&, const SourceEntry&) = default;
};

/// What an index run needs to know of a file before reading it.
struct SourceFileInfo {
  int64_t size_bytes = 0;
  /// Last write time, whole milliseconds since the Unix epoch.
  int64_t mtime_ms = 0;

  friend bool operator==(const SourceFileInfo&, const SourceFileInfo&) = default;
};

/// The project files the code index walks and reads, confined to the project
/// root: nothing outside it is read, and nothing is opened that could block
/// (a FIFO) or act on a device. Stateless; safe for concurrent calls.
class ISourceTree {
 public:
  virtual ~ISourceTree() = default;

  /// The entries of `directory` in listing order (unsorted), or nothing when
  /// it cannot be listed. Links to directories are left out, so a walk has
  /// no cycles; links to files count as files only when their real path lies
  /// inside the real path of `root`.
  virtual std::optional<std::vector<SourceEntry>> List(const std::string& directory,
                                                       const std::string& root) const = 0;

  /// Whether a directory (or a link to one) exists at the path.
  virtual bool IsDirectory(const std::string& path) const = 0;

  /// Size and modification time of a regular file (following links), or
  /// nothing for anything else or when it cannot be looked at.
  virtual std::optional<SourceFileInfo> Stat(const std::string& path) const = 0;

  /// The text of a regular file of at most `max_bytes` whose real path lies
  /// inside `root`: a byte-order mark chooses the encoding and is not part of
  /// the text, malformed bytes become U+FFFD. Nothing on any failure.
  virtual std::optional<std::string> ReadText(const std::string& path, const std::string& root,
                                              size_t max_bytes) const = 0;
};

}  // namespace drov::application::ports

#endif  // DROV_APPLICATION_PORTS_SOURCE_TREE_H_

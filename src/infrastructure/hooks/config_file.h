#ifndef DROV_INFRASTRUCTURE_HOOKS_CONFIG_FILE_H_
#define DROV_INFRASTRUCTURE_HOOKS_CONFIG_FILE_H_

// Reading and writing agents' configuration files. These belong to the user
// and to other programs, so Drov edits only regular files it may write, never
// through a symbolic link, and never leaves one half-written.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_node.h"

namespace drov::infrastructure::hooks {

/// A configuration file that Drov refuses or fails to read or write. The
/// message names the path and the reason.
class ConfigFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A configuration file's text, and the UTF-8 byte-order mark it began
/// with, if any, so that a rewrite can give the mark back.
struct ConfigFileText {
  std::string text;
  bool byte_order_mark = false;

  /// `content` as the file is written back: after the mark, when it had one.
  std::string Marked(std::string_view content) const;
};

/// A file's text, or none when nothing exists at the path. A UTF-8
/// byte-order mark is taken off the text and noted; other bytes, valid
/// UTF-8 or not, are kept. Raises ConfigFileError for a symbolic link,
/// anything but a regular file (read without blocking, so a FIFO never
/// hangs) and read failures.
std::optional<ConfigFileText> ReadConfigFileText(const std::string& path);

/// The text alone of ReadConfigFileText.
std::optional<std::string> ReadConfigFile(const std::string& path);

/// The whole file, byte for byte (a byte-order mark included), with the
/// same refusals as ReadConfigFileText.
std::optional<std::string> ReadConfigFileBytes(const std::string& path);

/// Raises ConfigFileError unless Drov may change `path`: the file, when it
/// exists, and the folder that holds or will hold it must be writable. A
/// file or folder without any write permission counts as read-only even for
/// root: its owner marked it so.
void CheckWritable(const std::string& path);

/// Creates the missing folders above `path`; links among existing folders
/// are followed. Raises ConfigFileError when that fails or the nearest
/// existing folder is read-only.
void CreateParentFolders(const std::string& path);

/// Replaces the file's content: written to a temporary file beside it with a
/// name of its own (`path` + ".drov-" + 32 random hex digits + ".tmp",
/// created exclusively, never through a link, with the target's permission
/// bits), flushed to disk and renamed over the target. Other files, a user's
/// own `path` + ".tmp" included, are never touched, and concurrent writers
/// never share a temporary file. On failure the target is unchanged and the
/// temporary file is gone. Raises ConfigFileError.
void WriteFileAtomic(const std::string& path, std::string_view content);

/// Appends to an existing regular file in place; on failure the file is cut
/// back to its old length. Raises ConfigFileError.
void AppendToFile(const std::string& path, std::string_view text);

/// Creates a new file holding `content`; fails when anything exists at the
/// path or its folder is missing. Raises ConfigFileError.
void CreateNewFile(const std::string& path, std::string_view content);

/// Copies the bytes of the regular file `source` (never through a link) to
/// a new file `target` with the source's permission bits. Anything already
/// at `target`, a link or a dangling link included, stays untouched and
/// counts as the copy: false then, true when the copy was made. Raises
/// ConfigFileError; a half-written copy is removed.
bool CopyToNewFile(const std::string& source, const std::string& target);

/// As CopyToNewFile, but the new file holds `bytes` (an earlier content of
/// `source`), with the permission bits `source` has now.
bool WriteNewFileLike(const std::string& source, const std::string& target, std::string_view bytes);

/// Removes the entry at `path` itself: a file, or a link (never its target).
/// False when nothing was there. Raises ConfigFileError for a directory and
/// on failure.
bool RemoveFileEntry(const std::string& path);

/// Removes the folder at `path` with everything in it, following no link
/// inside it; a link at `path` loses only the link. False when nothing was
/// there. Raises ConfigFileError for anything but a folder or a link, and
/// on failure.
bool RemoveFolderTree(const std::string& path);

/// The line break a rewrite of `text` uses: CR LF when its first line break
/// is CR LF, otherwise LF (also for text without any line break).
std::string_view LineBreakOf(std::string_view text);

/// Splits text into lines at CR LF, LF or CR; a break at the very end adds
/// no empty line and an empty text has no lines.
std::vector<std::string> SplitLinesAtAnyBreak(std::string_view text);

/// Each line followed by `line_break`, the last included.
std::string JoinTerminatedLines(const std::vector<std::string>& lines, std::string_view line_break);

/// Whether uninstall backs up a file of this name before changing it:
/// settings.json, settings.local.json, CLAUDE.md, AGENTS.md, config.toml or
/// hooks.json (letter case ignored), the files that hold the user's own
/// settings beside Drov's.
bool IsBackedUpFileName(const std::string& path);

/// Parses a settings file's text for reading: strict JSON whose root is an
/// object; the literal null counts as an empty object. Raises
/// ConfigFileError with "Invalid JSON: " and the parser's message, or
/// naming the root's kind. (JsonTextEditor edits such a file.)
common::JsonNode ParseJsonSettings(const std::string& path, const std::string& text);

/// A value as one line of JSON, non-ASCII text as written: how a settings
/// file's value is compared and written.
std::string CompactJsonText(const common::JsonNode& node);

/// Raises ConfigFileError "<path>: \"<member>\" is <kind>, not <expected>".
[[noreturn]] void FailJsonMember(const std::string& path, std::string_view member, const common::JsonNode& value,
                                 std::string_view expected);

}  // namespace drov::infrastructure::hooks

#endif  // DROV_INFRASTRUCTURE_HOOKS_CONFIG_FILE_H_

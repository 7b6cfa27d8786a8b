#include "infrastructure/hooks/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "common/file_descriptor.h"
#include "common/text.h"
#include "common/guid.h"

namespace drov::infrastructure::hooks {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

[[noreturn]] void Fail(const std::string& path, std::string_view reason) {
  throw ConfigFileError(path + ": " + std::string(reason));
}

[[noreturn]] void FailErrno(const std::string& path, std::string_view action, int error) {
  Fail(path, std::string(action) + ": " + std::strerror(error));
}

void RefuseNonRegular(const std::string& path, const struct stat& info) {
  if (S_ISLNK(info.st_mode)) Fail(path, "is a symbolic link; Drov edits only regular files");
  if (!S_ISREG(info.st_mode)) Fail(path, "is not a regular file");
}

bool UserMayWrite(const std::string& path, const struct stat& info) {
  if (::geteuid() == 0) return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

std::string ParentOf(const std::string& path) { return fs::path(path).parent_path().string(); }

// The nearest folder at or above `dir` that exists, checked to be a writable
// directory. Empty `dir` means the current directory.
void CheckNearestFolderWritable(std::string dir) {
  if (dir.empty()) dir = ".";
  for (;;) {
    struct stat info {};
    if (::stat(dir.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) Fail(dir, "is not a folder");
      if (!UserMayWrite(dir, info)) Fail(dir, "folder is read-only");
      return;
    }
    if (errno != ENOENT) FailErrno(dir, "cannot open folder", errno);
    std::string parent = ParentOf(dir);
    if (parent.empty() || parent == dir) return;
    dir = std::move(parent);
  }
}

void WriteAll(int fd, std::string_view content, const std::string& path) {
  if (const int error = common::WriteFully(fd, content)) FailErrno(path, "cannot write", error);
}

std::string ReadAll(int fd, const std::string& path) {
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      FailErrno(path, "cannot read", errno);
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

}  // namespace

std::string ConfigFileText::Marked(std::string_view content) const {
  return byte_order_mark ? std::string(kUtf8Bom) + std::string(content) : std::string(content);
}

std::optional<ConfigFileText> ReadConfigFileText(const std::string& path) {
  std::optional<std::string> bytes = ReadConfigFileBytes(path);
  if (!bytes) return std::nullopt;
  ConfigFileText file{std::move(*bytes), false};
  if (file.text.starts_with(kUtf8Bom)) {
    file.text.erase(0, kUtf8Bom.size());
    file.byte_order_mark = true;
  }
  return file;
}

std::optional<std::string> ReadConfigFile(const std::string& path) {
  std::optional<ConfigFileText> file = ReadConfigFileText(path);
  if (!file) return std::nullopt;
  return std::move(file->text);
}

std::optional<std::string> ReadConfigFileBytes(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return std::nullopt;
    FailErrno(path, "cannot read", errno);
  }
  RefuseNonRegular(path, info);
  common::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ELOOP) Fail(path, "is a symbolic link; Drov edits only regular files");
    FailErrno(path, "cannot read", errno);
  }
  // The entry may have been swapped since lstat: judge what was opened.
  if (::fstat(fd.get(), &info) != 0) FailErrno(path, "cannot read", errno);
  RefuseNonRegular(path, info);

  return ReadAll(fd.get(), path);
}

void CheckWritable(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    RefuseNonRegular(path, info);
    if (!UserMayWrite(path, info)) Fail(path, "is read-only");
  } else if (errno != ENOENT) {
    FailErrno(path, "cannot open", errno);
  }
  CheckNearestFolderWritable(ParentOf(path));
}

void CreateParentFolders(const std::string& path) {
  const std::string dir = ParentOf(path);
  if (dir.empty()) return;
  std::error_code error;
  if (fs::is_directory(dir, error)) return;
  CheckNearestFolderWritable(dir);
  fs::create_directories(dir, error);
  if (error) Fail(dir, "cannot create folder: " + error.message());
}

void WriteFileAtomic(const std::string& path, std::string_view content) {
  struct stat target {};
  const bool exists = ::lstat(path.c_str(), &target) == 0;
  if (exists) RefuseNonRegular(path, target);

  // A fresh random name, created exclusively: whatever already lies beside
  // the target (the user's own files, a link planted to redirect the write,
  // another writer's temporary file) is never opened, replaced or removed.
  std::string temporary;
  int raw = -1;
  for (int attempt = 0; raw < 0; ++attempt) {
    temporary = path + ".drov-" + common::Guid::NewGuid().ToStringN() + ".tmp";
    raw = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (raw < 0 && (errno != EEXIST || attempt == 3)) FailErrno(temporary, "cannot create", errno);
  }
  common::FileDescriptor fd(raw);
  try {
    if (exists && ::fchmod(fd.get(), target.st_mode & 0777) != 0) {
      FailErrno(temporary, "cannot set permissions", errno);
    }
    WriteAll(fd.get(), content, temporary);
    if (::fsync(fd.get()) != 0) FailErrno(temporary, "cannot flush", errno);
    if (fd.Close() != 0) FailErrno(temporary, "cannot write", errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0) FailErrno(path, "cannot replace", errno);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
}

void AppendToFile(const std::string& path, std::string_view text) {
  common::FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ELOOP) Fail(path, "is a symbolic link; Drov edits only regular files");
    FailErrno(path, "cannot open for writing", errno);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) FailErrno(path, "cannot write", errno);
  RefuseNonRegular(path, info);
  try {
    WriteAll(fd.get(), text, path);
    if (::fsync(fd.get()) != 0) FailErrno(path, "cannot flush", errno);
  } catch (...) {
    // Leave the file as it was rather than with half a line appended.
    if (::ftruncate(fd.get(), info.st_size) != 0) {
      // Nothing more can be done; the original error is the one to report.
    }
    throw;
  }
}

void CreateNewFile(const std::string& path, std::string_view content) {
  common::FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (fd.get() < 0) FailErrno(path, "cannot create", errno);
  try {
    WriteAll(fd.get(), content, path);
    if (::fsync(fd.get()) != 0) FailErrno(path, "cannot flush", errno);
    if (fd.Close() != 0) FailErrno(path, "cannot write", errno);
  } catch (...) {
    ::unlink(path.c_str());
    throw;
  }
}

namespace {

// Opens the regular file `source` for reading into `in`, never through a link.
void OpenRegularForReading(const std::string& source, common::FileDescriptor& in, struct stat& info) {
  in.Reset(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (in.get() < 0) {
    if (errno == ELOOP) Fail(source, "is a symbolic link; Drov edits only regular files");
    FailErrno(source, "cannot read", errno);
  }
  if (::fstat(in.get(), &info) != 0) FailErrno(source, "cannot read", errno);
  RefuseNonRegular(source, info);
}

// False when anything is at `target` already.
bool TargetIsFree(const std::string& target) {
  struct stat existing {};
  if (::lstat(target.c_str(), &existing) == 0) return false;
  if (errno != ENOENT) FailErrno(target, "cannot open", errno);
  return true;
}

bool WriteNew(const std::string& target, std::string_view bytes, mode_t mode) {
  common::FileDescriptor out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (out.get() < 0) {
    if (errno == EEXIST) return false;  // made meanwhile: it is the copy now
    FailErrno(target, "cannot create", errno);
  }
  try {
    // The mode given to open is cut by the umask; the copy keeps the source's.
    if (::fchmod(out.get(), mode) != 0) FailErrno(target, "cannot set permissions", errno);
    WriteAll(out.get(), bytes, target);
    if (::fsync(out.get()) != 0) FailErrno(target, "cannot flush", errno);
    if (out.Close() != 0) FailErrno(target, "cannot write", errno);
  } catch (...) {
    ::unlink(target.c_str());
    throw;
  }
  return true;
}

}  // namespace

bool CopyToNewFile(const std::string& source, const std::string& target) {
  if (!TargetIsFree(target)) return false;
  struct stat info {};
  common::FileDescriptor in;
  OpenRegularForReading(source, in, info);
  return WriteNew(target, ReadAll(in.get(), source), info.st_mode & 0777);
}

bool WriteNewFileLike(const std::string& source, const std::string& target, std::string_view bytes) {
  if (!TargetIsFree(target)) return false;
  struct stat info {};
  common::FileDescriptor in;
  OpenRegularForReading(source, in, info);
  return WriteNew(target, bytes, info.st_mode & 0777);
}

bool RemoveFileEntry(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return false;
    FailErrno(path, "cannot open", errno);
  }
  if (S_ISDIR(info.st_mode)) Fail(path, "is a folder, not a file");
  if (::unlink(path.c_str()) != 0) FailErrno(path, "cannot delete", errno);
  return true;
}

bool RemoveFolderTree(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return false;
    FailErrno(path, "cannot open", errno);
  }
  if (S_ISLNK(info.st_mode)) {
    if (::unlink(path.c_str()) != 0) FailErrno(path, "cannot delete", errno);
    return true;
  }
  if (!S_ISDIR(info.st_mode)) Fail(path, "is not a folder");
  // remove_all deletes links inside the tree as links, never what they name.
  std::error_code error;
  fs::remove_all(path, error);
  if (error) Fail(path, "cannot delete: " + error.message());
  return true;
}

std::string_view LineBreakOf(std::string_view text) {
  const size_t lf = text.find('\n');
  return lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r' ? "\r\n" : "\n";
}

std::vector<std::string> SplitLinesAtAnyBreak(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string JoinTerminatedLines(const std::vector<std::string>& lines, std::string_view line_break) {
  std::string out;
  for (const std::string& line : lines) {
    out += line;
    out += line_break;
  }
  return out;
}

bool IsBackedUpFileName(const std::string& path) {
  static constexpr std::string_view kNames[] = {"settings.json", "settings.local.json", "CLAUDE.md",
                                                "AGENTS.md",     "config.toml",         "hooks.json"};
  const std::string name = fs::path(path).filename().string();
  return std::any_of(std::begin(kNames), std::end(kNames),
                     [&](std::string_view candidate) { return common::EqualsIgnoreCase(name, candidate); });
}

common::JsonNode ParseJsonSettings(const std::string& path, const std::string& text) {
  common::Result<common::JsonNode, std::string> parsed = common::ParseStrictJson(text);
  if (!parsed.IsOk()) throw ConfigFileError("Invalid JSON: " + parsed.Error());
  common::JsonNode root = std::move(parsed).Value();
  if (root.is_null()) return common::JsonNode::Object();
  if (!root.is_object()) Fail(path, "the JSON root is " + std::string(root.KindName()) + ", not an object");
  return root;
}

std::string CompactJsonText(const common::JsonNode& node) {
  common::JsonStyle style = common::JsonStyle::Compact();
  style.escaping = common::JsonEscaping::kMinimal;
  return common::ToJson(node, style);
}

void FailJsonMember(const std::string& path, std::string_view member, const common::JsonNode& value,
                    std::string_view expected) {
  Fail(path, "\"" + std::string(member) + "\" is " + std::string(value.KindName()) + ", not " + std::string(expected));
}

}  // namespace drov::infrastructure::hooks

#include "infrastructure/code_intelligence/code_index_keys.h"

#include "infrastructure/storage/sqlite/sqlite_connection.h"

namespace drov::infrastructure::code_intelligence {

namespace {

// A root is matched with and without one trailing "/", as callers spell it
// either way.
constexpr std::string_view kSelectNumber =
    "SELECT substr(path, 1, instr(path, ':') - 1) FROM code_files\r\n"
    "WHERE project_root IN (@root, @root || '/') AND path >= '0' AND path < ':'\r\n"
    "LIMIT 1";

constexpr std::string_view kSelectNextNumber =
    "SELECT ifnull(max(CAST(substr(path, 1, instr(path, ':') - 1) AS INTEGER)), 0) + 1\r\n"
    "FROM code_files WHERE path >= '0' AND path < ':'";

std::string_view TrimTrailingSlashes(std::string_view root) {
  while (!root.empty() && root.back() == '/') root.remove_suffix(1);
  return root;
}

}  // namespace

ProjectKeys::ProjectKeys(std::string_view number) {
  prefix_.reserve(number.size() + 1);
  prefix_.append(number).push_back(':');
}

std::optional<ProjectKeys> ProjectKeys::Find(storage::sqlite::Connection& connection,
                                             std::string_view project_root) {
  std::optional<std::string> number = connection.Prepare(kSelectNumber)
                                          .Bind("@root", TrimTrailingSlashes(project_root))
                                          .ScalarText();
  if (!number) return std::nullopt;
  return ProjectKeys(*number);
}

ProjectKeys ProjectKeys::FindOrAssign(storage::sqlite::Connection& connection,
                                      std::string_view project_root) {
  if (std::optional<ProjectKeys> found = Find(connection, project_root)) return *found;
  return ProjectKeys(std::to_string(connection.Prepare(kSelectNextNumber).ScalarInt64()));
}

std::string ProjectKeys::Key(std::string_view value) const {
  std::string key;
  key.reserve(prefix_.size() + value.size());
  key.append(prefix_).append(value);
  return key;
}

std::optional<std::string> ProjectKeys::Key(const std::optional<std::string>& value) const {
  if (!value) return std::nullopt;
  return Key(std::string_view(*value));
}

std::string ProjectKeys::Value(std::string_view key) const {
  if (key.starts_with(prefix_)) key.remove_prefix(prefix_.size());
  return std::string(key);
}

std::optional<std::string> ProjectKeys::Value(const std::optional<std::string>& key) const {
  if (!key) return std::nullopt;
  return Value(std::string_view(*key));
}

std::string ProjectKeys::UpperBound() const {
  // The prefix ends in ":"; the next character, ";", closes the range.
  std::string bound = prefix_;
  bound.back() = ':' + 1;
  return bound;
}

}  // namespace drov::infrastructure::code_intelligence

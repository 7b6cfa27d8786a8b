#ifndef DROV_INFRASTRUCTURE_CODE_INTELLIGENCE_CODE_INDEX_KEYS_H_
#define DROV_INFRASTRUCTURE_CODE_INTELLIGENCE_CODE_INDEX_KEYS_H_

#include <optional>
#include <string>
#include <string_view>

namespace drov::infrastructure::storage::sqlite {
class Connection;
}

namespace drov::infrastructure::code_intelligence {

/// The stored form of one project's paths and fact ids in the code index.
///
/// Two projects can hold a file under the same relative path (two checkouts
/// of one repository, a README.md in each), and since fact ids are hashed
/// from relative paths, their ids can be equal too. Stored under their plain
/// values, saving one project would overwrite the other's rows. So every
/// stored path and id carries its project: the project's number in this
/// database, a ":", then the value as the rest of drov knows it
/// ("3:src/a.py", "3:sym_0123456789abcdef").
///
/// A number and not the root itself: keys are stored in the tables and again
/// in their indexes, hundreds of thousands of them, and a root repeated in
/// each made up a large part of the database and of the cost of saving it.
/// A project's number is that of its code_files rows; a project without
/// rows gets the next one unused. Numbers are decimal, so the keys of one
/// project form one contiguous range in binary text order that no other
/// project's keys enter, and every key lies in ["0", ":"). Keys of the
/// earlier form, which began with the project root, sort before "0".
class ProjectKeys {
 public:
  /// The keys of the project numbered `number`.
  explicit ProjectKeys(std::string_view number);

  /// The keys of the project at `project_root`, or none when it has no file
  /// indexed.
  static std::optional<ProjectKeys> Find(storage::sqlite::Connection& connection,
                                         std::string_view project_root);
  /// The keys of the project at `project_root`, numbering it first when it
  /// has no file indexed. Call inside the write transaction that stores the
  /// project's first file, so that no other writer takes the same number.
  static ProjectKeys FindOrAssign(storage::sqlite::Connection& connection,
                                  std::string_view project_root);

  /// The stored form of a project-relative path or fact id.
  std::string Key(std::string_view value) const;
  std::string Key(const std::string& value) const { return Key(std::string_view(value)); }
  std::optional<std::string> Key(const std::optional<std::string>& value) const;

  /// The value a stored key stands for; a key of another form is returned
  /// unchanged.
  std::string Value(std::string_view key) const;
  std::string Value(const std::string& key) const { return Value(std::string_view(key)); }
  std::optional<std::string> Value(const std::optional<std::string>& key) const;

  /// Every key of the project, and nothing else, lies in [LowerBound(),
  /// UpperBound()); a query bounded so can use the column's index.
  const std::string& LowerBound() const { return prefix_; }
  std::string UpperBound() const;

 private:
  std::string prefix_;
};

}  // namespace drov::infrastructure::code_intelligence

#endif  // DROV_INFRASTRUCTURE_CODE_INTELLIGENCE_CODE_INDEX_KEYS_H_

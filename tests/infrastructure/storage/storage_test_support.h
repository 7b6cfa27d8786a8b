#ifndef DROV_TESTS_INFRASTRUCTURE_STORAGE_STORAGE_TEST_SUPPORT_H_
#define DROV_TESTS_INFRASTRUCTURE_STORAGE_STORAGE_TEST_SUPPORT_H_

#include <string>
#include <vector>

#include "infrastructure/storage/sqlite/sqlite_connection.h"

namespace drov::testing {

/// Runs a script on the database at `path` (created when missing).
inline void ExecSql(const std::string& path, const std::string& script) {
  using namespace infrastructure::storage::sqlite;
  Connection::Open(path, OpenMode::kReadWriteCreate).ExecuteScript(script);
}

/// The first column of every row of `sql`, NULL as "<null>".
inline std::vector<std::string> QueryColumn(const std::string& path, const std::string& sql) {
  using namespace infrastructure::storage::sqlite;
  Connection c = Connection::Open(path, OpenMode::kReadOnly);
  Statement q = c.Prepare(sql);
  std::vector<std::string> values;
  while (q.Step()) values.push_back(q.IsNull(0) ? "<null>" : q.Text(0));
  return values;
}

inline std::string QueryOne(const std::string& path, const std::string& sql) {
  auto values = QueryColumn(path, sql);
  return values.empty() ? "<none>" : values.front();
}

/// Column names of a table in their physical order.
inline std::vector<std::string> ColumnsOf(const std::string& path, const std::string& table) {
  return QueryColumn(path, "SELECT name FROM pragma_table_info('" + table + "')");
}

}  // namespace drov::testing

#endif  // DROV_TESTS_INFRASTRUCTURE_STORAGE_STORAGE_TEST_SUPPORT_H_

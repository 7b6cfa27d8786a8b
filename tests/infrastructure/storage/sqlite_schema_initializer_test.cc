/*
 * Checks that the schema gate turns what it finds in the data directory, be it nothing, an empty
 * file or an older layout, into a complete database, or fails with a schema error code. The usual
 * path is that MakeDatabase plants a starting state by SQL, InitFresh runs a new gate as a new
 * process would, and plain SQL reads what is left. Tests that keep one gate for several calls are
 * about its memory: success and refusal are kept, a cancelled run is not. Others set several gates
 * or threads against one file, where the result must not depend on who comes first.
 */
#include "infrastructure/storage/sqlite_schema_initializer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/cancellation.h"
#include "infrastructure/storage/sqlite/sqlite_error.h"
#include "infrastructure/storage/sqlite_schema.h"
#include "infrastructure/storage/storage_test_support.h"
#include "test_support.h"

namespace drov::infrastructure::storage {
namespace {

using namespace std::chrono_literals;
using drov::testing::ColumnsOf;
using drov::testing::ExecSql;
using drov::testing::QueryColumn;
using drov::testing::QueryOne;
using drov::testing::ReadFile;
using drov::testing::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The creation script leaves three columns of code_symbols out, so they are added here, in the
// order the finished table has them. The metadata table exists but is empty, so a test that needs
// a version row inserts its own. The leading semicolon closes the script's last statement.
std::string CompleteSchema() {
  std::string script(SqliteSchema::CreationScript());
  script += ";ALTER TABLE code_symbols ADD COLUMN heading_level INTEGER;"
            "ALTER TABLE code_symbols ADD COLUMN heading_path TEXT;"
            "ALTER TABLE code_symbols ADD COLUMN document_type TEXT;";
  return script;
}

// An older markdown_sections: no fact_kind/confidence, unique headings.
constexpr const char* kOldMarkdownSections =
    "DROP TABLE markdown_sections;"
    "CREATE TABLE markdown_sections (id TEXT PRIMARY KEY, file_path TEXT NOT NULL, "
    "heading_level INTEGER NOT NULL, heading_text TEXT NOT NULL, heading_path TEXT NOT NULL, "
    "start_line INTEGER NOT NULL, end_line INTEGER NOT NULL, start_byte INTEGER NOT NULL, "
    "end_byte INTEGER NOT NULL, text TEXT, plain_text TEXT, provider_id TEXT NOT NULL, "
    "provider_version TEXT NOT NULL, query_version TEXT NOT NULL, "
    "UNIQUE(file_path, heading_path));"
    "INSERT INTO markdown_sections VALUES ('s1','a.md',1,'A','A',1,3,0,10,'t','p','md','1','1');"
    "INSERT INTO markdown_sections VALUES ('s2','a.md',2,'B','A > B',4,6,11,20,NULL,NULL,'md','1','1');";

class SchemaInitializerTest : public ::testing::Test {
 protected:
  DrovDataOptions Options() const { return DrovDataOptions{(dir_.path() / "data").string()}; }
  std::string Db() const { return Options().DatabasePath(); }
  // Also runs against a database that already exists, which one test uses to clear its mark. As
  // the script is wrapped in a transaction, it cannot hold statements that must run outside one,
  // such as a switch to write-ahead logging or a checkpoint.
  void MakeDatabase(const std::string& script) {
    std::filesystem::create_directories(Options().data_directory);
    // One transaction: dozens of separate commits cost seconds on a slow disk.
    ExecSql(Db(), "BEGIN;" + script + ";COMMIT;");
  }
  // A new gate for each call remembers nothing from earlier ones, so only the state of the file
  // carries over.
  common::Result<common::Unit> InitFresh() { return SqliteSchemaInitializer(Options()).Init(); }

  TempDir dir_;
};

TEST_F(SchemaInitializerTest, CreatesDirectoryAndCompleteDatabaseFromNothing) {
  // None of the three levels exists yet, so the directories have to be created recursively.
  DrovDataOptions options{(dir_.path() / "a" / "b" / "data").string()};
  SqliteSchemaInitializer gate(options);
  ASSERT_TRUE(gate.Init().IsOk());
  const std::string db = options.DatabasePath();

  // Ordering by rowid pins the sequence in which the tables are created as well as their names.
  // The LIKE filter leaves out SQLite's own internal tables.
  EXPECT_THAT(QueryColumn(db, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid"),
              ElementsAre("sessions", "evidence_records", "artifact_refs", "command_metrics",
                        "trust_records", "parse_metrics", "code_files", "code_symbols",
                        "code_reference_classes", "code_references", "code_edge_classes",
                        "code_dependency_edges", "code_diagnostics",
                        "code_provider_health", "project_registrations", "markdown_sections",
                        "schema_metadata"));
  // Indexes that SQLite makes by itself for PRIMARY KEY and UNIQUE have no SQL text, so only those
  // created by name are counted.
  EXPECT_EQ(QueryOne(db, "SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND sql IS NOT NULL"), "8");
  auto symbols = ColumnsOf(db, "code_symbols");
  // The creation script supplies 17 columns and the later additions 3; the added ones must come
  // last.
  ASSERT_EQ(symbols.size(), 20u);
  EXPECT_THAT(std::vector<std::string>(symbols.end() - 3, symbols.end()),
              ElementsAre("heading_level", "heading_path", "document_type"));
  EXPECT_EQ(QueryOne(db, "SELECT key || '=' || value FROM schema_metadata"), "schema_version=3");
  EXPECT_EQ(QueryOne(db, "PRAGMA journal_mode"), "wal");

  struct stat info;
  for (const char* dir : {"a", "a/b", "a/b/data"}) {
    ASSERT_EQ(::stat((dir_.path() / dir).c_str(), &info), 0);
    // The mask drops the file type bits. The directories made on the way must be private to the
    // owner too, not just the last one.
    EXPECT_EQ(info.st_mode & 0777, 0700) << dir;
  }
  ASSERT_EQ(::stat(db.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);
  // The write-ahead log holds database content as well, so its mode must be as strict as that of
  // the main file.
  for (const char* suffix : {"-wal", "-shm"}) {
    ASSERT_EQ(::stat((db + suffix).c_str(), &info), 0) << suffix;
    EXPECT_EQ(info.st_mode & 0777, 0600) << suffix;
  }
}

TEST_F(SchemaInitializerTest, CreationScriptRunsTwiceWithoutChange) {
  MakeDatabase(std::string(SqliteSchema::CreationScript()));
  // The SQL text of each schema object is compared, so a second run that added or altered
  // something would show. A CREATE that does not allow for an existing object would already fail
  // in the second run.
  auto before = QueryColumn(Db(), "SELECT sql FROM sqlite_master ORDER BY name");
  ExecSql(Db(), "BEGIN;" + std::string(SqliteSchema::CreationScript()) + ";COMMIT;");
  EXPECT_EQ(QueryColumn(Db(), "SELECT sql FROM sqlite_master ORDER BY name"), before);
}

TEST_F(SchemaInitializerTest, UniquenessRulesOfTrustAndRegistrationTables) {
  ASSERT_TRUE(InitFresh().IsOk());
  ExecSql(Db(), "INSERT INTO project_registrations (root_path, agent_key, installed_at) VALUES ('/p','claude','t');");
  // Only the time differs from the first row, so the pair of root and agent must be what is
  // unique.
  EXPECT_THROW(ExecSql(Db(), "INSERT INTO project_registrations (root_path, agent_key, installed_at) VALUES ('/p','claude','u');"),
               sqlite::SqliteError);
  ExecSql(Db(), "INSERT INTO trust_records (project_root, filter_file, file_hash, granted_at) VALUES ('/p','f','h','t');");
  // Here the hash differs as well, so the uniqueness rests on project and filter file alone: a
  // filter has one granted hash per project at a time.
  EXPECT_THROW(ExecSql(Db(), "INSERT INTO trust_records (project_root, filter_file, file_hash, granted_at) VALUES ('/p','f','i','u');"),
               sqlite::SqliteError);
  // References are declarations only: no session is needed for a metrics row.
  ExecSql(Db(), "INSERT INTO command_metrics (id, session_id, recorded_at, command, exit_code, duration_ms, "
                "original_tokens, compressed_tokens, reducer_id) VALUES ('m','nobody','t','c',0,1,2,3,'r');");
}

// The old code_files lacks mtime_ms, fact_kind, confidence and git_blob_oid, and sessions lacks
// external_ref. Version 4 would be refused in a complete database, but here the missing columns
// decide: they are added and the version is rewritten to 3.
TEST_F(SchemaInitializerTest, OldDatabaseMissingColumnsIsMigratedWhateverVersionItClaims) {
  MakeDatabase(CompleteSchema() +
               "DROP TABLE code_files;"
               "CREATE TABLE code_files (path TEXT PRIMARY KEY, project_root TEXT NOT NULL, "
               "absolute_path TEXT NOT NULL, language TEXT NOT NULL, content_hash TEXT NOT NULL, "
               "size_bytes INTEGER NOT NULL, indexed_at TEXT NOT NULL, provider_id TEXT NOT NULL, "
               "provider_version TEXT NOT NULL, query_version TEXT NOT NULL);"
               "INSERT INTO code_files VALUES ('a.cs','/p','/p/a.cs','c-sharp','h',1,'t','x','1','1');"
               "ALTER TABLE sessions DROP COLUMN external_ref;"
               "INSERT INTO schema_metadata (key, value) VALUES ('schema_version', '4');");

  ASSERT_TRUE(InitFresh().IsOk());
  // The existing row takes the defaults of the new columns. git_blob_oid has none and goes through
  // ifnull, because joining a NULL with || would make the whole text NULL.
  EXPECT_EQ(QueryOne(Db(), "SELECT mtime_ms || '|' || fact_kind || '|' || confidence || '|' || "
                           "ifnull(git_blob_oid, 'null') FROM code_files"),
            "0|syntactic|0.0|null");
  EXPECT_THAT(ColumnsOf(Db(), "sessions"), ::testing::Contains("external_ref"));
  EXPECT_EQ(QueryOne(Db(), "SELECT value FROM schema_metadata WHERE key='schema_version'"), "3");
}

TEST_F(SchemaInitializerTest, OldUniqueMarkdownSectionsIsRebuiltKeepingRows) {
  // ALTER TABLE in SQLite cannot drop a UNIQUE rule, so this table has to be built anew and its
  // rows copied, unlike the cases where adding a column is enough.
  MakeDatabase(CompleteSchema() + kOldMarkdownSections);

  ASSERT_TRUE(InitFresh().IsOk());
  std::string definition = QueryOne(Db(), "SELECT sql FROM sqlite_master WHERE name='markdown_sections'");
  EXPECT_THAT(definition, Not(HasSubstr("UNIQUE")));
  EXPECT_THAT(definition, HasSubstr("fact_kind TEXT NOT NULL DEFAULT 'syntactic'"));
  EXPECT_THAT(QueryColumn(Db(), "SELECT id || ':' || heading_path || ':' || fact_kind FROM markdown_sections ORDER BY id"),
              ElementsAre("s1:A:syntactic", "s2:A > B:syntactic"));
  // Indexes vanish with the table they belong to, so a rebuild must create all three for the new
  // one.
  EXPECT_THAT(QueryColumn(Db(), "SELECT name FROM sqlite_master WHERE type='index' AND tbl_name='markdown_sections' AND sql IS NOT NULL ORDER BY name"),
              ElementsAre("idx_markdown_sections_file_path", "idx_markdown_sections_heading_path",
                          "idx_markdown_sections_level"));
  // The working table of the rebuild must not remain under its temporary name.
  EXPECT_EQ(QueryOne(Db(), "SELECT COUNT(*) FROM sqlite_master WHERE name='markdown_sections_new'"), "0");
  // Duplicate headings are allowed now.
  ExecSql(Db(), "INSERT INTO markdown_sections (id, file_path, heading_level, heading_text, heading_path, "
                "start_line, end_line, start_byte, end_byte, provider_id, provider_version, query_version) "
                "VALUES ('s3','a.md',1,'A','A',7,8,21,30,'md','1','1');");
}

// A database of earlier builds stored every column of every reference and
// edge under an id key; its code index is emptied, to be built again in the
// compact layout, and the rest of the database is kept. Those builds marked
// a database they found complete with its schema cookie alone: that mark
// does not skip the check.
TEST_F(SchemaInitializerTest, EarlierFactLayoutIsReplacedAndTheCodeIndexEmptied) {
  // References and edges get their old layout with one row each, and code_files and code_symbols
  // get a row in their present layout. The registration stands for data outside the code index.
  // The version already reads 3, so it gives no hint that anything is old.
  MakeDatabase(CompleteSchema() +
               "DROP TABLE code_references; DROP TABLE code_reference_classes;"
               "DROP TABLE code_dependency_edges; DROP TABLE code_edge_classes;"
               "CREATE TABLE code_dependency_edges (id TEXT PRIMARY KEY, source_id TEXT NOT NULL,"
               " target_id TEXT NOT NULL, kind TEXT NOT NULL, target_name TEXT,"
               " resolution_status TEXT NOT NULL DEFAULT 'unresolved', start_line INTEGER,"
               " start_column INTEGER, end_line INTEGER, end_column INTEGER, start_byte INTEGER,"
               " end_byte INTEGER, provider_id TEXT NOT NULL, provider_version TEXT NOT NULL,"
               " query_version TEXT NOT NULL, fact_kind TEXT NOT NULL, confidence REAL NOT NULL);"
               "CREATE INDEX ix_code_edges_kind ON code_dependency_edges(kind);"
               "INSERT INTO code_dependency_edges (id, source_id, target_id, kind, provider_id,"
               " provider_version, query_version, fact_kind, confidence)"
               " VALUES ('1:edge_1','1:sym_1','os','imports','x','1','1','s',0.5);"
               "CREATE TABLE code_references (id TEXT PRIMARY KEY, file_path TEXT NOT NULL,"
               " kind TEXT NOT NULL, target TEXT NOT NULL, start_line INTEGER NOT NULL,"
               " start_column INTEGER NOT NULL, end_line INTEGER NOT NULL, end_column INTEGER NOT NULL,"
               " start_byte INTEGER NOT NULL, end_byte INTEGER NOT NULL, provider_id TEXT NOT NULL,"
               " provider_version TEXT NOT NULL, query_version TEXT NOT NULL, fact_kind TEXT NOT NULL,"
               " confidence REAL NOT NULL);"
               "CREATE INDEX ix_code_references_kind_target ON code_references(kind, target);"
               "CREATE INDEX ix_code_references_file_path ON code_references(file_path);"
               "INSERT INTO code_references VALUES ('1:ref_1','1:a.py','call','f',1,1,1,2,0,1,'x','1','1','s',0.5);"
               "INSERT INTO code_files (path, project_root, absolute_path, language, content_hash,"
               " size_bytes, indexed_at, provider_id, provider_version, query_version)"
               " VALUES ('1:a.py','/p','/p/a.py','python','h',1,'t','x','1','1');"
               "INSERT INTO code_symbols (id, file_path, language, name, kind, start_line, start_column,"
               " end_line, end_column, start_byte, end_byte, provider_id, provider_version,"
               " query_version, fact_kind, confidence)"
               " VALUES ('1:sym_1','1:a.py','python','f','function',1,1,1,2,0,1,'x','1','1','s',0.5);"
               "INSERT INTO project_registrations (root_path, agent_key, installed_at) VALUES ('/p','claude','t');"
               "INSERT INTO schema_metadata VALUES ('schema_version', '3');");
  // Writes the bare schema cookie as the mark. The present mark also mixes in
  // SqliteSchema::LayoutStamp by XOR, so this one does not match and the full check runs. Setting
  // user_version does not itself move the cookie.
  ExecSql(Db(), "PRAGMA user_version = " + QueryOne(Db(), "PRAGMA schema_version") + ";");

  ASSERT_TRUE(InitFresh().IsOk());
  EXPECT_THAT(ColumnsOf(Db(), "code_references"), ::testing::Contains("file_id"));
  EXPECT_THAT(ColumnsOf(Db(), "code_dependency_edges"), ::testing::Contains("class_id"));
  EXPECT_EQ(QueryOne(Db(), "SELECT COUNT(*) FROM code_dependency_edges"), "0");
  // ix_code_edges_kind of the old layout must be gone, leaving the one index of the compact table.
  EXPECT_THAT(QueryColumn(Db(), "SELECT name FROM sqlite_master WHERE type='index'"
                                " AND tbl_name='code_dependency_edges' AND sql IS NOT NULL"),
              ElementsAre("ix_code_edges_target_id"));
  // Read as references, files, symbols, registrations. Files and symbols are emptied although
  // their own tables were up to date, since the index is built again as a whole.
  EXPECT_EQ(QueryOne(Db(), "SELECT (SELECT COUNT(*) FROM code_references) || '|' ||"
                           " (SELECT COUNT(*) FROM code_files) || '|' || (SELECT COUNT(*) FROM code_symbols)"
                           " || '|' || (SELECT COUNT(*) FROM project_registrations)"),
            "0|0|0|1");
  EXPECT_THAT(QueryColumn(Db(), "SELECT name FROM sqlite_master WHERE type='index' AND tbl_name='code_references'"
                                " AND sql IS NOT NULL"),
              ElementsAre("ix_code_references_target"));
}

TEST_F(SchemaInitializerTest, LeftoverTableOfAnInterruptedRebuildDoesNotBlockTheMigration) {
  // What an older build could leave behind when it died mid-rebuild.
  MakeDatabase(CompleteSchema() + kOldMarkdownSections +
               "CREATE TABLE markdown_sections_new (id TEXT PRIMARY KEY, junk TEXT);"
               "INSERT INTO markdown_sections_new VALUES ('x', 'y');");
  // A rebuild that merely created markdown_sections_new would fail because the name is taken, and
  // the leftover has other columns, so it cannot be filled as it stands either.
  ASSERT_TRUE(InitFresh().IsOk());
  // These are the two rows of the old table; the leftover's own row is not carried over.
  EXPECT_EQ(QueryOne(Db(), "SELECT COUNT(*) FROM markdown_sections"), "2");
  EXPECT_EQ(QueryOne(Db(), "SELECT COUNT(*) FROM sqlite_master WHERE name='markdown_sections_new'"), "0");
}

TEST_F(SchemaInitializerTest, TwoProcessesRebuildingAtOnceBothSucceedAndKeepEveryRow) {
  // Both gates may see the old table before either has rebuilt it. Whichever gets to write second
  // must cope with a table that has changed in the meantime, and still leave two rows and no
  // UNIQUE rule.
  MakeDatabase(CompleteSchema() + kOldMarkdownSections);
  // Two gates stand for two processes: each runs its own migration.
  SqliteSchemaInitializer first(Options());
  SqliteSchemaInitializer second(Options());
  // The results need a starting value, which the threads overwrite. Each thread writes its own
  // variable and both are read after the joins, so no lock is needed.
  common::Result<common::Unit> a = common::Result<common::Unit>::Ok({});
  common::Result<common::Unit> b = a;
  std::thread ta([&] { a = first.Init(); });
  std::thread tb([&] { b = second.Init(); });
  ta.join();
  tb.join();
  // The text after << is evaluated only when the expectation fails, so Error is not called on a
  // success.
  EXPECT_TRUE(a.IsOk()) << a.Error().message;
  EXPECT_TRUE(b.IsOk()) << b.Error().message;
  EXPECT_EQ(QueryOne(Db(), "SELECT COUNT(*) FROM markdown_sections"), "2");
  EXPECT_THAT(QueryOne(Db(), "SELECT sql FROM sqlite_master WHERE name='markdown_sections'"),
              Not(HasSubstr("UNIQUE")));
}

// How a complete database's stored version is treated: (stored value or
// nothing for no metadata table, expected outcome code or "", value after).
struct VersionCase {
  const char* name;
  // Runs after CompleteSchema, so an empty string here means a metadata table without rows.
  const char* setup;
  const char* failure_code;
  // Compared as text, so spaces and a sign count.
  const char* version_after;
};

// Adds the parameter to the fixture's helpers. The tests of the base fixture are not repeated for
// each case, as they belong to their own suite.
class SchemaVersionTest : public SchemaInitializerTest,
                          public ::testing::WithParamInterface<VersionCase> {};

TEST_P(SchemaVersionTest, CompleteDatabaseVersionIsCheckedNotRewritten) {
  const VersionCase& c = GetParam();
  MakeDatabase(CompleteSchema() + c.setup);
  auto outcome = InitFresh();
  if (*c.failure_code == '\0') {
    EXPECT_TRUE(outcome.IsOk()) << outcome.Error().message;
  } else {
    ASSERT_FALSE(outcome.IsOk());
    EXPECT_EQ(outcome.Error().code, c.failure_code);
  }
  // Read after a refusal too: a database that is turned away must keep its version text exactly as
  // it was.
  EXPECT_EQ(QueryOne(Db(), "SELECT value FROM schema_metadata WHERE key='schema_version'"), c.version_after);
}

// Among these values, only a number above 3 is refused: ' +7 ' is read as 7 despite the space and
// sign, while abc is let through. A missing table or row is filled in with 3, but a stored 2 stays
// 2 because the layout is already complete.
INSTANTIATE_TEST_SUITE_P(
    Versions, SchemaVersionTest,
    ::testing::Values(
        VersionCase{"NoMetadataTable", "DROP TABLE schema_metadata;", "", "3"},
        VersionCase{"EmptyMetadataTable", "", "", "3"},
        VersionCase{"Older", "INSERT INTO schema_metadata VALUES ('schema_version', '2');", "", "2"},
        VersionCase{"Current", "INSERT INTO schema_metadata VALUES ('schema_version', '3');", "", "3"},
        VersionCase{"NotANumber", "INSERT INTO schema_metadata VALUES ('schema_version', 'abc');", "", "abc"},
        VersionCase{"Newer", "INSERT INTO schema_metadata VALUES ('schema_version', '4');",
                    "schema.future_version", "4"},
        VersionCase{"NewerWithSpaceAndSign", "INSERT INTO schema_metadata VALUES ('schema_version', ' +7 ');",
                    "schema.future_version", " +7 "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SchemaInitializerTest, FutureVersionIsRememberedWithoutTouchingTheFileAgain) {
  MakeDatabase(CompleteSchema() + "INSERT INTO schema_metadata VALUES ('schema_version', '4');");
  // Taken before the gate runs, so the byte comparison covers the whole attempt. Even a switch to
  // write-ahead logging would show, as it changes the file header.
  const std::string before = ReadFile(Db());
  SqliteSchemaInitializer gate(Options());

  auto first = gate.Init();
  ASSERT_FALSE(first.IsOk());
  EXPECT_EQ(first.Error().message,
            "Database schema version 4 is newer than this binary supports (3). Run a newer version "
            "of Drov or delete " + Db() + " to reset.");
  EXPECT_EQ(ReadFile(Db()), before);

  std::filesystem::remove(Db());
  EXPECT_EQ(gate.Init(), first);  // kept: the missing file is not even noticed
  EXPECT_FALSE(std::filesystem::exists(Db()));
}

// The full check runs once per schema; later processes read only the stored
// version, and any schema change (which moves SQLite's schema cookie) brings
// the full check back.
TEST_F(SchemaInitializerTest, TheCompletenessCheckIsSkippedOnlyForTheSchemaItPassed) {
  // Joins both numbers in one query as cookie:mark, and marked splits them at the colon.
  const std::string cookie_and_mark =
      "SELECT (SELECT schema_version FROM pragma_schema_version) || ':' || "
      "(SELECT user_version FROM pragma_user_version)";
  // The mark is the cookie XOR the layout stamp, so it stops matching when either the schema or
  // the expected layout changes. With a cookie of 12 and a stamp of 5, for example, the mark would
  // be 9.
  auto marked = [&] {
    const std::string state = QueryOne(Db(), cookie_and_mark);
    const std::size_t colon = state.find(':');
    const int64_t cookie = std::stoll(state.substr(0, colon));
    return (cookie ^ SqliteSchema::LayoutStamp()) == std::stoll(state.substr(colon + 1));
  };
  ASSERT_TRUE(InitFresh().IsOk());
  EXPECT_TRUE(marked());  // created complete

  // Clearing the mark leaves the schema as it is, so the next gate has to do the full check, finds
  // nothing missing and marks the file again.
  MakeDatabase("PRAGMA user_version = 0;");
  ASSERT_TRUE(InitFresh().IsOk());
  EXPECT_TRUE(marked());  // found complete and marked

  // A schema change after the mark: the check runs again and mends it.
  ExecSql(Db(), "DROP TABLE sessions;");
  // Dropping the table moved the cookie while user_version kept its old value.
  EXPECT_FALSE(marked());
  ASSERT_TRUE(InitFresh().IsOk());
  EXPECT_EQ(QueryOne(Db(), "SELECT COUNT(*) FROM sqlite_master WHERE name = 'sessions'"), "1");
  EXPECT_TRUE(marked());

  // A newer Drov's version is seen without the full check too.
  ExecSql(Db(), "UPDATE schema_metadata SET value = '4' WHERE key = 'schema_version';");
  // An UPDATE changes rows and not the schema, so the mark still holds and the refusal below must
  // come from reading the stored version alone.
  ASSERT_TRUE(marked());
  auto newer = InitFresh();
  ASSERT_FALSE(newer.IsOk());
  EXPECT_EQ(newer.Error().code, "schema.future_version");
}

TEST_F(SchemaInitializerTest, CompleteDatabaseInRollbackModeIsSwitchedToWriteAheadLog) {
  MakeDatabase(CompleteSchema() + "INSERT INTO schema_metadata VALUES ('schema_version', '3');");
  // Plain SQL leaves the file in SQLite's default rollback mode; confirming that first shows that
  // the later change is the work of Init.
  ASSERT_EQ(QueryOne(Db(), "PRAGMA journal_mode"), "delete");
  ASSERT_TRUE(InitFresh().IsOk());
  EXPECT_EQ(QueryOne(Db(), "PRAGMA journal_mode"), "wal");
}

TEST_F(SchemaInitializerTest, WriteAheadLogDatabaseWithoutItsSideFilesOpens) {
  // What a tool that checkpoints on close (the sqlite3 shell) leaves behind.
  ASSERT_TRUE(InitFresh().IsOk());
  // The TRUNCATE checkpoint copies the log into the main file, so removing the side files loses no
  // rows. It goes through ExecSql directly because a checkpoint cannot run inside the transaction
  // MakeDatabase opens.
  ExecSql(Db(), "INSERT INTO parse_metrics (run_id, executable, arguments, parse_tier, recorded_at) "
                "VALUES ('r', 'git', '', 'Full', 't'); PRAGMA wal_checkpoint(TRUNCATE);");
  std::filesystem::remove(Db() + "-wal");
  std::filesystem::remove(Db() + "-shm");
  // The main file's header still asks for write-ahead logging, so opening it means making the side
  // files again.
  ASSERT_TRUE(InitFresh().IsOk());
  EXPECT_EQ(QueryOne(Db(), "SELECT executable FROM parse_metrics"), "git");
}

TEST_F(SchemaInitializerTest, FileThatIsNotADatabaseFailsAndIsLeftAlone) {
  const std::string junk(300, 'j');
  dir_.Write("data/drov.db", junk);
  auto outcome = InitFresh();
  ASSERT_FALSE(outcome.IsOk());
  EXPECT_EQ(outcome.Error().code, "schema.db_error");
  EXPECT_THAT(outcome.Error().message, HasSubstr("not a database"));
  // A file that is not recognised must not be overwritten or replaced by a new database.
  EXPECT_EQ(ReadFile(Db()), junk);
}

TEST_F(SchemaInitializerTest, DataDirectoryThatCannotBeCreated) {
  // A regular file holds the directory's name, so creation fails for a reason other than
  // permissions and gets the io_error code.
  dir_.Write("data", "a file where the directory should be");
  auto outcome = InitFresh();
  ASSERT_FALSE(outcome.IsOk());
  EXPECT_EQ(outcome.Error().code, "schema.io_error");
}

TEST_F(SchemaInitializerTest, DataDirectoryInADeniedParent) {
  if (::geteuid() == 0) GTEST_SKIP() << "root is never denied";
  std::filesystem::create_directories(dir_.path() / "locked");
  // Read permission without execute permission still denies access to entries inside the
  // directory, so data can be neither looked up nor created.
  std::filesystem::permissions(dir_.path() / "locked", std::filesystem::perms::owner_read);
  auto outcome = SqliteSchemaInitializer(DrovDataOptions{(dir_.path() / "locked" / "data").string()}).Init();
  // Restored before the checks, because a failing ASSERT_FALSE returns from the test at once.
  std::filesystem::permissions(dir_.path() / "locked", std::filesystem::perms::owner_all);
  ASSERT_FALSE(outcome.IsOk());
  EXPECT_EQ(outcome.Error().code, "schema.access_denied");
}

TEST_F(SchemaInitializerTest, EmptyFileBecomesACompleteDatabase) {
  // SQLite takes a file of zero bytes for an empty database, so this one is filled in like a new
  // one, unlike the junk file above.
  dir_.Write("data/drov.db", "");
  ASSERT_TRUE(InitFresh().IsOk());
  EXPECT_EQ(QueryOne(Db(), "SELECT value FROM schema_metadata"), "3");
  EXPECT_EQ(QueryOne(Db(), "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='parse_metrics'"), "1");
}

TEST_F(SchemaInitializerTest, ConcurrentCallersShareOneOutcome) {
  SqliteSchemaInitializer gate(Options());
  std::vector<std::thread> threads;
  // The elements are int because vector<bool> packs its values into shared bytes, and threads
  // writing neighbouring elements would then race.
  std::vector<int> ok(8, 0);
  for (int i = 0; i < 8; ++i) {
    // The index is captured by value, since the loop goes on changing i while the threads run.
    threads.emplace_back([&, i] { ok[i] = gate.Init().IsOk() ? 1 : 0; });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::count(ok.begin(), ok.end(), 1), 8);
  EXPECT_EQ(QueryOne(Db(), "SELECT COUNT(*) FROM schema_metadata"), "1");
}

TEST_F(SchemaInitializerTest, CancelledRunIsNotRememberedAndTheNextCallInitialises) {
  SqliteSchemaInitializer gate(Options());
  std::stop_source stop;
  // Requested before the call, so the cancellation does not depend on timing.
  stop.request_stop();
  EXPECT_THROW(gate.Init(stop.get_token()), common::OperationCanceledError);
  // The same gate is used again: had it kept the cancelled run as its outcome, this call could not
  // succeed.
  EXPECT_TRUE(gate.Init().IsOk());
  EXPECT_EQ(QueryOne(Db(), "SELECT value FROM schema_metadata"), "3");
}

TEST_F(SchemaInitializerTest, WaiterForTheGateCanBeCancelled) {
  MakeDatabase(CompleteSchema());
  // Another process holds the database, so the first caller is stuck in the
  // busy retry while holding the gate.
  sqlite::Connection holder = sqlite::Connection::Open(Db(), sqlite::OpenMode::kReadWriteCreate);
  // MakeDatabase leaves the file in rollback mode, where an exclusive transaction shuts out
  // readers as well as writers. In write-ahead mode readers would still get in.
  holder.ExecuteScript("BEGIN EXCLUSIVE;");
  SqliteSchemaInitializer gate(Options());
  // Starts as a failure, so the check for success at the end proves that the thread has set it.
  common::Result<common::Unit> first = common::Result<common::Unit>::Fail({});
  std::thread holder_of_gate([&] { first = gate.Init(); });
  // Gives the first caller time to take the gate, so that the call below waits for the gate and
  // not for the database.
  std::this_thread::sleep_for(100ms);

  std::stop_source stop;
  std::thread cancel([&] {
    std::this_thread::sleep_for(200ms);
    stop.request_stop();
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(gate.Init(stop.get_token()), common::OperationCanceledError);
  // The stop comes about 200 ms in. Returning within 2 s shows that the waiter left on request,
  // while the database was still locked and the first caller still stuck.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  cancel.join();

  // The lock has to go before the join, or the test would wait for a caller that is itself waiting
  // for the lock.
  holder.ExecuteScript("COMMIT;");
  holder_of_gate.join();
  EXPECT_TRUE(first.IsOk());
  // The cancelled waiter must not have spoilt the outcome that the first caller stored in the
  // gate.
  EXPECT_TRUE(gate.Init().IsOk());
}

}  // namespace
}  // namespace drov::infrastructure::storage

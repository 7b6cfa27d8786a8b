// The `session` command: unit tests of its output forms, then end to end
// against a fresh data directory and a project with a .git directory.

#include "cli/commands/session_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "infrastructure/storage/storage_test_support.h"
#include "test_support.h"

namespace drov::cli::commands {
namespace {

namespace fs = std::filesystem;
using common::Guid;
using domain::sessions::ContextSession;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

TEST(SessionCommandTest, SessionBlockHasFixedLabelsAndTheCheckpointLineOnlyWhenSet) {
  ContextSession session;
  session.id = Guid::Parse("0f8fad5b-d9cb-469f-a165-70867728950e");
  session.project_root = "/work/p";
  session.binding = domain::sessions::SessionBinding{"agent", "ref"};
  // In the order of the printed lines: tool calls, file touches, tokens saved. The last value is
  // above the 32-bit maximum of 4294967295, so a narrowing anywhere on the way to the output would
  // show.
  session.stats = {2, 0, 5'000'000'000};
  // The two times are written differently on purpose: ".5" must be padded to seven digits, and the
  // "Z" of the next one must come out as "+00:00".
  session.created_at = *common::ParseIso8601("2026-01-02T03:04:05.5+00:00");
  session.updated_at = *common::ParseIso8601("2026-01-02T03:04:06Z");
  const std::string without =
      "id:           0f8fad5b-d9cb-469f-a165-70867728950e\n"
      "project_root: /work/p\n"
      "created_at:   2026-01-02T03:04:05.5000000+00:00\n"
      "updated_at:   2026-01-02T03:04:06.0000000+00:00\n"
      "tool_calls:   2\n"
      "file_touches: 0\n"
      "tokens_saved: 5000000000\n";
  EXPECT_EQ(SessionCommand::PrintSession(session), without);

  // One unit in the seventh decimal, the smallest step the printed form can show, so any rounding
  // would be visible.
  session.checkpointed_at = *common::ParseIso8601("2026-01-02T03:04:06.0000001Z");
  std::string with = without;
  // Inserting before "tool_calls" fixes the place of the optional line, directly after updated_at,
  // and leaves the rest of the block as it was.
  with.insert(with.find("tool_calls"), "checkpoint:   2026-01-02T03:04:06.0000001+00:00\n");
  EXPECT_EQ(SessionCommand::PrintSession(session), with);
}

TEST(SessionCommandTest, SessionIdsParseInEveryStandardForm) {
  const Guid expected = Guid::Parse("0f8fad5b-d9cb-469f-a165-70867728950e");
  // Hyphenated in both cases, 32 bare digits, braces, parentheses, surrounding white space, and
  // the nested hexadecimal form with and without inner spaces. All must give the same value.
  const char* accepted[] = {
      "0f8fad5b-d9cb-469f-a165-70867728950e",
      "0F8FAD5B-D9CB-469F-A165-70867728950E",
      "0f8fad5bd9cb469fa16570867728950e",
      "{0F8FAD5B-D9CB-469F-A165-70867728950E}",
      "(0f8fad5b-d9cb-469f-a165-70867728950e)",
      "  0f8fad5b-d9cb-469f-a165-70867728950e\t",
      "{0x0f8fad5b,0xd9cb,0x469f,{0xa1,0x65,0x70,0x86,0x77,0x28,0x95,0x0e}}",
      "{ 0X0F8FAD5B, 0xD9CB, 0x469F, { 0xA1, 0x65, 0x70, 0x86, 0x77, 0x28, 0x95, 0x0E } }",
  };
  for (const char* text : accepted) {
    SCOPED_TRACE(text);
    EXPECT_EQ(SessionCommand::ParseSessionId(text), expected);
  }
  // Short hexadecimal parts are filled with zeros on the left to their full width: 0x1 becomes
  // 00000001, and the bytes 0x4 and 0x5 become the group 0405.
  EXPECT_EQ(SessionCommand::ParseSessionId("{0x1,0x2,0x3,{0x4,0x5,0x6,0x7,0x8,0x9,0xa,0xb}}"),
            Guid::Parse("00000001-0002-0003-0405-060708090a0b"));

  // Among the near misses are a digit too few, a brace closed by a parenthesis, the
  // non-hexadecimal "g", seven bytes instead of eight, text after the closing brace, a first part
  // of nine digits, which exceeds 32 bits, and a part without its 0x prefix.
  const char* refused[] = {
      "xyz",
      "",
      "0f8fad5b-d9cb-469f-a165-70867728950",
      "{0f8fad5b-d9cb-469f-a165-70867728950e)",
      "0f8fad5b-d9cb-469f-a165-70867728950g",
      "{0x0f8fad5b,0xd9cb,0x469f,{0xa1,0x65,0x70,0x86,0x77,0x28,0x95}}",
      "{0x0f8fad5b,0xd9cb,0x469f,{0xa1,0x65,0x70,0x86,0x77,0x28,0x95,0x0e}}x",
      "{0x10f8fad5b,0xd9cb,0x469f,{0xa1,0x65,0x70,0x86,0x77,0x28,0x95,0x0e}}",
      "{0f8fad5b,0xd9cb,0x469f,{0xa1,0x65,0x70,0x86,0x77,0x28,0x95,0x0e}}",
  };
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    EXPECT_EQ(SessionCommand::ParseSessionId(text), std::nullopt);
  }
}

/// A project directory (with .git) and a private data directory.
class SessionEndToEndTest : public ::testing::Test {
 protected:
  SessionEndToEndTest() {
    // An empty .git directory is enough for most of these tests. The one that runs git status
    // turns it into a real repository first.
    fs::create_directories(project() / ".git");
    fs::create_directories(dir_.path() / "home");
  }

  // The printed project_root is compared with this path as text, so symbolic links in the
  // temporary path are resolved first. Only the parent goes through canonical, which throws for a
  // path that does not exist, as "project" does not when the constructor first calls this.
  fs::path project() const { return fs::canonical(dir_.path()) / "project"; }
  std::string Db() const { return (dir_.path() / "data" / "drov.db").string(); }

  // Each call is a new process, so what one command leaves for the next passes through the files
  // under this test's directory. An empty cwd means the project directory.
  testing::ProcessRun Drov(std::vector<std::string> args, fs::path cwd = {}) const {
    testing::RunSpec spec;
    spec.env = {{"HOME", (dir_.path() / "home").string()},
                {"DROV_STORAGE_PATH", (dir_.path() / "data").string()}};
    spec.cwd = cwd.empty() ? project() : cwd;
    return testing::RunDrov(std::move(args), spec);
  }

  testing::TempDir dir_;
};

// Written with [0-9] because MatchesRegex also takes this pattern, and \d is not part of the POSIX
// extended syntax it uses on POSIX systems. A match is 33 characters long: 19 up to the seconds, 8
// for the fraction with its dot, and 6 for the offset.
const char kTime[] = "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{7}\\+00:00";

TEST_F(SessionEndToEndTest, StatusNeedsInitAndInitResumesTheSameSession) {
  // Status must report the missing session and not create one.
  testing::ProcessRun none = Drov({"session", "status"});
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "error: No active session. Run 'drov session init' to create one.\n");

  testing::ProcessRun init = Drov({"session", "init"});
  ASSERT_EQ(init.exit_code, 0) << init.err;
  const std::string id_pattern = "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}";
  EXPECT_TRUE(std::regex_match(
      init.out, std::regex("id:           " + id_pattern + "\n"
                           "project_root: " + project().string() + "\n"
                           "created_at:   " + kTime + "\n"
                           "updated_at:   " + kTime + "\n"
                           "tool_calls:   0\nfile_touches: 0\ntokens_saved: 0\n")))
      << init.out;

  testing::ProcessRun again = Drov({"session", "init"});
  testing::ProcessRun status = Drov({"session", "status"});
  // Equality of the whole output covers the id and both timestamps, so resuming a session must not
  // move updated_at.
  EXPECT_EQ(again.out, init.out);
  EXPECT_EQ(status.out, init.out);
  EXPECT_EQ(status.exit_code, 0);
}

TEST_F(SessionEndToEndTest, CheckpointIsShownByTheNextStatus) {
  testing::ProcessRun none = Drov({"session", "checkpoint"});
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_EQ(none.err, "error: No active session. Run 'drov session init' to create one.\n");

  const std::string block = Drov({"session", "init"}).out;
  // The block opens with the id line: the label and its padding take 14 characters, and a
  // hyphenated id takes 36.
  const std::string id = block.substr(14, 36);
  testing::ProcessRun checkpoint = Drov({"session", "checkpoint"});
  ASSERT_EQ(checkpoint.exit_code, 0) << checkpoint.err;
  EXPECT_THAT(checkpoint.out, MatchesRegex("Checkpointed session " + id + " at " + kTime + "\n"));
  // The output ends in the 33-character time and a newline, hence 34 back from the end.
  const std::string time = checkpoint.out.substr(checkpoint.out.size() - 34, 33);

  const std::string status = Drov({"session", "status"}).out;
  // The checkpoint time must be stored exactly as it was announced, and taking a checkpoint must
  // not count as a tool call.
  EXPECT_THAT(status, HasSubstr("\ncheckpoint:   " + time + "\ntool_calls:   0\n"));
  std::smatch updated;
  ASSERT_TRUE(std::regex_search(status, updated, std::regex("updated_at:   (\\S+)")));
  EXPECT_GE(updated[1].str(), time);  // one fixed-width UTC form: text order is time order
}

TEST_F(SessionEndToEndTest, AttachAcceptsAnyGuidFormButOnlyStoredSessions) {
  const std::string block = Drov({"session", "init"}).out;
  const std::string id = block.substr(14, 36);
  std::string upper = id;
  // toupper is undefined for negative values, which a plain char may hold, hence the cast. Digits
  // and hyphens pass through unchanged.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  // Run from the parent of the project, so the working directory cannot be what leads to the
  // session.
  testing::ProcessRun braced = Drov({"session", "attach", "{" + upper + "}"}, dir_.path());
  EXPECT_EQ(braced.exit_code, 0) << braced.err;
  EXPECT_EQ(braced.out, block);  // found by id from any directory

  testing::ProcessRun bad = Drov({"session", "attach", "xyz"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "error: invalid session ID 'xyz'\n");

  // Well formed but never stored, so this gets past parsing and fails at the lookup. The message
  // shows the id in lower case, whatever form was typed.
  testing::ProcessRun unknown = Drov({"session", "attach", "0F8FAD5B-D9CB-469F-A165-70867728950E"});
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_EQ(unknown.err, "error: Session 0f8fad5b-d9cb-469f-a165-70867728950e not found.\n");

  testing::ProcessRun missing = Drov({"session", "attach"});
  EXPECT_EQ(missing.exit_code, 1);
}

TEST_F(SessionEndToEndTest, WrappedGitRunCreatesTheProjectSessionAndRecordsBothMetrics) {
  // git status needs a real repository to exit 0. HOME and GIT_CONFIG_NOSYSTEM keep the machine's
  // git settings out of this step.
  testing::RunSpec git;
  git.argv = {"git", "init", "-q", project().string()};
  git.env = {{"HOME", (dir_.path() / "home").string()}, {"GIT_CONFIG_NOSYSTEM", "1"}};
  ASSERT_EQ(testing::RunProcess(git).exit_code, 0);

  testing::ProcessRun run = Drov({"-c", "git status"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(testing::QueryOne(Db(), "SELECT COUNT(*) FROM command_metrics"), "1");
  EXPECT_EQ(testing::QueryOne(Db(), "SELECT COUNT(*) FROM parse_metrics"), "1");
  EXPECT_EQ(testing::QueryOne(Db(), "SELECT command || '|' || exit_code FROM command_metrics"), "git status|0");
  // A parse row refers to its command row through run_id. The comparison works because each table
  // holds just one row at this point.
  EXPECT_EQ(testing::QueryOne(Db(), "SELECT run_id FROM parse_metrics"),
            testing::QueryOne(Db(), "SELECT id FROM command_metrics"));

  // The session the run created is the one `session init` resumes here.
  const std::string id = Drov({"session", "init"}).out.substr(14, 36);
  EXPECT_EQ(testing::QueryOne(Db(), "SELECT session_id FROM command_metrics"), id);
  // Still one session after the init above, so init resumed the run's session instead of adding a
  // second.
  EXPECT_EQ(testing::QueryOne(Db(), "SELECT COUNT(*) FROM sessions"), "1");

  ASSERT_EQ(Drov({"-c", "git status"}).exit_code, 0);
  // DISTINCT folds the rows of both runs into one id, which shows that the second run joined the
  // same session.
  EXPECT_EQ(testing::QueryColumn(Db(), "SELECT DISTINCT session_id FROM command_metrics"),
            std::vector<std::string>{id});
  EXPECT_EQ(testing::QueryOne(Db(), "SELECT COUNT(*) FROM parse_metrics"), "2");
}

// Wrapped commands file under the project root; the session command under
// the working directory itself, so a subdirectory sees its own sessions.
TEST_F(SessionEndToEndTest, SubdirectoryHasSessionsOfItsOwn) {
  const fs::path sub = project() / "src";
  fs::create_directories(sub);
  ASSERT_EQ(Drov({"-c", "true"}, sub).exit_code, 0);
  // The run started in the subdirectory, yet its session is filed under the project root.
  EXPECT_EQ(testing::QueryOne(Db(), "SELECT project_root FROM sessions"), project().string());

  testing::ProcessRun status = Drov({"session", "status"}, sub);
  EXPECT_EQ(status.exit_code, 1);
  EXPECT_THAT(status.err, HasSubstr("No active session"));
  // The same command succeeds from the project directory, so the failure above comes from the
  // working directory and not from a missing session.
  EXPECT_EQ(Drov({"session", "status"}).exit_code, 0);

  testing::ProcessRun init = Drov({"session", "init"}, sub);
  EXPECT_THAT(init.out, HasSubstr("project_root: " + sub.string() + "\n"));
}

}  // namespace
}  // namespace drov::cli::commands

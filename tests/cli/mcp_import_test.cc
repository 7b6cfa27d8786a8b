/*
 * Runs `drov mcp import` as a child process against a temporary home, agent settings and project,
 * and judges it by exit code, printed report and the contents of mcp-servers.json. The fixture
 * writes the agents' settings before a test starts, and tests that need other input overwrite them
 * at the same paths. Runs within one test share a store, so their order matters: an import sees
 * what an earlier one wrote.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace drov::testing {
namespace {

namespace fs = std::filesystem;

/// A home with Claude Code's and Codex's settings from the fixtures, a
/// project with its own MCP files, and Drov's storage path.
class McpImportTest : public ::testing::Test {
 protected:
  // The store directory is not created here, so tests begin without a servers file and can take
  // its absence to mean that nothing was written.
  McpImportTest() {
    temp_.Write("home/.claude/settings.json", ReadFile(Fixture("mcp/import/claude-settings.json")));
    temp_.Write("codex/config.toml", ReadFile(Fixture("mcp/import/codex-config.toml")));
    temp_.Write("repo/.mcp.json", ReadFile(Fixture("mcp/import/project-mcp.json")));
  }
  fs::path ServersFile() const { return temp_.path() / "store" / "mcp-servers.json"; }
  std::string Repo() const { return (temp_.path() / "repo").string(); }

  // Redirects HOME, CODEX_HOME and the storage path into the temporary directory, so that the
  // settings of whoever runs the tests stay out of the results. The Codex directory lies outside
  // the home, so it is found through CODEX_HOME.
  RunSpec Spec(std::vector<std::string> args) const {
    RunSpec spec;
    spec.env["HOME"] = (temp_.path() / "home").string();
    spec.env["CODEX_HOME"] = (temp_.path() / "codex").string();
    spec.env["DROV_STORAGE_PATH"] = (temp_.path() / "store").string();
    spec.cwd = temp_.path();
    spec.argv = std::move(args);
    return spec;
  }
  // `Spec` gets an empty command because `RunDrov` takes the arguments separately; only the
  // terminal test fills in argv itself.
  ProcessRun Drov(std::vector<std::string> args) const { return RunDrov(args, Spec({})); }

  TempDir temp_;
};

// The exact report fixes the order as well as the wording: Claude's entries come first, so its
// `filesystem` is accepted and the Codex entry of the same name becomes the conflict.
TEST_F(McpImportTest, ImportsFromBothAgentsOnceAndListsThem) {
  ProcessRun first = Drov({"mcp", "import"});
  EXPECT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(first.out,
            "[claude/global]\n"
            "  - skipped drov (Drov self-entry)\n"
            "  + imported filesystem\n"
            "  ! skipped github (env map contains raw values that cannot be imported safely)\n"
            "  + imported linear\n"
            "  = skipped socket (unsupported transport type: websocket)\n"
            "  = skipped fs-again (duplicate connection)\n"
            "[codex/global]\n"
            "  + imported docs\n"
            "  + imported search\n"
            "  = skipped leaky (bearer_token contains a raw secret; use env:VAR_NAME or file:/path/to/file instead)\n"
            "  - skipped drov (Drov self-entry)\n"
            "  ~ skipped filesystem (conflict \u2014 same name already accepted from another source)\n");
  // The environment comes along as the reference it is.
  EXPECT_NE(ReadFile(ServersFile()).find("\"env\":{\"DOCS_TOKEN\":\"env:DOCS_TOKEN\"}"), std::string::npos);
  struct stat info;
  ASSERT_EQ(::stat(ServersFile().c_str(), &info), 0);
  // The mask drops the file type bits; what remains must be read and write for the owner and
  // nothing for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Kept for two uses: the search for secrets below, and the comparison after the second import.
  const std::string written = ReadFile(ServersFile());
  // These belong to entries the import must refuse, so they may appear neither in the stored file
  // nor in the report that explains the refusal.
  for (const char* secret : {"ghp_notarealtoken", "sk-live-notreal"}) {
    EXPECT_EQ(written.find(secret), std::string::npos);
    EXPECT_EQ(first.out.find(secret), std::string::npos);
  }

  // Reads the store back through Drov itself. The rows follow import order, and the path with a
  // space keeps its quotes, so it is still one argument.
  EXPECT_EQ(Drov({"mcp", "list"}).out,
            "  filesystem  Stdio           npx -y @modelcontextprotocol/server-filesystem '/tmp/shared dir'  NoneAuth\n"
            "  linear      HttpAutoDetect  https://mcp.linear.app/mcp                                        BearerAuth\n"
            "  docs        Stdio           npx -y docs-server --flag=a,b                                     NoneAuth\n"
            "  search      HttpAutoDetect  https://search.example.com/mcp                                    BearerAuth\n");

  // The store now holds the four servers, so the same settings must lead to skips and still exit
  // with 0.
  ProcessRun second = Drov({"mcp", "import"});
  EXPECT_EQ(second.exit_code, 0);
  for (const char* name : {"filesystem", "linear", "docs", "search"}) {
    EXPECT_NE(second.out.find(std::string("= skipped ") + name + " (already present)"), std::string::npos)
        << second.out;
  }
  // Comparing the whole text also catches duplicated, reordered or reformatted entries, which a
  // search for names would miss.
  EXPECT_EQ(ReadFile(ServersFile()), written);
}

// The capitals in `CODEX` show that agent names match regardless of case, and the missing Claude
// section shows that `--agent` limits what is reported.
TEST_F(McpImportTest, DryRunWritesNothing) {
  ProcessRun dry = Drov({"mcp", "import", "--dry-run", "--agent", "CODEX"});
  EXPECT_EQ(dry.exit_code, 0) << dry.err;
  EXPECT_TRUE(dry.out.starts_with("Dry run \u2014 no servers will be written.\n[codex/global]\n  + imported docs\n"))
      << dry.out;
  EXPECT_EQ(dry.out.find("[claude"), std::string::npos);
  EXPECT_FALSE(fs::exists(ServersFile()));
}

TEST_F(McpImportTest, OptionErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The cases also fix the order of the checks. With both a bad agent and a bad scope, the agent
  // is reported. `PROJECT` is accepted as a scope whatever its case, so it gets as far as the
  // missing root, and a root of three spaces counts as missing.
  const std::vector<Case> cases = {
      {{"--agent", "copilot"}, "error: UnknownAgent: 'copilot' is not a known agent. Use claude, codex, or all.\n"},
      {{"--agent", "copilot", "--scope", "nope"},
       "error: UnknownAgent: 'copilot' is not a known agent. Use claude, codex, or all.\n"},
      {{"--scope", "Projects"}, "error: InvalidOption: 'Projects' is not a valid scope. Use global, project, or all.\n"},
      {{"--scope", "PROJECT"}, "error: MissingOption: --project-root is required when --scope is project or all.\n"},
      {{"--scope", "all", "--project-root", "   "},
       "error: MissingOption: --project-root is required when --scope is project or all.\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"mcp", "import"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProcessRun run = Drov(args);
    EXPECT_EQ(run.exit_code, 1) << c.err;
    EXPECT_EQ(run.err, c.err);
    // An option error must come before any section of the report is printed.
    EXPECT_EQ(run.out, "");
  }
}

// Separates two outcomes: a servers file that cannot be read or is invalid ends the import with 1
// and stays as it was, while a broken settings file costs only its own entries.
TEST_F(McpImportTest, FailuresWriteNothing) {
  temp_.Write("store/mcp-servers.json", "{not json");
  ProcessRun unreadable = Drov({"mcp", "import"});
  EXPECT_EQ(unreadable.exit_code, 1);
  EXPECT_TRUE(unreadable.err.starts_with("error: ImportFailed: Failed to parse mcp-servers.json: ")) << unreadable.err;
  EXPECT_EQ(ReadFile(ServersFile()), "{not json");

  // Well-formed JSON that breaks a rule, TLS options on a stdio server, so it passes the parser
  // and is stopped by validation. The message names the entry and its field.
  const std::string invalid =
      R"({"servers":[{"name":"bad","transport":"stdio","endpoint":"npx","tls":{"caCertPath":"/ca.pem"}}]})";
  temp_.Write("store/mcp-servers.json", invalid);
  ProcessRun rejected = Drov({"mcp", "import"});
  EXPECT_EQ(rejected.exit_code, 1);
  EXPECT_EQ(rejected.err, "error: ImportFailed: bad.Tls: TLS options are not valid for stdio transport.\n");
  EXPECT_EQ(ReadFile(ServersFile()), invalid);

  // A settings file that does not parse is one skipped line; the rest goes on.
  temp_.Write("home/.claude/settings.json", "{\"mcpServers\": {}, // trailing\n}");
  // With the invalid servers file still in place, this run would fail as the last one did and
  // never show how broken settings are handled.
  fs::remove(ServersFile());
  // The expected column 20 is the first slash of the comment: `{"mcpServers": {},` fills columns 1
  // to 18 and a space takes column 19.
  ProcessRun skipped = Drov({"mcp", "import"});
  EXPECT_EQ(skipped.exit_code, 0) << skipped.err;
  // Named by its path, with where it breaks.
  EXPECT_TRUE(skipped.out.starts_with("[claude/global]\n  ! skipped " +
                                      (temp_.path() / "home/.claude/settings.json").string() +
                                      " (Invalid JSON: parse error at line 1, column 20: "))
      << skipped.out;
  EXPECT_NE(skipped.out.find("; nothing in it was imported)\n"), std::string::npos) << skipped.out;
  EXPECT_NE(skipped.out.find("[codex/global]\n  + imported docs\n"), std::string::npos) << skipped.out;
}

// What Codex and Claude Code offer beyond Drov's servers: the dry run
// lists exactly what the real run then does, an entry Drov cannot use is
// skipped alone with its reason, a server switched off stays off, and
// what cannot be carried is named on the entry's line.
TEST_F(McpImportTest, TheDryRunSaysWhatTheRealRunDoes) {
  // Empties the file the constructor wrote, so the Claude section comes from `.claude.json` alone.
  temp_.Write("home/.claude/settings.json", "{}");
  temp_.Write("home/.claude.json", ReadFile(Fixture("mcp/import/claude-expanded-url.json")));
  temp_.Write("codex/config.toml", ReadFile(Fixture("mcp/import/codex-unusual.toml")));
  // One string serves both runs; the dry run may differ only by the line in front of it.
  const std::string report =
      "[claude/global]\n"
      "  + imported alpha\n"
      "  + imported beta\n"
      "  = skipped expandedurl (url uses ${\u2026}, which Claude Code expands when it starts the "
      "server and Drov "
      "does not; add the server with the value itself)\n"
      "  + imported gamma\n"
      "  ! skipped relative (not a server Drov can use: Transport.Endpoint: Endpoint '/mcp' is not "
      "a valid absolute "
      "URI.)\n"
      "  + imported delta\n"
      "[codex/global]\n"
      "  = skipped off (switched off in Codex (enabled = false))\n"
      "  + imported docs (not carried: cwd, enabled_tools, tools)\n"
      "  + imported legacy\n";
  // The dry run has to come first: after a real import the same names would be reported as already
  // present. The check that no file exists confirms that the real run starts from the same state.
  const ProcessRun dry = Drov({"mcp", "import", "--dry-run"});
  EXPECT_EQ(dry.exit_code, 0) << dry.err;
  EXPECT_EQ(dry.out, "Dry run \u2014 no servers will be written.\n" + report);
  EXPECT_FALSE(fs::exists(ServersFile()));

  const ProcessRun real = Drov({"mcp", "import"});
  EXPECT_EQ(real.exit_code, 0) << real.err;
  EXPECT_EQ(real.out, report);
  const std::string written = ReadFile(ServersFile());
  // Searching for the quoted `name` member matches entries only; a bare `off` or `docs` could also
  // turn up inside an endpoint or another value.
  for (const char* name : {"alpha", "beta", "gamma", "delta", "docs", "legacy"}) {
    EXPECT_NE(written.find(std::string("\"name\":\"") + name + "\""), std::string::npos) << name;
  }
  for (const char* name : {"expandedurl", "relative", "off"}) {
    EXPECT_EQ(written.find(std::string("\"name\":\"") + name + "\""), std::string::npos) << name;
  }
  // Codex's start-up and tool time-outs, in whole seconds rounded up.
  EXPECT_NE(written.find("\"endpoint\":\"npx -y docs-server\",\"auth\":{\"type\":\"none\""),
            std::string::npos)
      << written;
  EXPECT_NE(written.find("\"connectTimeoutSeconds\":20,\"requestTimeoutSeconds\":91"),
            std::string::npos)
      << written;
  // A time-out without a value is stored as an explicit null, so the member must be present even
  // then.
  EXPECT_NE(written.find("\"connectTimeoutSeconds\":2,\"requestTimeoutSeconds\":null"),
            std::string::npos)
      << written;
}

// A file the agent itself would refuse is named with where it breaks, and
// nothing of it is imported, not even its good entries.
TEST_F(McpImportTest, AFileThatDoesNotParseIsNamedAndNothingOfItImported) {
  // `target` is relative to the temporary directory and used twice: as the place the broken
  // fixture is copied to and as the path the report must name.
  const struct {
    const char* agent;
    const char* fixture;
    const char* target;
    const char* reason;
  } cases[] = {
      {"codex", "mcp/import/codex-unterminated.toml", "codex/config.toml",
       "not valid TOML at line 6, column 11: the string is not closed on its line"},
      {"codex", "mcp/import/codex-duplicate-table.toml", "codex/config.toml",
       "not valid TOML at line 7, column 1: the table [mcp_servers.ok] is defined twice"},
      {"claude", "mcp/import/claude-trailing-comma.json", "home/.claude.json",
       "Invalid JSON: parse error at line 4, column 3: syntax error while parsing object key - "
       "unexpected '}'; "
       "expected string literal"},
  };
  // The expected text has the skipped line directly under the section header, so the other Claude
  // file must contribute nothing.
  temp_.Write("home/.claude/settings.json", "{}");
  for (const auto& c : cases) {
    temp_.Write(c.target, ReadFile(Fixture(c.fixture)));
    // Both modes must print the same line. The real run is what gives the check after this loop
    // its meaning, since a dry run would leave no file anyway.
    for (const bool dry_run : {true, false}) {
      // Broken files from earlier cases stay on disk; naming the agent keeps the Codex one out of
      // the Claude case.
      std::vector<std::string> args = {"mcp", "import", "--agent", c.agent};
      if (dry_run) args.push_back("--dry-run");
      const ProcessRun run = Drov(args);
      // An unreadable settings file is reported but does not make the command fail.
      EXPECT_EQ(run.exit_code, 0) << run.err;
      EXPECT_NE(run.out.find(std::string("[") + c.agent + "/global]\n  ! skipped " +
                             (temp_.path() / c.target).string() + " (" + c.reason +
                             "; nothing in it was imported)\n"),
                std::string::npos)
          << run.out;
      EXPECT_EQ(run.out.find("+ imported"), std::string::npos) << run.out;
    }
    EXPECT_FALSE(fs::exists(ServersFile())) << c.fixture;
  }
}

// Project files come with a repository, so their entries need consent. Without a terminal to ask
// at, they are skipped with exit code 0, and no servers file is created.
TEST_F(McpImportTest, ProjectEntriesNeedAYesAtATerminal) {
  ProcessRun piped = Drov({"mcp", "import", "--scope", "project", "--project-root", Repo()});
  EXPECT_EQ(piped.exit_code, 0) << piped.err;
  EXPECT_EQ(piped.out, "[claude/project]\n  ! skipped repo-tool (project entry not confirmed)\n");
  EXPECT_FALSE(fs::exists(ServersFile()));

  // At a terminal the entries are shown and a "y" lets them in.
  RunSpec spec = Spec({"python3", "-c", R"PY(
import os, pty, sys
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], sys.argv[1:])
out, answered = b"", False
while True:
    try:
        data = os.read(fd, 1024)
    except OSError:
        break
    if not data:
        break
    out += data
    if not answered and b"[y/N]: " in out:
        os.write(fd, b"Y\n")
        answered = True
_, status = os.waitpid(pid, 0)
sys.stdout.write(out.decode().replace("\r\n", "\n"))
sys.exit(os.waitstatus_to_exitcode(status))
)PY",
                       DROV_BINARY, "mcp", "import", "--scope", "project", "--project-root", Repo()});
  // The script gives Drov a pseudo-terminal, because a pipe would lead to the unconfirmed skip
  // above. It collects output until the prompt appears, answers `Y` once, and reads on until the
  // terminal closes. It then turns the terminal's `\r\n` back into `\n` and passes on Drov's exit
  // code, so the checks below work as for a direct run.
  ProcessRun terminal = RunProcess(spec);
  EXPECT_EQ(terminal.exit_code, 0) << terminal.err << terminal.out;
  // The command an entry would run must be shown before the question, together with the count and
  // the project root, so the answer is an informed one.
  EXPECT_NE(terminal.out.find("  claude repo-tool: node tools/mcp.js\n"
                              "Import 1 server(s) from project files of " +
                              Repo() + "? [y/N]: "),
            std::string::npos)
      << terminal.out;
  EXPECT_NE(terminal.out.find("[claude/project]\n  + imported repo-tool\n"), std::string::npos) << terminal.out;
  // The report alone would not prove the import, so the stored file is checked for the entry too.
  EXPECT_NE(ReadFile(ServersFile()).find("\"repo-tool\""), std::string::npos);
}

}  // namespace
}  // namespace drov::testing

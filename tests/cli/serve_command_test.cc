/*
 * Feeds newline-delimited JSON-RPC to `drov serve` on standard input and checks what it has
 * written by the time it exits at end of input. The helpers build that input: a handshake with id
 * 1, then requests numbered from 2. Messages splits the output into JSON values, and TextOf picks
 * an answer by id, so its callers do not depend on the order of answers. Where state has to
 * outlive a run, the runs share one DROV_STORAGE_PATH, and the evidence_records rows in its
 * database show which calls were recorded.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "infrastructure/storage/storage_test_support.h"
#include "test_support.h"

namespace drov::testing {
namespace {

using nlohmann::json;

// Compared by order as well as by content, so a tool added to or moved in the server's listing
// must change at the same place here. The count of 7 in the first test goes with it.
const std::vector<std::string> kAllTools = {"drov_session", "drov_shell",    "drov_read", "drov_search",
                                            "drov_code",    "drov_compress", "drov_mcp"};

// dump() without an indent writes no line breaks and escapes those inside strings, so one message
// is exactly one line.
std::string Line(const json& message) { return message.dump() + "\n"; }

// Only the first of the two messages is a request. The notification has no id and gets no answer,
// so this text adds one answer to a run.
std::string Initialize() {
  return Line({{"jsonrpc", "2.0"},
               {"id", 1},
               {"method", "initialize"},
               {"params",
                {{"protocolVersion", "2025-06-18"},
                 {"capabilities", json::object()},
                 {"clientInfo", {{"name", "t"}, {"version", "1"}}}}}}) +
         Line({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
}

// The id must be unique within a run and differ from the handshake's 1, because TextOf returns the
// first answer that bears it.
std::string SessionCall(int id, const json& arguments) {
  return Line({{"jsonrpc", "2.0"},
               {"id", id},
               {"method", "tools/call"},
               {"params", {{"name", "drov_session"}, {"arguments", arguments}}}});
}

/// Every line of standard output as a message; a line that is not JSON
/// fails the test (nothing but protocol may reach standard output).
std::vector<json> Messages(const ProcessRun& run) {
  std::vector<json> messages;
  size_t start = 0;
  while (start < run.out.size()) {
    size_t end = run.out.find('\n', start);
    // A last line without a newline is taken up to the end of the output; `start` then becomes
    // size + 1 and the loop stops.
    if (end == std::string::npos) end = run.out.size();
    // The last argument turns exceptions off: bad text comes back as a discarded value, so the
    // check below can print the line. A blank line counts as bad too.
    json message = json::parse(run.out.substr(start, end - start), nullptr, false);
    EXPECT_FALSE(message.is_discarded()) << "not a protocol line: " << run.out.substr(start, end - start);
    EXPECT_EQ(message.value("jsonrpc", ""), "2.0");
    messages.push_back(message);
    start = end + 1;
  }
  return messages;
}

/// The answer text of the call with `id`.
std::string TextOf(const std::vector<json>& messages, int id) {
  for (const auto& m : messages) {
    // Each message must have an id, since operator[] on a const json does not add a missing key.
    if (m["id"] == id) return m["result"]["content"][0]["text"].get<std::string>();
  }
  // Fatal assertions need a void function, so this records the failure and returns empty text for
  // the caller to compare.
  ADD_FAILURE() << "no answer to " << id;
  return "";
}

std::vector<std::string> ListedTools(const std::vector<std::string>& options) {
  std::vector<std::string> args = {"serve"};
  args.insert(args.end(), options.begin(), options.end());
  RunSpec spec;
  spec.stdin_text = Initialize() + Line({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/list"}});
  ProcessRun run = RunDrov(args, spec);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::string> names;
  for (const auto& m : Messages(run)) {
    if (m["id"] != 2) continue;
    for (const auto& tool : m["result"]["tools"]) names.push_back(tool["name"]);
  }
  return names;
}

TEST(ServeCommandTest, AnswersTheHandshakeAndTheListingThenExitsAtEndOfInput) {
  RunSpec spec;
  spec.stdin_text = Initialize() + Line({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/list"}});
  ProcessRun run = RunDrov({"serve"}, spec);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<json> messages = Messages(run);
  // Three lines go in and two answers come out. The check is fatal because the lines below index
  // both answers.
  ASSERT_EQ(messages.size(), 2u) << run.out;
  EXPECT_EQ(messages[0]["result"]["protocolVersion"], "2025-06-18");
  EXPECT_EQ(messages[0]["result"]["serverInfo"]["name"], "drov");
  EXPECT_EQ(messages[0]["result"]["serverInfo"]["version"], DROV_VERSION);
  EXPECT_EQ(messages[1]["result"]["tools"].size(), 7u);
  // Clients base approval policies on the tools' annotations.
  std::map<std::string, json> annotations;
  for (const auto& tool : messages[1]["result"]["tools"]) {
    // A tool without annotations is stored as null, which the last loop tells apart from one that
    // has hints.
    annotations[tool["name"]] = tool.value("annotations", json());
  }
  // The parentheses keep the macro from splitting its arguments at the commas inside the braces.
  EXPECT_EQ(annotations["drov_shell"], (json{{"readOnlyHint", false}, {"destructiveHint", true}}));
  for (const char* name : {"drov_read", "drov_search", "drov_compress"}) {
    EXPECT_EQ(annotations[name], (json{{"readOnlyHint", true}})) << name;
  }
  for (const char* name : {"drov_code", "drov_mcp", "drov_session"}) {
    EXPECT_TRUE(annotations[name].is_null()) << name;
  }
}

// Hostile input [label: hostile]
TEST(ServeCommandTest, BadInputIsAnsweredAndTheSessionGoesOn) {
  // `id` is what the answer must carry, null where none could be taken from the line. Code 0
  // stands for a ping answered with an empty result.
  struct Case {
    std::string line;
    json id;
    int code;
  };
  // The codes are JSON-RPC's: -32700 parse error, -32600 invalid request, -32601 unknown method,
  // -32602 invalid parameters. A rejected request keeps its id where that was readable: the wrong
  // version still answers 2, and the call with 300000 nested brackets in its arguments still
  // answers "d". The line padded past 16 MiB answers null although it holds id 3. The closing ping
  // shows that the server still works after all of them.
  const Case cases[] = {
      {"this is not json", nullptr, -32700},
      {R"({"jsonrpc":"2.0","id":"s","method":"ping"})", "s", 0},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", nullptr, -32600},
      {R"({"jsonrpc":"2.1","id":2,"method":"ping"})", 2, -32600},
      {"{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"ping\",\"pad\":\"" + std::string(16 * 1024 * 1024, 'x') + "\"}",
       nullptr, -32600},
      // Nested far past the limit: the id is read only where it stands at the top.
      {R"({"jsonrpc":"2.0","id":)" + std::string(50000, '[') + std::string(50000, ']') + R"(,"method":"ping"})",
       nullptr, -32600},
      {R"({"jsonrpc":"2.0","id":"d","method":"tools/call","params":{"name":"drov_read","arguments":{"path":)" +
           std::string(300000, '[') + std::string(300000, ']') + "}}}",
       "d", -32600},
      {R"({"jsonrpc":"2.0","id":4,"method":"prompts/list"})", 4, -32601},
      {R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"drov_nothing"}})", 5, -32602},
      {R"({"jsonrpc":"2.0","id":6,"method":"ping"})", 6, 0},
  };
  RunSpec spec;
  // No handshake precedes these lines, and each ends in CRLF, so the carriage return must not
  // spoil the parsing.
  for (const auto& c : cases) spec.stdin_text += c.line + "\r\n";
  ProcessRun run = RunDrov({"serve"}, spec);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<json> messages = Messages(run);
  ASSERT_EQ(messages.size(), std::size(cases)) << run.out;
  // Answers are paired with cases by position, so here they must come in input order.
  for (size_t i = 0; i < messages.size(); ++i) {
    // Cut to 80 characters, because one of the lines is over 16 MiB long.
    SCOPED_TRACE(cases[i].line.substr(0, 80));
    EXPECT_EQ(messages[i]["id"], cases[i].id);
    if (cases[i].code == 0) {
      EXPECT_EQ(messages[i]["result"], json::object());
    } else {
      EXPECT_EQ(messages[i]["error"]["code"], cases[i].code);
    }
  }
  // Index 8 is the drov_nothing case; a case inserted before it shifts this number.
  EXPECT_EQ(messages[8]["error"]["message"], "Unknown tool: drov_nothing");
}

TEST(ServeCommandTest, ToolFilterAdmitsExactNamesInTableOrder) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> tools;
  };
  // A bare --tool filters nothing, while a name in the wrong case matches nothing and leaves an
  // empty list. One --tool may take several names, and unknown or repeated names add no entry. The
  // order given does not matter: search before read still lists read first.
  const Case cases[] = {
      {{}, kAllTools},
      {{"--tool"}, kAllTools},
      {{"--tool", "drov_read", "--tool", "drov_search"}, {"drov_read", "drov_search"}},
      {{"--tool", "drov_search", "drov_read"}, {"drov_read", "drov_search"}},
      {{"--tool", "DROV_SHELL"}, {}},
      {{"--tool", "drov_mcp", "nothing", "drov_mcp", "--read-only"}, {"drov_mcp"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    EXPECT_EQ(ListedTools(c.options), c.tools);
  }
}

TEST(ServeCommandTest, SessionToolWorksInAProjectAndRecordsEveryCall) {
  TempDir project;
  project.Write(".git/HEAD", "ref: refs/heads/main\n");
  TempDir data;
  RunSpec spec;
  spec.cwd = project.path();
  // The four calls run in separate processes, so the session and its checkpoint carry over only
  // through this directory.
  spec.env["DROV_STORAGE_PATH"] = data.path().string();
  // One call per session: calls of one session run side by side.
  spec.stdin_text = Initialize() + SessionCall(2, {{"action", "init"}});
  ProcessRun init = RunDrov({"serve"}, spec);
  const std::string ready = TextOf(Messages(init), 2);
  ASSERT_EQ(ready.rfind("SUMMARY\nSession ready: ", 0), 0u) << ready << init.err;
  // "SUMMARY\n" is 8 characters and "Session ready: " is 15, so the id starts at 23; its text form
  // is 36 long.
  const std::string id = ready.substr(23, 36);
  EXPECT_EQ(ready, "SUMMARY\nSession ready: " + id + "\n\nDETAILS\nProject root: " + project.path().string());

  std::string upper = id;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // An id in capitals and braces must attach to the same session, and the answer shows it in its
  // plain form again.
  spec.stdin_text = Initialize() + SessionCall(3, {{"action", "attach"}, {"sessionId", "{" + upper + "}"}});
  EXPECT_EQ(TextOf(Messages(RunDrov({"serve"}, spec)), 3), "SUMMARY\nAttached to session " + id);

  spec.stdin_text = Initialize() + SessionCall(4, {{"action", "checkpoint"}});
  EXPECT_EQ(TextOf(Messages(RunDrov({"serve"}, spec)), 4).rfind("SUMMARY\nCheckpoint recorded at ", 0), 0u);

  spec.stdin_text = Initialize() + SessionCall(5, json::object());
  const std::string status = TextOf(Messages(RunDrov({"serve"}, spec)), 5);
  EXPECT_NE(status.find("Active session: " + id), std::string::npos) << status;
  EXPECT_NE(status.find("\nLast checkpoint: "), std::string::npos) << status;

  const std::string db = (data.path() / "drov.db").string();
  // Arguments are stored as they were sent, braces and capitals included, except that the empty
  // object of the last call is stored with its default action, status.
  EXPECT_EQ(QueryColumn(db, "SELECT json_extract(payload_json, '$.args') FROM evidence_records ORDER BY recorded_at"),
            (std::vector<std::string>{R"({"action":"init"})",
                                      R"({"action":"attach","sessionId":"{)" + upper + R"(}"})",
                                      R"({"action":"checkpoint"})", R"({"action":"status"})"}));
  // One distinct id, equal to the smallest, means that all the rows belong to this session.
  EXPECT_EQ(QueryOne(db, "SELECT COUNT(DISTINCT session_id) || ' ' || MIN(session_id) FROM evidence_records"),
            "1 " + id);

  // Read-only: the mutating actions are refused and leave no row.
  spec.stdin_text = Initialize() + SessionCall(6, {{"action", "init"}}) +
                    SessionCall(7, {{"action", "attach"}, {"sessionId", id}}) +
                    SessionCall(8, {{"action", "checkpoint"}});
  std::vector<json> refused = Messages(RunDrov({"serve", "--read-only"}, spec));
  EXPECT_EQ(TextOf(refused, 6), "SUMMARY\nRead-only mode: action 'init' is not permitted.");
  EXPECT_EQ(TextOf(refused, 7), "SUMMARY\nRead-only mode: action 'attach' is not permitted.");
  EXPECT_EQ(TextOf(refused, 8), "SUMMARY\nRead-only mode: action 'checkpoint' is not permitted.");
  // Still the init, attach, checkpoint and status rows from the runs above.
  EXPECT_EQ(QueryOne(db, "SELECT COUNT(*) FROM evidence_records"), "4");
}

TEST(ServeCommandTest, ToolsStillAnswerWithAnUnusableDataDirectory) {
  TempDir dir;
  // A regular file where the data directory should be, so no database can be opened beneath it.
  const auto file = dir.Write("not-a-directory", "x");
  RunSpec spec;
  spec.env["DROV_STORAGE_PATH"] = file.string();
  spec.stdin_text = Initialize() + SessionCall(2, {{"action", "status"}}) +
                    Line({{"jsonrpc", "2.0"},
                          {"id", 3},
                          {"method", "tools/call"},
                          {"params", {{"name", "drov_shell"}, {"arguments", {{"command", "echo answered"}}}}}});
  ProcessRun run = RunDrov({"serve"}, spec);
  EXPECT_EQ(run.exit_code, 0);
  std::vector<json> messages = Messages(run);
  EXPECT_EQ(TextOf(messages, 2), "SUMMARY\nNo active session.");
  EXPECT_EQ(TextOf(messages, 3).rfind("SUMMARY\nCommand completed (exit 0).\n\nDETAILS\nanswered\n\nSTATS\n", 0), 0u)
      << TextOf(messages, 3);
  // The storage failure shows up on standard error only; the exit code stays 0 and both calls are
  // answered.
  EXPECT_NE(run.err.find("session not resolved, recording with empty ID: "), std::string::npos) << run.err;
}

}  // namespace
}  // namespace drov::testing

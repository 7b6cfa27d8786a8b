// `drov serve` as real MCP clients see it: the TypeScript SDK's stdio client
// and the Inspector's command line, both pinned in tests/peers.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "infrastructure/storage/storage_test_support.h"
#include "test_support.h"

namespace drov::testing {
namespace {

using nlohmann::json;

const std::filesystem::path kPeers = DROV_PEERS;

/// Fails the test (never skips it) when a pinned peer is not installed.
bool PeerInstalled(const std::filesystem::path& relative) {
  if (std::filesystem::exists(kPeers / relative)) return true;
  ADD_FAILURE() << "test peer missing: " << (kPeers / relative) << " (run scripts/setup.sh --tests)";
  return false;
}

// `spec` is taken by value, so a caller can use the same one for several runs. Any argv already in
// it is replaced.
ProcessRun RunNode(std::vector<std::string> args, RunSpec spec) {
  spec.argv = {"node", "--require", std::string(DROV_TEST_TOOLS) + "/loopback_listen.cjs"};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  // HOME falls back to the working directory, which keeps node and drov away from the real home.
  // Reading the count on the right while writing on the left is well defined: since C++17 the
  // right side of an assignment is evaluated first, so the lookup on the left has not yet added an
  // empty HOME.
  spec.env["HOME"] = spec.env.count("HOME") ? spec.env["HOME"] : spec.cwd.string();
  return RunProcess(spec);
}

// Carries no id; the client script returns results in the order of the calls.
json SessionCall(const json& arguments) { return {{"name", "drov_session"}, {"arguments", arguments}}; }

TEST(ServePeersTest, SdkClientManagesTheSessionAndEveryCallIsRecorded) {
  // PeerInstalled has already recorded the failure, so returning here ends the test as failed, not
  // as skipped.
  if (!PeerInstalled("node_modules/@modelcontextprotocol/sdk/package.json")) return;
  TempDir project;
  project.Write(".git/HEAD", "ref: refs/heads/main\n");
  TempDir data;
  RunSpec spec;
  spec.cwd = project.path();
  spec.env["DROV_STORAGE_PATH"] = data.path().string();
  const std::string client = (kPeers / "sdk_client.mjs").string();

  // Four calls through one server, with status first to show that a session is active before any
  // init. The closing empty call falls back to status and must see the checkpoint made just before
  // it.
  json calls = json::array({SessionCall({{"action", "status"}}), SessionCall({{"action", "init"}}),
                            SessionCall({{"action", "checkpoint"}}), SessionCall(json::object())});
  ProcessRun run = RunNode({client, DROV_BINARY, "[]", calls.dump()}, spec);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  json out = json::parse(run.out);
  EXPECT_EQ(out["server"]["name"], "drov");
  EXPECT_EQ(out["tools"].size(), 7u);
  const json& results = out["results"];
  const std::string status = results[0]["text"];
  ASSERT_EQ(status.rfind("SUMMARY\nActive session: ", 0), 0u) << status;
  // "SUMMARY\n" takes 8 characters and "Active session: " 16, so the 36-character id starts at 24.
  const std::string id = status.substr(24, 36);
  // init must return the session that was already active, not open another.
  EXPECT_EQ(results[1]["text"], "SUMMARY\nSession ready: " + id + "\n\nDETAILS\nProject root: " +
                                    project.path().string());
  EXPECT_EQ(results[2]["text"].get<std::string>().rfind("SUMMARY\nCheckpoint recorded at ", 0), 0u);
  EXPECT_NE(results[3]["text"].get<std::string>().find("\nLast checkpoint: "), std::string::npos);

  std::string upper = "{" + id + "}";
  // toupper leaves the braces and digits as they are. The cast matters because a negative char is
  // not a valid argument for it.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  calls = json::array({SessionCall({{"action", "attach"}, {"sessionId", upper}})});
  // A second run with the same data directory, so attach has to find the session in the database.
  run = RunNode({client, DROV_BINARY, "[]", calls.dump()}, spec);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(json::parse(run.out)["results"][0]["text"], "SUMMARY\nAttached to session " + id);

  const std::string db = (data.path() / "drov.db").string();
  // Four calls from the first run and one from the second. The next query gives the same number
  // for this id alone, so no row belongs to another session.
  EXPECT_EQ(QueryOne(db, "SELECT COUNT(*) FROM evidence_records"), "5");
  EXPECT_EQ(QueryOne(db, "SELECT COUNT(*) FROM evidence_records WHERE session_id = '" + id + "'"), "5");

  calls = json::array({SessionCall({{"action", "init"}}), SessionCall({{"action", "attach"}, {"sessionId", id}}),
                       SessionCall({{"action", "checkpoint"}})});
  run = RunNode({client, DROV_BINARY, R"(["--read-only"])", calls.dump()}, spec);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const json refused = json::parse(run.out)["results"];
  int i = 0;
  // The actions stand in the order of the calls above, because `i` walks the results alongside
  // them.
  for (const char* action : {"init", "attach", "checkpoint"}) {
    const json& result = refused[i++];
    EXPECT_EQ(result["text"], std::string("SUMMARY\nRead-only mode: action '") + action + "' is not permitted.");
    EXPECT_EQ(result["isError"], true);
  }
  // Unchanged at 5: none of the three refused calls was recorded.
  EXPECT_EQ(QueryOne(db, "SELECT COUNT(*) FROM evidence_records"), "5");
}

TEST(ServePeersTest, InspectorListsTheToolsInTableOrder) {
  const std::filesystem::path cli = "node_modules/@modelcontextprotocol/inspector/cli/build/cli.js";
  if (!PeerInstalled(cli)) return;
  TempDir home;
  struct Case {
    std::vector<std::string> serve_options;
    std::vector<std::string> tools;
  };
  // The second case names search before read and expects read first, so the order comes from the
  // server's table and not from the options.
  const Case cases[] = {
      {{}, {"drov_session", "drov_shell", "drov_read", "drov_search", "drov_code", "drov_compress", "drov_mcp"}},
      // The other filter forms are covered over plain pipes; this peer is slow to start.
      {{"--tool", "drov_search", "drov_read"}, {"drov_read", "drov_search"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.serve_options));
    // The "--" ends the Inspector's own options. What follows is the server's command line, so a
    // --tool added after it goes to `drov serve`.
    std::vector<std::string> args = {(kPeers / cli).string(), "--cli", "--method", "tools/list", "--", DROV_BINARY,
                                      "serve"};
    args.insert(args.end(), c.serve_options.begin(), c.serve_options.end());
    RunSpec spec;
    // This directory also becomes HOME, since RunNode finds none in `env`.
    spec.cwd = home.path();
    spec.env["DROV_STORAGE_PATH"] = (home.path() / "data").string();
    ProcessRun run = RunNode(args, spec);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::string> names;
    const json listed = json::parse(run.out);
    for (const auto& tool : listed["tools"]) names.push_back(tool["name"]);
    // Compares whole vectors, so a tool that is missing, extra or out of place fails.
    EXPECT_EQ(names, c.tools);
  }
}

TEST(ServePeersTest, InspectorRunsAShellCommandInTheProject) {
  const std::filesystem::path cli = "node_modules/@modelcontextprotocol/inspector/cli/build/cli.js";
  if (!PeerInstalled(cli)) return;
  TempDir project;
  RunSpec git;
  // A real repository is needed, because the command run through the tool is `git status`.
  git.argv = {"git", "init", "-q", "."};
  git.cwd = project.path();
  ASSERT_EQ(RunProcess(git).exit_code, 0);
  RunSpec spec;
  spec.cwd = project.path();
  // Inside .git the server's files do not show up as untracked, so `git status` reports nothing of
  // them.
  spec.env["DROV_STORAGE_PATH"] = (project.path() / ".git" / "drov-data").string();
  // Here the server's command comes first and the Inspector's options after it, the reverse of the
  // listing test. The tool's argument is passed as key=value.
  ProcessRun run = RunNode({(kPeers / cli).string(), "--cli", DROV_BINARY, "serve", "--method", "tools/call",
                            "--tool-name", "drov_shell", "--tool-arg", "command=git status"},
                           spec);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const json result = json::parse(run.out);
  const std::string text = result["content"][0]["text"];
  EXPECT_EQ(text.rfind("SUMMARY\nCommand completed (exit 0).\n\nDETAILS\n", 0), 0u) << text;
  EXPECT_NE(text.find("\n\nSTATS\ntokens="), std::string::npos) << text;
  // The duration closes the answer, so the text has to end in its unit with no newline after it.
  EXPECT_TRUE(text.ends_with("ms")) << text;
  // isError may be absent from a successful result. contains() is asked first because operator[]
  // on a const json needs the key to exist.
  EXPECT_FALSE(result.contains("isError") && result["isError"] == true);
}

}  // namespace
}  // namespace drov::testing

namespace drov::testing {
namespace {

TEST(ServePeersTest, ProxyToolReachesUpstreamServersAndHidesSecrets) {
  if (!PeerInstalled("node_modules/@modelcontextprotocol/server-everything/dist/index.js")) return;
  TempDir data;
  const std::string test = "node " + (kPeers / "test_server.mjs").string();
  // Three entries: "every" is the SDK's sample server, while "test" and "sec" start the same
  // script and differ only in that "sec" has a bearer token. The tokenRef names an environment
  // variable, so the file holds no token itself.
  json servers = {
      {"servers",
       {{{"name", "every"},
         {"transport", "stdio"},
         {"endpoint",
          "node " + (kPeers / "node_modules/@modelcontextprotocol/server-everything/dist/index.js").string() +
              " stdio"}},
        {{"name", "test"}, {"transport", "stdio"}, {"endpoint", test}},
        {{"name", "sec"},
         {"transport", "stdio"},
         {"endpoint", test},
         {"auth", {{"type", "bearer"}, {"tokenRef", "env:DROV_TEST_SECRET"}}}}}}};
  // The server list is written into the data directory before the first run, under the same path
  // that DROV_STORAGE_PATH names below.
  data.Write("mcp-servers.json", servers.dump());
  RunSpec spec;
  spec.cwd = data.path();
  spec.env["DROV_STORAGE_PATH"] = data.path().string();
  spec.env["DROV_TEST_SECRET"] = "s3cr3t-value";
  auto call = [](json arguments) { return json{{"name", "drov_mcp"}, {"arguments", arguments}}; };
  // Results are read by position, 0 to 7, so a new call belongs at the end. Tool arguments are
  // given both as JSON text and, in the last call, as an object. Server names are written in
  // another case twice, "SEC" and "Test", and must still be found, while the action "Invoke" must
  // be rejected because of its capital.
  json calls = json::array(
      {call({{"action", "invoke"}, {"server", "every"}, {"tool", "echo"}, {"arguments", R"({"message":"hi"})"}}),
       call({{"action", "auth_check"}, {"server", "SEC"}}),
       call({{"action", "invoke"}, {"server", "test"}, {"tool", "echo"},
             {"arguments", R"({"message":"token s3cr3t-value"})"}}),
       call({{"action", "batch"},
             {"requests", R"([{"server":"test","tool":"fail"},{"server":"test","tool":"echo","arguments":{"message":"yo"}}])"}}),
       call({{"action", "schema"}, {"server", "Test"}}), call({{"action", "search"}, {"query", "zzzz"}}),
       call({{"action", "Invoke"}}),
       // Arguments as an object, and an answer that is a resource link.
       call({{"action", "invoke"}, {"server", "every"}, {"tool", "get-resource-links"},
             {"arguments", {{"count", 1}}}, {"hint", "raw"}})});
  ProcessRun run = RunNode({(kPeers / "sdk_client.mjs").string(), DROV_BINARY, "[]", calls.dump()}, spec);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const json results = json::parse(run.out)["results"];
  auto text = [&](size_t i) { return results[i]["text"].get<std::string>(); };
  EXPECT_EQ(text(0).rfind("SUMMARY\nTool 'echo' on 'every' completed in ", 0), 0u) << text(0);
  EXPECT_NE(text(0).find("ms.\n\nDETAILS\nEcho: hi\nSTATS\nduration="), std::string::npos) << text(0);
  // Compared in full, so nothing of the token can slip into the report. The server's name appears
  // as the caller typed it.
  EXPECT_EQ(text(1),
            "SUMMARY\nAuth check passed for 'SEC'.\n\nDETAILS\n  Auth mode:           BearerAuth\n"
            "  Headers resolved:    1\n  Bearer token:        absent\n  Client certificate:  none");
  // The echo server sends the token back, and the proxy must replace it. This holds even though
  // "test" has no auth of its own; the token belongs to "sec".
  EXPECT_NE(text(2).find("\nDETAILS\ntoken [REDACTED]\nSTATS\n"), std::string::npos) << text(2);
  // One failing request does not stop the batch: request 0 is reported as an error, request 1
  // still runs, and both keep their index. Durations vary, so the check stops before them.
  EXPECT_EQ(text(3).rfind("SUMMARY\nBatch completed: 2 request(s) \u2014 1 succeeded, 1 failed.\n\nRESULTS\n"
                          "  [0] test/fail ERROR (",
                          0),
            0u)
      << text(3);
  EXPECT_NE(text(3).find("\n      RemoteToolError: denied\n  [1] test/echo OK ("), std::string::npos);
  // Asked for as "Test" but listed as "test", the name from the server list. The 8 is the number
  // of tools the test script offers and changes with it.
  EXPECT_EQ(text(4).rfind("SUMMARY\nSchema: 1 server(s), 8 tool(s).\n\nSCHEMA\n  test (8 tool(s)):\n", 0), 0u)
      << text(4);
  EXPECT_EQ(text(5), "SUMMARY\nNo tools matching 'zzzz'.");
  EXPECT_EQ(text(6),
            "SUMMARY\nError (InvalidRequest): Unknown action 'Invoke'. Valid actions: invoke, batch, schema, search, "
            "auth_check.");
  EXPECT_EQ(results[6]["isError"], true);
  // A resource link has no text of its own, so it must arrive as its JSON, with the type kept at
  // the end.
  EXPECT_NE(text(7).find("\n{\"name\":\"Blob Resource 1\",\"uri\":\"demo://resource/dynamic/blob/1\","),
            std::string::npos)
      << text(7);
  EXPECT_NE(text(7).find("\"type\":\"resource_link\"}"), std::string::npos) << text(7);
  // Searches the client's whole output, not just the results, and looks for only the first part of
  // the token so that a shortened copy is found too.
  EXPECT_EQ(run.out.find("s3cr3t"), std::string::npos);

  const std::string db = (data.path() / "drov.db").string();
  // All eight calls are recorded, the one with the unknown action included.
  EXPECT_EQ(QueryOne(db, "SELECT COUNT(*) FROM evidence_records"), "8");
  // Call 2 carried the token in its own arguments, so stored arguments must be redacted as well as
  // answers.
  EXPECT_EQ(QueryOne(db, "SELECT COUNT(*) FROM evidence_records WHERE payload_json LIKE '%s3cr3t%'"), "0");

  // Read-only refuses the upstream calls, records nothing, keeps the rest.
  calls = json::array({call({{"action", "invoke"}, {"server", "test"}, {"tool", "echo"}}),
                       call({{"action", "batch"}, {"requests", "[]"}}), call({{"action", "search"}, {"query", "x"}})});
  run = RunNode({(kPeers / "sdk_client.mjs").string(), DROV_BINARY, R"(["--read-only"])", calls.dump()}, spec);
  const json refused = json::parse(run.out)["results"];
  EXPECT_EQ(refused[0]["text"], "SUMMARY\nRead-only mode: action 'invoke' is not permitted.");
  EXPECT_EQ(refused[1]["text"], "SUMMARY\nRead-only mode: action 'batch' is not permitted.");
  EXPECT_EQ(refused[2]["isError"], false);
  // Eight rows from the first run plus one for the search, which read-only mode allows.
  EXPECT_EQ(QueryOne(db, "SELECT COUNT(*) FROM evidence_records"), "9");
}

}  // namespace
}  // namespace drov::testing

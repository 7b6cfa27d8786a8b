#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace drov::testing {
namespace {

namespace fs = std::filesystem;

/// A sandbox whose storage path (DROV_STORAGE_PATH) holds mcp-servers.json.
class McpCommandTest : public ::testing::Test {
 protected:
  fs::path Storage() const { return temp_.path() / "store"; }
  fs::path ServersFile() const { return Storage() / "mcp-servers.json"; }

  ProcessRun Drov(std::vector<std::string> args) const {
    RunSpec spec;
    spec.env["HOME"] = (temp_.path() / "home").string();
    spec.env["DROV_STORAGE_PATH"] = Storage().string();
    spec.cwd = temp_.path();
    return RunDrov(std::move(args), std::move(spec));
  }

  void WriteServers(const std::string& content) const { temp_.Write("store/mcp-servers.json", content); }

  TempDir temp_;
};

// python3's json module must accept the whole document.
void ExpectPythonParses(const std::string& document) {
  RunSpec spec;
  spec.argv = {"python3", "-c", "import json,sys; json.loads(sys.stdin.buffer.read().decode('ascii'))"};
  spec.stdin_text = document;
  ProcessRun run = RunProcess(spec);
  EXPECT_EQ(run.exit_code, 0) << run.err << document;
}

TEST_F(McpCommandTest, HelpListsTheSubcommandsInOrder) {
  const std::string help = Drov({"mcp", "--help"}).out;
  size_t at = 0;
  for (const char* name : {"list ", "add ", "import ", "invoke ", "batch ", "schema ", "search ", "tools ", "auth "}) {
    const size_t found = help.find(std::string("  ") + name, at);
    ASSERT_NE(found, std::string::npos) << name << "\n" << help;
    at = found;
  }
  const std::string auth = Drov({"mcp", "auth", "--help"}).out;
  EXPECT_LT(auth.find("  check "), auth.find("  login ")) << auth;
  EXPECT_NE(auth.find("Validate credentials for a configured MCP server."), std::string::npos);

  ProcessRun add = Drov({"mcp", "add"});
  EXPECT_EQ(add.exit_code, 1);
  EXPECT_EQ(add.err, "error: MissingOption: name is required when stdin is not interactive.\n");
}

TEST_F(McpCommandTest, ListWithoutAFile) {
  ProcessRun text = Drov({"mcp", "list"});
  EXPECT_EQ(text.exit_code, 0);
  EXPECT_EQ(text.out, "No MCP servers configured.\n");
  ProcessRun json = Drov({"mcp", "list", "--json"});
  EXPECT_EQ(json.exit_code, 0);
  EXPECT_EQ(json.out, "[]\n");
  EXPECT_FALSE(fs::exists(ServersFile()));
}

TEST_F(McpCommandTest, ListsAHandWrittenFile) {
  WriteServers(ReadFile(Fixture("mcp/servers-all-kinds.json")));
  ProcessRun text = Drov({"mcp", "list"});
  EXPECT_EQ(text.exit_code, 0) << text.err;
  EXPECT_EQ(text.out,
            // Columns aligned: each field padded to its column's widest.
            "  plain    Stdio           npx -y @scope/server --root \"/tmp/a b\"  NoneAuth\n"
            "  api      HttpAutoDetect  https://api.example.com/mcp?a=1&b=2     BearerAuth\n"
            "  keyed    Sse             https://k.example.com/sse               ApiKeyAuth\n"
            "  basic    Http            https://b.example.com                   BasicAuth\n"
            "  cc       Http            https://c.example.com                   OAuth2ClientCredentials\n"
            "  device   HttpAutoDetect  https://d.example.com                   OAuth2DeviceCode\n"
            "  mutual   HttpAutoDetect  https://m.example.com                   Mtls\n"
            "  caf\xC3\xA9 \xF0\x9F\x98\x80  HttpAutoDetect  https://o.example.com                   McpOAuth\n"
            "  odd      Unknown         \xE2\x80\x94                                       UnknownAuth\n"
            "           Stdio           \xE2\x80\x94                                       NoneAuth\n");

  ProcessRun json = Drov({"mcp", "list", "--json"});
  EXPECT_EQ(json.exit_code, 0) << json.err;
  auto item = [](const std::string& name, const std::string& transport, const std::string& endpoint,
                 const std::string& auth, bool tls) {
    return "  {\n    \"name\": \"" + name + "\",\n    \"transport\": \"" + transport + "\",\n    \"endpoint\": " +
           endpoint + ",\n    \"auth\": \"" + auth + "\",\n    \"hasTls\": " + (tls ? "true" : "false") + "\n  }";
  };
  EXPECT_EQ(json.out,
            "[\n" + item("plain", "Stdio", "\"npx -y @scope/server --root \\u0022/tmp/a b\\u0022\"", "NoneAuth", false) +
                ",\n" + item("api", "HttpAutoDetect", "\"https://api.example.com/mcp?a=1\\u0026b=2\"", "BearerAuth", false) +
                ",\n" + item("keyed", "Sse", "\"https://k.example.com/sse\"", "ApiKeyAuth", true) + ",\n" +
                item("basic", "Http", "\"https://b.example.com\"", "BasicAuth", false) + ",\n" +
                item("cc", "Http", "\"https://c.example.com\"", "OAuth2ClientCredentials", false) + ",\n" +
                item("device", "HttpAutoDetect", "\"https://d.example.com\"", "OAuth2DeviceCode", false) + ",\n" +
                item("mutual", "HttpAutoDetect", "\"https://m.example.com\"", "Mtls", true) + ",\n" +
                item("caf\\u00E9 \\uD83D\\uDE00", "HttpAutoDetect", "\"https://o.example.com\"", "McpOAuth", false) +
                ",\n" + item("odd", "Unknown", "null", "UnknownAuth", false) + ",\n" +
                item("", "Stdio", "null", "NoneAuth", false) + "\n]\n");
  for (unsigned char c : json.out) ASSERT_LT(c, 0x80);
  ExpectPythonParses(json.out);
}

// An address may carry a password or a token: the list shows neither.
TEST_F(McpCommandTest, ListMasksCredentialsInAddresses) {
  WriteServers(R"({"servers": [
    {"name": "inline", "transport": "HTTP", "endpoint": "https://me:pw@h.example.com/mcp?token=t0k&v=2#x"},
    {"name": "local", "endpoint": "npx server --root /tmp"}]})");
  ProcessRun text = Drov({"mcp", "list"});
  EXPECT_EQ(text.exit_code, 0) << text.err;
  EXPECT_EQ(text.out,
            "  inline  HttpAutoDetect  https://***@h.example.com/mcp?token=***&v=2#x  NoneAuth\n"
            "  local   Stdio           npx server --root /tmp                         NoneAuth\n");
  ProcessRun json = Drov({"mcp", "list", "--json"});
  EXPECT_EQ(json.exit_code, 0) << json.err;
  EXPECT_NE(json.out.find("https://***@h.example.com/mcp?token=***\\u0026v=2#x"), std::string::npos) << json.out;
  EXPECT_EQ(json.out.find("pw"), std::string::npos) << json.out;
  EXPECT_EQ(json.out.find("t0k"), std::string::npos) << json.out;
}

TEST_F(McpCommandTest, BrokenFilesFailWithServerUnavailableAndStayUntouched) {
  const std::vector<std::string> broken = {
      "",
      "not json",
      "{\"servers\": [] /* c */}",
      "{\"servers\": [{\"name\": \"a\"},]}",
      "{\"servers\": [{\"connectTimeoutSeconds\": \"30\"}]}",
      "{\"servers\": [{\"endpoint\": 5}]}",
      "{\"servers\": [{\"auth\": {\"type\": \"apiKey\", \"inQueryString\": \"yes\"}}]}",
      "{\"servers\": [{\"connectTimeoutSeconds\": 2.5}]}",
      "{\"servers\": [{\"requestTimeoutSeconds\": 99999999999}]}",
      "{\"servers\": {\"name\": \"a\"}}",
      "{\"servers\": [{\"name\": \"\xC3\x28\"}]}",
      std::string(100, '[') + std::string(100, ']'),
  };
  for (const std::string& content : broken) {
    WriteServers(content);
    for (const char* json : {"", "--json"}) {
      std::vector<std::string> args = {"mcp", "list"};
      if (*json) args.push_back(json);
      ProcessRun run = Drov(args);
      EXPECT_EQ(run.exit_code, 1) << content;
      EXPECT_EQ(run.out, "") << content;
      EXPECT_TRUE(run.err.starts_with("error (ServerUnavailable): failed to load server configuration: "
                                      "Failed to parse mcp-servers.json: "))
          << content << "\n" << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    EXPECT_EQ(ReadFile(ServersFile()), content);
  }
}

}  // namespace
}  // namespace drov::testing

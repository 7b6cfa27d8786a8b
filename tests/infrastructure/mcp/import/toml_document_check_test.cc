#include "infrastructure/mcp/import/toml_document_check.h"

#include <gtest/gtest.h>

namespace drov::infrastructure::mcp::import {
namespace {

TEST(CheckTomlDocumentTest, AcceptsWhatCodexConfigurationsHold) {
  const char* valid = R"TOML(# Codex
model = "o4-mini"   # trailing comment
approval_policy = 'on-request'
[mcp_servers.docs]
command = "npx"
args = [
  "-y",   # the package follows
  "docs-server", 'with, comma',
]
env = { "API_KEY" = "env:DOCS_KEY", mode = 'x' }
startup_timeout_sec = 20
tool_timeout_sec = 1.5e2
enabled = true

[mcp_servers.docs.env_http_headers]
X-Token = "DOCS_TOKEN"

[mcp_servers."quoted name"]
url = "https://example.com/mcp?q=\"1\"\u00e9"
note = """
two "lines" \
  joined"""
raw = '''C:\path\n'''

[[profiles]]
name = "a"
[[profiles]]
name = "a"
when = 1979-05-27 07:32:00Z
neg = -3
)TOML";
  EXPECT_EQ(CheckTomlDocument(valid), std::nullopt);
  EXPECT_EQ(CheckTomlDocument(""), std::nullopt);
  EXPECT_EQ(CheckTomlDocument("\xEF\xBB\xBF"
                              "a = 1\r\nb = 2"),
            std::nullopt);
}

TEST(CheckTomlDocumentTest, NamesTheFirstFaultWithItsLineAndColumn) {
  const struct {
    const char* text;
    TomlSyntaxError error;
  } cases[] = {
      {"[mcp_servers.a]\ncommand = \"npx\nargs = []\n",
       {2, 11, "the string is not closed on its line"}},
      {"a = 'open\n", {1, 5, "the string is not closed on its line"}},
      {"a = \"\"\"never closed\n\n", {1, 5, "the multi-line string is not closed"}},
      {"args = [\"a\", \"b\"\n[next]\n", {2, 1, "\",\" or \"]\" is expected in the array"}},
      {"args = [\"a\",\n", {1, 8, "the array is not closed"}},
      {"env = { A = \"x\"\n", {1, 7, "the inline table is not closed on its line"}},
      {"env = { A = \"x\", }\n", {1, 18, "a key is expected"}},
      {"[mcp_servers.ok]\na = 1\n[mcp_servers.ok]\nb = 2\n",
       {3, 1, "the table [mcp_servers.ok] is defined twice"}},
      {"[s]\ncommand = \"a\"\ncommand = \"b\"\n", {3, 1, "the key command is defined twice"}},
      {"command = npx\n", {1, 11, "\"npx\" is not a TOML value (a string needs quotes)"}},
      {"a = \"x\" y\n", {1, 9, "unexpected text after the value"}},
      {"a = \"\\q\"\n", {1, 6, "the escape \\q is not TOML"}},
      {"[mcp_servers.a\n", {1, 15, "the table header is not closed with \"]\""}},
      {"key\n", {1, 4, "\"=\" is expected after the key"}},
      {"a =\n", {1, 4, "a value is expected"}},
      {"\xC3\xA9t\xC3\xA9 = \"caf\xE9\"\n", {1, 11, "the bytes are not UTF-8"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckTomlDocument(c.text), std::optional<TomlSyntaxError>(c.error)) << c.text;
  }
}

}  // namespace
}  // namespace drov::infrastructure::mcp::import

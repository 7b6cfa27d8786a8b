#include "infrastructure/mcp/import/toml_values.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "test_support.h"

namespace drov::infrastructure::mcp::import {
namespace {

// What python3's tomllib makes of `k<i> = <value>` for each value, in order
// (one interpreter for all of them).
std::vector<nlohmann::json> TomlLib(const std::vector<std::string>& values) {
  testing::RunSpec spec;
  spec.argv = {"python3", "-c",
               "import json,sys,tomllib; d = tomllib.loads(sys.stdin.read()); "
               "print(json.dumps([d['k%d' % i] for i in range(len(d))]))"};
  for (std::size_t i = 0; i < values.size(); ++i) spec.stdin_text += "k" + std::to_string(i) + " = " + values[i] + "\n";
  testing::ProcessRun run = testing::RunProcess(spec);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return run.exit_code == 0 ? nlohmann::json::parse(run.out).get<std::vector<nlohmann::json>>()
                            : std::vector<nlohmann::json>(values.size());
}

TEST(TomlValuesTest, StringsAgreeWithTomllib) {
  const std::vector<std::string> values = {
      R"("npx")",
      R"("npx" # the runner)",
      R"('C:\tools\srv.exe')",
      R"("a \"quoted\" \\ word\ttab\u00e9\U0001F600")",
      R"('lit # not a comment')",
      R"("has # inside" # and a comment)",
      R"("")",
  };
  const std::vector<nlohmann::json> expected = TomlLib(values);
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(TomlStringValue(StripTomlComment(values[i])), expected[i].get<std::string>()) << values[i];
  }
  // Bare text (not TOML, but what the settings may hold) is taken as it stands.
  EXPECT_EQ(TomlStringValue(StripTomlComment("npx   # c")), "npx");
}

TEST(TomlValuesTest, InlineArraysAgreeWithTomllib) {
  const std::vector<std::string> values = {
      R"(["-y", "docs-server"])",
      R"([ "a,b", 'c, d' ] # comment, with comma)",
      R"(["x\"y", '\n'])",
      R"([])",
      R"(["trailing",])",
      R"(["spaced arg", "it's", "back\\slash", ""])",
  };
  const std::vector<nlohmann::json> expected = TomlLib(values);
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(TomlInlineArray(StripTomlComment(values[i])), expected[i].get<std::vector<std::string>>())
        << values[i];
  }
}

TEST(TomlValuesTest, InlineTablesAgreeWithTomllib) {
  const std::vector<std::string> values = {
      R"({ TOKEN = "env:TOKEN", "X-Api-Key" = 'file:/k' })",
      R"({ "a=b" = "c,d", e = "" } # comment, with = and ,)",
      R"({})",
  };
  const std::vector<nlohmann::json> expected = TomlLib(values);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::optional<TomlStringTable> table = TomlInlineTable(StripTomlComment(values[i]));
    ASSERT_TRUE(table) << values[i];
    nlohmann::json read = nlohmann::json::object();
    for (const auto& [key, value] : *table) read[key] = value;
    EXPECT_EQ(read, expected[i]) << values[i];
  }
  // What TOML rejects is no table here either.
  for (const char* broken : {"{ a = \"x\", }", "{ , }", "{ a }", "\"a = 1\"", "{ a = \"x\""}) {
    EXPECT_FALSE(TomlInlineTable(broken)) << broken;
  }
}

TEST(TomlValuesTest, JoinedWordsSplitBackUnchanged) {
  const std::vector<std::string> words = {"npx", "-y", "spaced arg", "it's", "back\\slash", "", "$HOME;x"};
  const std::string line = JoinCommandWords(words);
  EXPECT_EQ(line, "npx -y 'spaced arg' 'it'\\''s' 'back\\slash' '' $HOME;x");
  testing::RunSpec spec;
  spec.argv = {"python3", "-c", "import json,shlex,sys; print(json.dumps(shlex.split(sys.stdin.read())))"};
  spec.stdin_text = line;
  EXPECT_EQ(nlohmann::json::parse(testing::RunProcess(spec).out).get<std::vector<std::string>>(), words);
  EXPECT_EQ(JoinCommandWords({"npx", "-y", "pkg"}), "npx -y pkg");
}

}  // namespace
}  // namespace drov::infrastructure::mcp::import

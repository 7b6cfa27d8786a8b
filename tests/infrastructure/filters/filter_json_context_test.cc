#include "infrastructure/filters/filter_json_context.h"

#include <gtest/gtest.h>

#include <string>

namespace drov::infrastructure::filters {
namespace {

using domain::filters::FilterDefinition;
using domain::filters::FilterScope;
using domain::filters::FilterStageKind;

FilterDefinition ReadOk(const std::string& json) {
  auto result = FilterJsonContext::Read(json);
  EXPECT_TRUE(result.IsOk()) << json << " -> " << (result.IsOk() ? "" : result.Error().message);
  if (!result.IsOk() || !result.Value()) return {};
  return *result.Value();
}

TEST(FilterJsonContextTest, MinimalFileTakesDefaults) {
  const auto def = ReadOk(R"({"id":"mine","stages":[{"kind":"StripLines","pattern":"^x"}]})");
  EXPECT_EQ(def.id, "mine");
  EXPECT_EQ(def.description, "");
  EXPECT_TRUE(def.applies_to.empty());
  EXPECT_FALSE(def.match_command.has_value());
  EXPECT_EQ(def.scope, FilterScope::kBuiltIn);
  EXPECT_FALSE(def.merge_stderr);
  ASSERT_EQ(def.stages.size(), 1u);
  EXPECT_EQ(def.stages[0].kind, FilterStageKind::kStripLines);
  EXPECT_EQ(def.stages[0].pattern, "^x");
  EXPECT_FALSE(def.stages[0].count.has_value());
}

TEST(FilterJsonContextTest, ReadsEveryMember) {
  const auto def = ReadOk(R"({
    "id": "full", "description": "All members.", "appliesTo": ["make", "gmake"],
    "matchCommand": "^make\\b", "scope": "UserGlobal", "mergeStderr": true,
    "stages": [
      {"kind": "MatchOutput", "pattern": "ok", "replacement": "fine", "guard": "(?i)error"},
      {"kind": "NativeTransform", "transformId": "cmake", "count": 12}
    ]})");
  EXPECT_EQ(def.description, "All members.");
  EXPECT_EQ(def.applies_to, (std::vector<std::string>{"make", "gmake"}));
  EXPECT_EQ(def.match_command, "^make\\b");
  EXPECT_EQ(def.scope, FilterScope::kUserGlobal);
  EXPECT_TRUE(def.merge_stderr);
  ASSERT_EQ(def.stages.size(), 2u);
  EXPECT_EQ(def.stages[0].replacement, "fine");
  EXPECT_EQ(def.stages[0].guard, "(?i)error");
  EXPECT_EQ(def.stages[1].kind, FilterStageKind::kNativeTransform);
  EXPECT_EQ(def.stages[1].transform_id, "cmake");
  EXPECT_EQ(def.stages[1].count, 12);
}

TEST(FilterJsonContextTest, EnumsReadFromNameInAnyCaseNumberOrDigitString) {
  for (const std::string kind : {R"("StripLines")", R"("stripLINES")", "4", R"("4")"}) {
    const auto def = ReadOk(R"({"stages":[{"kind":)" + kind + "}]}");
    ASSERT_EQ(def.stages.size(), 1u) << kind;
    EXPECT_EQ(def.stages[0].kind, FilterStageKind::kStripLines) << kind;
  }
  // A number without a member is taken as it is; the engine ignores it.
  EXPECT_EQ(static_cast<int>(ReadOk(R"({"stages":[{"kind":42}]})").stages[0].kind), 42);
  EXPECT_EQ(ReadOk(R"({"scope":"projectlocal"})").scope, FilterScope::kProjectLocal);
  EXPECT_EQ(ReadOk(R"({"scope":2})").scope, FilterScope::kProjectLocal);
}

TEST(FilterJsonContextTest, MemberNamesAreCaseSensitiveAndUnknownOnesSkipped) {
  const auto def = ReadOk(
      R"({"Id":"x","ID":1,"extra":{"deep":[1,2]},"stages":[{"Kind":"StripLines","pattern":"a"}]})");
  EXPECT_EQ(def.id, "");
  ASSERT_EQ(def.stages.size(), 1u);
  EXPECT_EQ(def.stages[0].kind, FilterStageKind::kStripAnsi);
  EXPECT_EQ(def.stages[0].pattern, "a");
}

TEST(FilterJsonContextTest, NullMeansAbsentForOptionalMembers) {
  const auto def =
      ReadOk(R"({"matchCommand":null,"stages":[{"pattern":null,"replacement":null,"guard":null,)"
             R"("transformId":null,"count":null}]})");
  EXPECT_FALSE(def.match_command.has_value());
  ASSERT_EQ(def.stages.size(), 1u);
  EXPECT_EQ(def.stages[0], domain::filters::FilterStage{});
}

TEST(FilterJsonContextTest, EmptyMatchCommandIsKept) {
  EXPECT_EQ(ReadOk(R"({"matchCommand":""})").match_command, "");
}

TEST(FilterJsonContextTest, NullDocumentYieldsNoDefinition) {
  const auto result = FilterJsonContext::Read(" null ");
  ASSERT_TRUE(result.IsOk());
  EXPECT_FALSE(result.Value().has_value());
}

TEST(FilterJsonContextTest, RejectsDocumentsThatBreakTheFormat) {
  const char* const cases[] = {
      "",
      "not json",
      "[]",
      R"("text")",
      R"({"id":"x"} trailing)",
      R"({"id":"x", /* comment */ "stages":[]})",
      "{\"id\":\"x\" // comment\n}",
      R"({"stages":[{"kind":"StripAnsi"},]})",
      R"({"id":"x",})",
      R"({"stages":[{"count":"5"}]})",
      R"({"stages":[{"count":1.5}]})",
      R"({"stages":[{"count":3000000000}]})",
      R"({"mergeStderr":"true"})",
      R"({"mergeStderr":1})",
      R"({"scope":"Everywhere"})",
      R"({"stages":[{"kind":"Nonsense"}]})",
      R"({"stages":[{"kind":true}]})",
      R"({"id":5})",
      R"({"appliesTo":"git"})",
      R"({"appliesTo":["git",1]})",
      R"({"stages":{}})",
      R"({"stages":[null]})",
      R"({"stages":null})",
      R"({"id":null})",
      R"({"stages":[{"pattern":7}]})",
  };
  for (const char* json : cases) {
    const auto result = FilterJsonContext::Read(json);
    EXPECT_FALSE(result.IsOk()) << json;
    if (!result.IsOk()) {
      EXPECT_EQ(result.Error().code, "INVALID_FILTER_DOCUMENT") << json;
    }
  }
}

}  // namespace
}  // namespace drov::infrastructure::filters

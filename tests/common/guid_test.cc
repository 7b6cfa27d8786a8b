#include "common/guid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

namespace drov::common {
namespace {

constexpr char kD[] = "0f8fad5b-d9cb-469f-a165-70867728950e";

TEST(GuidTest, ParsesEveryTextForm) {
  const std::vector<std::string> forms = {
      kD,
      "0F8FAD5B-D9CB-469F-A165-70867728950E",
      "0f8fad5bd9cb469fa16570867728950e",
      "{0f8fad5b-d9cb-469f-a165-70867728950e}",
      "(0f8fad5b-d9cb-469f-a165-70867728950E)",
      "  0f8fad5b-d9cb-469f-a165-70867728950e\n",
      "\xE2\x80\x83{0f8fad5b-d9cb-469f-a165-70867728950e}\t",  // Unicode white space
  };
  for (const std::string& text : forms) {
    std::optional<Guid> g = Guid::TryParse(text);
    ASSERT_TRUE(g.has_value()) << text;
    EXPECT_EQ(g->ToStringD(), kD) << text;
    EXPECT_EQ(g->ToStringN(), "0f8fad5bd9cb469fa16570867728950e");
  }
}

TEST(GuidTest, RejectsMalformedText) {
  const std::vector<std::string> bad = {
      "",
      "0f8fad5b-d9cb-469f-a165-70867728950",    // one digit short
      "0f8fad5b-d9cb-469f-a165-70867728950e0",  // one digit long
      "0f8fad5bd-9cb-469f-a165-70867728950e",   // hyphen misplaced
      "0f8fad5b-d9cb-469f-a165_70867728950e",
      "0g8fad5b-d9cb-469f-a165-70867728950e",   // not hex
      "{0f8fad5b-d9cb-469f-a165-70867728950e)",  // brackets do not match
      "{0f8fad5bd9cb469fa16570867728950e}",     // braces need the hyphens
      "0f8fad5b-d9cb-469f-a165- 0867728950e",
      "+f8fad5b-d9cb-469f-a165-70867728950e",
  };
  for (const std::string& text : bad) EXPECT_FALSE(Guid::TryParse(text).has_value()) << text;
  EXPECT_THROW(Guid::Parse("not a guid"), std::invalid_argument);
  EXPECT_EQ(Guid::Parse(kD).ToString(), kD);
}

TEST(GuidTest, NewGuidIsRandomVersion4) {
  std::unordered_set<Guid> seen;
  for (int i = 0; i < 64; ++i) {
    const Guid g = Guid::NewGuid();
    const std::string d = g.ToStringD();
    EXPECT_EQ(d[14], '4') << d;
    EXPECT_NE(std::string("89ab").find(d[19]), std::string::npos) << d;
    EXPECT_EQ(Guid::Parse(d), g);
    EXPECT_TRUE(seen.insert(g).second) << "duplicate " << d;
  }
}

TEST(GuidTest, EmptyAndOrdering) {
  EXPECT_EQ(Guid::Empty().ToStringD(), "00000000-0000-0000-0000-000000000000");
  EXPECT_TRUE(Guid().IsEmpty());
  EXPECT_FALSE(Guid::Parse(kD).IsEmpty());

  // Ordering follows the text.
  std::vector<std::string> texts = {"ffffffff-0000-0000-0000-000000000000", kD,
                                    "0f8fad5b-d9cb-469f-a165-70867728950f",
                                    "00000000-0000-0000-0000-000000000001"};
  std::vector<Guid> guids;
  for (const std::string& t : texts) guids.push_back(Guid::Parse(t));
  std::sort(guids.begin(), guids.end());
  std::sort(texts.begin(), texts.end());
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(guids[i].ToStringD(), texts[i]);
}

}  // namespace
}  // namespace drov::common

#include "infrastructure/updates/updates_json_context.h"

#include <gtest/gtest.h>

#include <string>

namespace drov::infrastructure::updates {
namespace {

using domain::updates::InstallMetadata;
using domain::updates::UpdateInfo;

UpdateInfo SampleInfo() {
  UpdateInfo info;
  info.current_version = "0.1.0";
  info.latest_version = "0.2.0";
  info.release_url = "https://example.com/releases/v0.2.0";
  info.asset_name = "drov-linux-x64.tar.gz";
  info.download_url = "https://example.com/drov-linux-x64.tar.gz";
  info.runtime_identifier = "linux-x64";
  info.is_update_available = true;
  info.checked_at = *common::ParseIso8601("2026-03-01T08:15:30.25+00:00");
  info.etag = "abc";
  info.repo = "drov-project/drov";
  info.channel = "stable";
  return info;
}

// Hostile input, the whole suite [label: hostile]
TEST(UpdatesJsonContextTest, WritesEveryMemberInOrder) {
  EXPECT_EQ(WriteUpdateInfoJson(SampleInfo()),
            "{\n"
            "  \"current_version\": \"0.1.0\",\n"
            "  \"latest_version\": \"0.2.0\",\n"
            "  \"release_url\": \"https://example.com/releases/v0.2.0\",\n"
            "  \"asset_name\": \"drov-linux-x64.tar.gz\",\n"
            "  \"download_url\": \"https://example.com/drov-linux-x64.tar.gz\",\n"
            "  \"checksums_url\": null,\n"
            "  \"runtime_identifier\": \"linux-x64\",\n"
            "  \"is_update_available\": true,\n"
            "  \"checked_at\": \"2026-03-01T08:15:30.25\\u002B00:00\",\n"
            "  \"e_tag\": \"abc\",\n"
            "  \"repo\": \"drov-project/drov\",\n"
            "  \"channel\": \"stable\"\n"
            "}");
  auto round_trip = ReadUpdateInfoJson(WriteUpdateInfoJson(SampleInfo()));
  ASSERT_TRUE(round_trip.has_value());
  EXPECT_EQ(*round_trip, SampleInfo());
}

TEST(UpdatesJsonContextTest, ReadsCacheFilesLeniently) {
  auto empty = ReadUpdateInfoJson("{}");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->current_version, "");
  EXPECT_FALSE(empty->is_update_available);
  EXPECT_FALSE(empty->etag.has_value());
  EXPECT_EQ(common::FormatIso8601(empty->checked_at), "0001-01-01T00:00:00+00:00");

  EXPECT_FALSE(ReadUpdateInfoJson("null").has_value());
  // Another letter case is another member.
  EXPECT_FALSE(ReadUpdateInfoJson(R"({"E_Tag":"abc"})")->etag.has_value());
  // A tag that could break the request header it goes back in is dropped.
  EXPECT_FALSE(ReadUpdateInfoJson(R"({"e_tag":"a\r\nX-Evil: 1"})")->etag.has_value());
  EXPECT_FALSE(ReadUpdateInfoJson(R"({"e_tag":"a\"b"})")->etag.has_value());
  EXPECT_EQ(ReadUpdateInfoJson(R"({"e_tag":"","other":[1]})")->etag, "");
}

TEST(UpdatesJsonContextTest, RefusesBrokenCacheFiles) {
  const char* cases[] = {
      "",
      "not json",
      "{\"repo\": \"a\",}",
      "// comment\n{}",
      "[]",
      R"({"checked_at": null})",
      R"({"is_update_available": null})",
      R"({"checked_at": "yesterday"})",
      R"({"repo": 5})",
  };
  for (const char* text : cases) {
    EXPECT_THROW(ReadUpdateInfoJson(text), UpdatesJsonError) << text;
  }
}

TEST(UpdatesJsonContextTest, InstallMetadataRoundTripsAndKeepsWhatIsGiven) {
  auto apt = ReadInstallMetadataJson(R"({"source":"apt"})");
  ASSERT_TRUE(apt.has_value());
  EXPECT_EQ(*apt, InstallMetadata{.source = "apt"});
  EXPECT_FALSE(ReadInstallMetadataJson(R"({"Source":"apt"})")->source.has_value());
  EXPECT_FALSE(ReadInstallMetadataJson("null").has_value());
  EXPECT_THROW(ReadInstallMetadataJson("{"), UpdatesJsonError);

  InstallMetadata full{"script",
                       "linux-x64",
                       "/home/u/.local/share/drov",
                       "/home/u/.local/bin/drov",
                       "/home/u/.local/share/drov/drov",
                       "0.2.0",
                       common::ParseIso8601("2026-03-01T08:15:30+00:00")};
  auto round_trip = ReadInstallMetadataJson(WriteInstallMetadataJson(full));
  ASSERT_TRUE(round_trip.has_value());
  EXPECT_EQ(*round_trip, full);
}

TEST(UpdatesJsonContextTest, ReleaseDocumentNeedsTagAndAssets) {
  auto release = ReadGitHubRelease(
      R"({"tag_name":"v1.3.0","html_url":"h","draft":false,"assets":[{"name":"a","browser_download_url":"u","size":3},null]})");
  ASSERT_TRUE(release.has_value());
  EXPECT_EQ(release->tag_name, "v1.3.0");
  ASSERT_EQ(release->assets.size(), 2u);
  EXPECT_EQ(release->assets[0].browser_download_url, "u");
  EXPECT_FALSE(ReadGitHubRelease("null").has_value());

  // An unread member nested to the limit (the document's own object is the
  // first level) is no reason to refuse the release; one level more is.
  auto nested = [](int depth) {
    return R"({"tag_name":"v1","assets":[],"x":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
  };
  EXPECT_EQ(ReadGitHubRelease(nested(64))->tag_name, "v1");

  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {nested(65), "The release response nests deeper than 64 levels."},
      {std::string(8 << 20, '['), "The release response nests deeper than 64 levels."},
      {"{}", "The release response has no 'tag_name'."},
      {R"({"tag_name":null,"assets":[]})", "The release response has no 'tag_name'."},
      {R"({"tag_name":"v1"})", "The release response has no 'assets'."},
      {R"({"tag_name":"v1","assets":null})", "The release response has no 'assets'."},
      {R"({"tag_name":1,"assets":[]})", "'tag_name' is not a string."},
      {R"({"tag_name":"v1","assets":{}})", "'assets' is not an array."},
      {"[1]", "The release response is not a JSON object."},
      {R"("text")", "The release response is not a JSON object."},
  };
  for (const Case& c : cases) {
    try {
      ReadGitHubRelease(c.text);
      ADD_FAILURE() << c.text.substr(0, 80);
    } catch (const UpdatesJsonError& error) {
      EXPECT_STREQ(error.what(), c.message) << c.text.substr(0, 80);
    }
  }
}

}  // namespace
}  // namespace drov::infrastructure::updates

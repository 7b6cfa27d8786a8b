#include "infrastructure/system/system_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "infrastructure/system/file_name_pattern.h"
#include "test_support.h"

namespace drov::infrastructure::system {
namespace {

namespace fs = std::filesystem;
using drov::testing::TempDir;

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(SystemFileSystemTest, GetFilesMatchesNamesInTheDirectoryOrBelow) {
  TempDir temp;
  temp.Write("a.json", "{}");
  temp.Write(".hidden.json", "{}");
  temp.Write("notes.txt", "");
  temp.Write("README", "");
  temp.Write("sub/b.json", "{}");
  fs::create_directories(temp.path() / "dir.json");  // a directory is never a file
  const std::string root = temp.path().string();
  auto at = [&](const char* relative) { return (temp.path() / relative).string(); };

  SystemFileSystem files;
  EXPECT_EQ(Sorted(files.GetFiles(root, "*.json", false)), Sorted({at(".hidden.json"), at("a.json")}));
  EXPECT_EQ(Sorted(files.GetFiles(root, "*.json", true)),
            Sorted({at(".hidden.json"), at("a.json"), at("sub/b.json")}));
  EXPECT_EQ(files.GetFiles(root, "*.*", true).size(), 5u);  // names without a dot too

  // Files of a directory come before those of its subdirectories.
  std::vector<std::string> all = files.GetFiles(root, "*.json", true);
  EXPECT_EQ(all.back(), at("sub/b.json"));
}

TEST(SystemFileSystemTest, GetFilesOnAMissingDirectoryRaises) {
  TempDir temp;
  EXPECT_THROW(SystemFileSystem().GetFiles((temp.path() / "missing").string(), "*.json", false),
               fs::filesystem_error);
}

TEST(SystemFileSystemTest, ExistenceTestsTellFilesFromDirectories) {
  TempDir temp;
  std::string file = temp.Write("f.txt", "x").string();
  std::string dir = temp.path().string();
  SystemFileSystem files;
  EXPECT_TRUE(files.FileExists(file));
  EXPECT_FALSE(files.FileExists(dir));
  EXPECT_TRUE(files.DirectoryExists(dir));
  EXPECT_FALSE(files.DirectoryExists(file));
  EXPECT_FALSE(files.FileExists(dir + "/missing"));
  EXPECT_FALSE(files.FileExists(""));
  EXPECT_FALSE(files.DirectoryExists(""));
}

TEST(SystemFileSystemTest, ReadingAMissingFileRaisesNotFound) {
  TempDir temp;
  try {
    SystemFileSystem().ReadAllBytes((temp.path() / "missing").string());
    ADD_FAILURE() << "read a missing file";
  } catch (const fs::filesystem_error& e) {
    EXPECT_EQ(e.code().value(), ENOENT);
  }
  EXPECT_THROW(SystemFileSystem().ReadAllText(temp.path().string()), fs::filesystem_error);
}

TEST(SystemFileSystemTest, DecodesByByteOrderMark) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string expected;
  };
  const Case cases[] = {
      {"plain UTF-8", {'h', 0xC3, 0xA9}, "h\xC3\xA9"},
      {"UTF-8 mark dropped", {0xEF, 0xBB, 0xBF, 'a'}, "a"},
      {"UTF-16 LE", {0xFF, 0xFE, 'h', 0, 0xE9, 0}, "h\xC3\xA9"},
      {"UTF-16 BE with a surrogate pair", {0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}, "\xF0\x9F\x98\x80"},
      {"UTF-32 LE", {0xFF, 0xFE, 0, 0, 'x', 0, 0, 0}, "x"},
      {"UTF-32 BE", {0, 0, 0xFE, 0xFF, 0, 0, 0, 'y'}, "y"},
      {"invalid UTF-8 becomes U+FFFD", {'a', 0xFF, 'b'}, "a\xEF\xBF\xBD" "b"},
      {"odd UTF-16 tail", {0xFF, 0xFE, 'h', 0, 'i'}, "h\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeFileText(c.bytes), c.expected) << c.name;
  }
}

TEST(FileNamePatternTest, MatchesWildcards) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  };
  const Case cases[] = {
      {"a.json", "*.json", true},      {"a.json.bak", "*.json", false},
      {"x.slnx", "*.sln", false},      {"x.sln", "*.slnx", false},
      {".sln", "*.sln", true},         {"README", "*.*", true},
      {"ab.cs", "?b.cs", true},        {"\xC3\xA9" "b.cs", "?b.cs", true},
      {"a.b.c", "*.c", true},          {"abc", "a*b*c", true},
      {"abd", "a*b*c", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesFileNamePattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
  }
}

}  // namespace
}  // namespace drov::infrastructure::system

#include "infrastructure/hooks/config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "infrastructure/hooks/hook_test_support.h"
#include "test_support.h"

namespace drov::infrastructure::hooks {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;

mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0);
  return info.st_mode & 0777;
}

TEST(ConfigFileTest, ReadDropsTheByteOrderMarkAndKeepsOtherBytes) {
  TempDir dir;
  const std::string path = dir.Write("a.md", "\xEF\xBB\xBFline \xFF\xFE\r\nnext").string();
  EXPECT_EQ(ReadConfigFile(path), std::optional<std::string>("line \xFF\xFE\r\nnext"));
  EXPECT_EQ(ReadConfigFile((dir.path() / "missing.json").string()), std::nullopt);
  // The mark is noted, so that a rewrite gives it back.
  const std::optional<ConfigFileText> marked = ReadConfigFileText(path);
  ASSERT_TRUE(marked);
  EXPECT_TRUE(marked->byte_order_mark);
  EXPECT_EQ(marked->Marked("new"), "\xEF\xBB\xBFnew");
  const std::optional<ConfigFileText> plain = ReadConfigFileText(dir.Write("b.md", "x").string());
  EXPECT_FALSE(plain->byte_order_mark);
  EXPECT_EQ(plain->Marked("new"), "new");
}

TEST(ConfigFileTest, RefusesWhatIsNotARegularFile) {
  TempDir dir;
  const fs::path target = dir.Write("target.json", "{}");
  fs::create_symlink(target, dir.path() / "link.json");
  fs::create_directory(dir.path() / "folder.json");
  ASSERT_EQ(::mkfifo((dir.path() / "fifo.json").c_str(), 0600), 0);
  struct Case {
    std::string name;
    std::string reason;
  };
  for (const Case& c : std::vector<Case>{{"link.json", "symbolic link"},
                                         {"folder.json", "not a regular file"},
                                         {"fifo.json", "not a regular file"}}) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir.path() / c.name).string();
    try {
      ReadConfigFile(path);
      ADD_FAILURE() << "read succeeded";
    } catch (const ConfigFileError& e) {
      EXPECT_EQ(std::string(e.what()).find(path), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
    EXPECT_THROW(WriteFileAtomic(path, "{}"), ConfigFileError);
  }
  EXPECT_EQ(ReadFile(target), "{}");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.json"));
}

TEST(ConfigFileTest, AtomicWriteKeepsThePermissionBitsAndLeavesNoTemporaryFile) {
  TempDir dir;
  const fs::path path = dir.Write("settings.json", "old");
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  WriteFileAtomic(path.string(), "new");
  EXPECT_EQ(ReadFile(path), "new");
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(testing::Snapshot(dir.path()).size(), 1u);
}

TEST(ConfigFileTest, AtomicWriteLeavesWhatLiesBesideTheTargetAlone) {
  TempDir dir;
  const fs::path victim = dir.Write("victim", "precious");
  const fs::path path = dir.Write("settings.json", "{}");
  // The user's own file under the name a fixed temporary name would take,
  // and a link planted under it.
  const fs::path own = dir.Write("settings.json.tmp", "the user's draft");
  fs::create_symlink(victim, path.string() + ".drov.tmp");
  const auto others = [&] {
    auto files = testing::Snapshot(dir.path());
    files.erase("settings.json");
    return files;
  };
  const auto before = others();
  WriteFileAtomic(path.string(), "{\"a\": 1}");
  EXPECT_EQ(ReadFile(path), "{\"a\": 1}");
  EXPECT_EQ(others(), before);
  EXPECT_EQ(ReadFile(own), "the user's draft");
  EXPECT_EQ(ReadFile(victim), "precious");
}

TEST(ConfigFileTest, ConcurrentAtomicWritesAllSucceed) {
  // Writers that shared one temporary name replaced each other's file and
  // failed their rename with "cannot replace".
  TempDir dir;
  const std::string path = dir.Write("settings.json", "{}").string();
  constexpr int kWriters = 8;
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int i = 0; i < kWriters; ++i) {
    writers.emplace_back([&, i] {
      for (int round = 0; round < 50; ++round) {
        try {
          WriteFileAtomic(path, "{\"writer\": " + std::to_string(i) + "}");
        } catch (const ConfigFileError&) {
          ++failures;
        }
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_TRUE(ReadFile(path).starts_with("{\"writer\": ")) << ReadFile(path);
  EXPECT_EQ(testing::Snapshot(dir.path()).size(), 1u);
}

TEST(ConfigFileTest, WritabilityFollowsThePermissionBits) {
  TempDir dir;
  const fs::path file = dir.Write("ro/file.toml", "");
  fs::permissions(file, fs::perms::owner_read);
  EXPECT_THROW(CheckWritable(file.string()), ConfigFileError);

  const fs::path locked = dir.path() / "locked";
  fs::create_directory(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_THROW(CheckWritable((locked / "new.json").string()), ConfigFileError);
  // A missing folder is judged by the nearest one that exists.
  EXPECT_THROW(CheckWritable((locked / "a" / "b" / "new.json").string()), ConfigFileError);
  EXPECT_THROW(CreateParentFolders((locked / "a" / "new.json").string()), ConfigFileError);
  EXPECT_FALSE(fs::exists(locked / "a"));

  EXPECT_NO_THROW(CheckWritable((dir.path() / "x" / "y" / "new.json").string()));
  fs::permissions(locked, fs::perms::owner_all);
}

TEST(ConfigFileTest, AppendWritesInPlace) {
  TempDir dir;
  const fs::path path = dir.Write("AGENTS.md", "one");
  const fs::path alias = dir.path() / "hard-link.md";
  fs::create_hard_link(path, alias);
  AppendToFile(path.string(), "\ntwo\n");
  EXPECT_EQ(ReadFile(alias), "one\ntwo\n");

  fs::create_symlink(path, dir.path() / "link.md");
  EXPECT_THROW(AppendToFile((dir.path() / "link.md").string(), "x"), ConfigFileError);
  EXPECT_THROW(CreateNewFile(path.string(), "x"), ConfigFileError);
  EXPECT_THROW(CreateNewFile((dir.path() / "missing" / "a.md").string(), "x"), ConfigFileError);
  EXPECT_EQ(ReadFile(path), "one\ntwo\n");
}

TEST(ConfigFileTest, LineBreaks) {
  EXPECT_EQ(LineBreakOf("a\r\nb\nc"), "\r\n");
  EXPECT_EQ(LineBreakOf("a\nb\r\nc"), "\n");
  EXPECT_EQ(LineBreakOf("\r\n"), "\r\n");
  EXPECT_EQ(LineBreakOf("no break"), "\n");

  using Lines = std::vector<std::string>;
  EXPECT_EQ(SplitLinesAtAnyBreak(""), Lines{});
  EXPECT_EQ(SplitLinesAtAnyBreak("a\r\nb\rc\nd"), (Lines{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLinesAtAnyBreak("a\n\n"), (Lines{"a", ""}));
  EXPECT_EQ(SplitLinesAtAnyBreak("\n"), (Lines{""}));
  EXPECT_EQ(JoinTerminatedLines({"a", ""}, "\r\n"), "a\r\n\r\n");
}

TEST(ConfigFileTest, JsonSettingsAreReadAsAnObject) {
  EXPECT_TRUE(ParseJsonSettings("s.json", "null").is_object());
  EXPECT_EQ(ParseJsonSettings("s.json", "{\"a\":[1]}").members().size(), 1u);
  try {
    ParseJsonSettings("s.json", "{\"a\":1,}");
    ADD_FAILURE();
  } catch (const ConfigFileError& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("Invalid JSON: ")) << e.what();
  }
  try {
    ParseJsonSettings("/x/s.json", "[1]");
    ADD_FAILURE();
  } catch (const ConfigFileError& e) {
    EXPECT_EQ(std::string(e.what()), "/x/s.json: the JSON root is an array, not an object");
  }
}

}  // namespace
}  // namespace drov::infrastructure::hooks

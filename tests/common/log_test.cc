#include "common/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace drov::common {
namespace {

// Restores the process-wide level after each test.
class LogTest : public ::testing::Test {
 protected:
  void TearDown() override { SetMinimumLogLevel(LogLevel::kWarning); }

  // Runs `action` with standard error sent to a file and returns what it wrote.
  template <typename Action>
  std::string CaptureStderr(Action action) {
    const std::filesystem::path file = dir_.path() / "stderr.txt";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(fd, STDERR_FILENO);
    action();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(fd);
    return drov::testing::ReadFile(file);
  }

  drov::testing::TempDir dir_;
};

TEST_F(LogTest, DefaultLevelIsWarning) {
  EXPECT_EQ(MinimumLogLevel(), LogLevel::kWarning);
  EXPECT_FALSE(IsLogEnabled(LogLevel::kDebug));
  EXPECT_FALSE(IsLogEnabled(LogLevel::kInformation));
  EXPECT_TRUE(IsLogEnabled(LogLevel::kWarning));
  EXPECT_TRUE(IsLogEnabled(LogLevel::kCritical));
  EXPECT_FALSE(IsLogEnabled(LogLevel::kNone));

  SetMinimumLogLevel(LogLevel::kNone);
  EXPECT_FALSE(IsLogEnabled(LogLevel::kCritical));
  SetMinimumLogLevel(LogLevel::kTrace);
  EXPECT_TRUE(IsLogEnabled(LogLevel::kTrace));
}

TEST_F(LogTest, WritesEnabledEntriesToStandardError) {
  const std::string out = CaptureStderr([] {
    Log(LogLevel::kDebug, "Drov.Test", "hidden");
    Log(LogLevel::kWarning, "Drov.Test", "first line\nsecond line");
    Log(LogLevel::kError, "Drov.Other", "boom");
  });
  // What a person reads: the level in words, no component names.
  EXPECT_EQ(out,
            "drov: warning: first line\n"
            "  second line\n"
            "drov: error: boom\n");
}

TEST_F(LogTest, LazyMessagesAreBuiltOnlyWhenEnabled) {
  int built = 0;
  const std::string out = CaptureStderr([&] {
    LogLazy(LogLevel::kDebug, "Drov.Test", [&] {
      ++built;
      return std::string("debug");
    });
    SetMinimumLogLevel(LogLevel::kDebug);
    LogLazy(LogLevel::kDebug, "Drov.Test", [&] {
      ++built;
      return std::string("debug");
    });
  });
  EXPECT_EQ(built, 1);
  EXPECT_EQ(out, "drov: debug: debug\n");
}

TEST(LogLevelTest, ParsesNamesAndNumbers) {
  const std::vector<std::pair<std::string, std::optional<LogLevel>>> cases = {
      {"Trace", LogLevel::kTrace},
      {"debug", LogLevel::kDebug},
      {"INFORMATION", LogLevel::kInformation},
      {" Warning ", LogLevel::kWarning},
      {"4", LogLevel::kError},
      {"5", LogLevel::kCritical},
      {"None", LogLevel::kNone},
      {"7", std::nullopt},
      {"-1", std::nullopt},
      {"Verbose", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ParseLogLevel(text), expected) << text;
  EXPECT_EQ(LogLevelName(LogLevel::kInformation), "Information");
}

}  // namespace
}  // namespace drov::common

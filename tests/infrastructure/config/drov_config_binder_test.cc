/*
 * Hands BindDrovConfig lists of layers, each made of flat key and value entries, and checks the
 * DrovConfig it builds. Layers come in rising priority, and a later one overrides an earlier one
 * key by key. A value that cannot be read gives the default instead of an error. Scalar rows test
 * their result with a predicate, while list rows compare exclude_commands as a whole.
 */
#include "infrastructure/config/drov_config_binder.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace drov::infrastructure::config {
namespace {

using domain::config::DrovConfig;
using domain::config::LogLevel;
using Strings = std::vector<std::string>;

TEST(DrovConfigBinderTest, NoSettingsGiveTheDefaults) {
  // No layers at all and, below, three layers without entries must both give a configuration equal
  // to the default in full.
  EXPECT_EQ(BindDrovConfig({}), DrovConfig::Default());
  EXPECT_EQ(BindDrovConfig({{}, {}, {}}), DrovConfig::Default());
}

TEST(DrovConfigBinderTest, ScalarKeys) {
  struct Case {
    const char* name;
    std::vector<ConfigLayer> layers;
    // Looks only at the settings its row is about, so a row does not vouch for the others.
    std::function<bool(const DrovConfig&)> holds;
  };
  // The winning layer is picked before its value is read: "false" followed by "nope" gives the
  // default true, not the earlier false. Null works the same way and hides the earlier path. Log
  // levels accept names and integers that fit an int, so 42 and -1 are kept as numbers, while
  // 99999999999 is too large for 32 bits and leaves kWarning.
  const Case cases[] = {
      {"boolean any case around blanks", {{{"enabled", " FALSE "}}},
       [](const DrovConfig& c) { return !c.enabled; }},
      {"boolean yes keeps default", {{{"enabled", "yes"}}},
       [](const DrovConfig& c) { return c.enabled; }},
      {"boolean 0 keeps default", {{{"enabled", "0"}}},
       [](const DrovConfig& c) { return c.enabled; }},
      {"keys ignore letter case",
       {{{"Generic_Wrapper_Enabled", "false"}, {"SHOW_COMPRESSION_METADATA", "False"}}},
       [](const DrovConfig& c) { return !c.generic_wrapper_enabled && !c.show_compression_metadata; }},
      {"later layer wins", {{{"update_check_enabled", "false"}}, {{"update_check_enabled", "true"}}},
       [](const DrovConfig& c) { return c.update_check_enabled; }},
      {"bad value in a later layer hides nothing but keeps the default",
       {{{"enabled", "false"}}, {{"enabled", "nope"}}},
       [](const DrovConfig& c) { return c.enabled; }},
      {"log level by name", {{{"log_level", "Error"}}},
       [](const DrovConfig& c) { return c.log_level == LogLevel::kError; }},
      {"log level name any case", {{{"log_level", "debug"}}},
       [](const DrovConfig& c) { return c.log_level == LogLevel::kDebug; }},
      {"log level unknown name", {{{"log_level", "verbose"}}},
       [](const DrovConfig& c) { return c.log_level == LogLevel::kWarning; }},
      {"log level integer outside the scale", {{{"log_level", " 42 "}}},
       [](const DrovConfig& c) { return static_cast<int>(c.log_level) == 42; }},
      {"log level negative", {{{"log_level", "-1"}}},
       [](const DrovConfig& c) { return static_cast<int>(c.log_level) == -1; }},
      {"log level overflow", {{{"log_level", "99999999999"}}},
       [](const DrovConfig& c) { return c.log_level == LogLevel::kWarning; }},
      {"strings as they stand, empty included",
       {{{"update_channel", ""}, {"storage_path", " /x "}, {"release_repository", "me/fork"}}},
       [](const DrovConfig& c) {
         // Strings are not trimmed, so the blanks around /x stay, whereas the boolean " FALSE "
         // and the integer " 42 " are read without theirs.
         return c.update_channel.empty() && c.storage_path == " /x " && c.release_repository == "me/fork";
       }},
      {"null in a later layer hides the earlier value",
       {{{"storage_path", "/user/choice"}}, {{"storage_path", std::nullopt}}},
       [](const DrovConfig& c) { return c.storage_path == DrovConfig::Default().storage_path; }},
      {"an object in place of a value sets nothing", {{{"enabled:x", "false"}}},
       [](const DrovConfig& c) { return c.enabled; }},
  };
  for (const Case& c : cases) {
    // A failed predicate prints no values, so the row's name is what identifies it.
    EXPECT_TRUE(c.holds(BindDrovConfig(c.layers))) << c.name;
  }
}

TEST(DrovConfigBinderTest, ExcludeCommandsMergeByIndex) {
  // The lower layer shared by the rows that show how a later list combines with an earlier one.
  const ConfigLayer user = {{"exclude_commands:0", "a"}, {"exclude_commands:1", "b"},
                            {"exclude_commands:2", "c"}};
  struct Case {
    const char* name;
    std::vector<ConfigLayer> layers;
    Strings expected;
  };
  // Each item is its own key, so a later layer with only index 0 replaces "a" and leaves "b" and
  // "c". The result is then built in numeric index order, and the index itself is not kept: 2, 9
  // and 10 become positions 0, 1 and 2. Text order would put 10 first. In the same way items 0 and
  // 5 end up next to each other.
  const Case cases[] = {
      {"later items replace by index", {user, {{"exclude_commands:0", "x"}}}, {"x", "b", "c"}},
      {"an empty list adds nothing", {user, {{"exclude_commands", ""}}}, {"a", "b", "c"}},
      {"a plain value on the key is ignored", {{{"exclude_commands", "git"}}}, {}},
      {"indexed variable", {{}, {}, {{"EXCLUDE_COMMANDS:0", "git"}}}, {"git"}},
      {"numeric order, not text order",
       {{{"exclude_commands:10", "k"}, {"exclude_commands:2", "c"}, {"exclude_commands:9", "j"}}},
       {"c", "j", "k"}},
      {"children without a value give empty texts",
       {{{"exclude_commands:0", std::nullopt}, {"exclude_commands:1:x", "deep"}}},
       {"", ""}},
      {"gaps close up", {{{"exclude_commands:0", "a"}}, {{"exclude_commands:5", "f"}}}, {"a", "f"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BindDrovConfig(c.layers).exclude_commands, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace drov::infrastructure::config

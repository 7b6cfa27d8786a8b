#include "application/services/code_language_registry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace drov::application::services {
namespace {

TEST(CodeLanguageRegistryTest, MapsTheExtensionOfTheLastSegment) {
  struct Case {
    const char* path;
    std::optional<std::string> language;
  };
  const Case cases[] = {
      {"src/Program.CS", "c-sharp"},
      {"include/header.h", "c"},
      {"ui/component.jsx", "jsx"},
      {"ui/App.Tsx", "tsx"},
      {"notes.yml", "yaml"},
      {"lib.HPP", "cpp"},
      {"esm/index.mjs", "javascript"},
      {"lib/index.cjs", "javascript"},
      {"boost/json/value.hh", "cpp"},
      {"stdlib/builtins.pyi", "python"},
      {"C:\\repo\\main.rs", "rust"},
      {"docs/README.md", "markdown"},
      {"a.b/c.d/run.sh", "bash"},
      {"Makefile", std::nullopt},
      {"archive.tar.gz", std::nullopt},
      {"page.mdx", std::nullopt},
      {".bashrc", std::nullopt},
      {"trailing.", std::nullopt},
      {"dir.cs/file", std::nullopt},
      {"", std::nullopt},
      {"main.cs ", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodeLanguageRegistry::GetLanguage(c.path), c.language) << c.path;
  }
}

}  // namespace
}  // namespace drov::application::services

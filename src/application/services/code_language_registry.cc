#include "application/services/code_language_registry.h"

#include <array>
#include <utility>

#include "common/text.h"

namespace drov::application::services {
namespace {

// ES modules (.mjs), CommonJS modules (.cjs) and Python stubs (.pyi) are
// their language's code; .hh is a C++ header, as .hpp is.
constexpr std::array<std::pair<std::string_view, std::string_view>, 26> kExtensions = {{
    {".cs", "c-sharp"},
    {".ts", "typescript"},
    {".tsx", "tsx"},
    {".js", "javascript"},
    {".mjs", "javascript"},
    {".cjs", "javascript"},
    {".jsx", "jsx"},
    {".py", "python"},
    {".pyi", "python"},
    {".go", "go"},
    {".rs", "rust"},
    {".java", "java"},
    {".c", "c"},
    {".h", "c"},
    {".cpp", "cpp"},
    {".cc", "cpp"},
    {".cxx", "cpp"},
    {".hpp", "cpp"},
    {".hh", "cpp"},
    {".sh", "bash"},
    {".bash", "bash"},
    {".json", "json"},
    {".yaml", "yaml"},
    {".yml", "yaml"},
    {".toml", "toml"},
    {".md", "markdown"},
}};

}  // namespace

std::optional<std::string> CodeLanguageRegistry::GetLanguage(std::string_view path) {
  size_t segment_start = path.find_last_of("/\\");
  std::string_view segment =
      segment_start == std::string_view::npos ? path : path.substr(segment_start + 1);
  size_t dot = segment.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == segment.size()) return std::nullopt;
  std::string_view extension = segment.substr(dot);
  for (const auto& [listed, language] : kExtensions) {
    if (common::EqualsIgnoreCase(extension, listed)) return std::string(language);
  }
  return std::nullopt;
}

}  // namespace drov::application::services

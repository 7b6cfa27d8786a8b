#include "kept_signal_cases.h"

#include <regex>
#include <stdexcept>

#include "common/text.h"

namespace drov::testing {

std::vector<KeptSignalCase> ParseKeptSignalCases(std::string_view table) {
  std::vector<KeptSignalCase> cases;
  for (std::string_view line : common::SplitLines(table)) {
    if (line.empty() || line.starts_with('#')) continue;
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
      const size_t tab = line.find('\t', start);
      fields.emplace_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    if (fields.size() != 6) throw std::runtime_error("bad case line: " + std::string(line));
    auto field = [&](size_t i) { return fields[i] == "-" ? std::string() : fields[i]; };
    cases.push_back({fields[0], fields[1], std::stoi(fields[2]), field(3), field(4), field(5)});
  }
  return cases;
}

std::vector<std::string> KeptSignalNeedles(const KeptSignalCase& c, std::string_view raw) {
  if (c.pattern.empty()) return {};
  const std::regex pattern(c.pattern);
  const std::regex after(c.after.empty() ? "(?!)" : c.after);
  const std::regex colour("\x1b\\[[0-9;]*[A-Za-z]");
  const std::string plain = std::regex_replace(std::string(raw), colour, "");
  std::vector<std::string> needles;
  bool follows = false;
  for (std::string_view line : common::SplitLines(plain)) {
    const std::string text(line);
    const std::string trimmed(common::Trim(line));
    if ((follows || std::regex_search(text, pattern)) && !trimmed.empty()) {
      needles.push_back(trimmed);
    }
    follows = std::regex_search(text, after);
  }
  return needles;
}

}  // namespace drov::testing

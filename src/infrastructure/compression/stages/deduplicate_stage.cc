#include "infrastructure/compression/stages/deduplicate_stage.h"

#include "common/number_format.h"

namespace drov::infrastructure::compression::stages {
namespace {

/// The line that starts at `start` (without its line feed) and where the next
/// one starts (npos after the last line).
struct LineAt {
  std::string_view line;
  size_t next = std::string_view::npos;
};

LineAt ReadLine(std::string_view text, size_t start) {
  const size_t end = text.find('\n', start);
  if (end == std::string_view::npos) return {text.substr(start), std::string_view::npos};
  return {text.substr(start, end - start), end + 1};
}

}  // namespace

const std::string& DeduplicateStage::Id() const {
  static const std::string kId = "deduplicate";
  return kId;
}

std::string DeduplicateStage::Apply(std::string_view text) const {
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  while (true) {
    const LineAt current = ReadLine(text, start);
    int run = 1;
    size_t next = current.next;
    while (next != std::string_view::npos) {
      const LineAt candidate = ReadLine(text, next);
      if (candidate.line != current.line) break;
      ++run;
      next = candidate.next;
    }

    out.append(current.line);
    if (run == 2) {
      out += '\n';
      out.append(current.line);
    } else if (run > 2) {
      out += "\n[... \u00d7 ";
      out += common::FormatInt(run);
      out += " in all]";
    }
    if (next == std::string_view::npos) return out;
    out += '\n';
    start = next;
  }
}

std::optional<std::string> DeduplicateStage::ApplyIfChanged(std::string_view text) const {
  // Only a run of three or more changes anything.
  LineAt before_last = ReadLine(text, 0);
  if (before_last.next == std::string_view::npos) return std::nullopt;
  LineAt last = ReadLine(text, before_last.next);
  while (last.next != std::string_view::npos) {
    const LineAt line = ReadLine(text, last.next);
    if (line.line == last.line && last.line == before_last.line) return Apply(text);
    before_last = last;
    last = line;
  }
  return std::nullopt;
}

}  // namespace drov::infrastructure::compression::stages

#include "infrastructure/filters/transform_helpers.h"

#include <charconv>

#include "common/text.h"

namespace drov::infrastructure::filters::transforms {

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines = common::SplitLines(text);
  // Every piece but the last was followed by "\n"; a "\r" before it belongs
  // to the break, not the line.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].ends_with('\r')) lines[i].remove_suffix(1);
  }
  return lines;
}

std::string CompactLines(std::string_view text, int limit) {
  std::vector<std::string_view> kept;
  for (const auto line : Lines(text)) {
    if (!common::IsNullOrWhiteSpace(line)) kept.push_back(line);
  }
  const auto max = static_cast<std::size_t>(limit < 0 ? 0 : limit);
  if (kept.size() <= max) return common::JoinLines(kept);
  const auto more = kept.size() - max;
  kept.resize(max);
  std::string out = common::JoinLines(kept);
  out += "\n... (";
  AppendNumber(out, static_cast<std::int64_t>(more));
  out += " more lines)";
  return out;
}

std::optional<std::int32_t> TryParseInt32(std::string_view text) {
  text = common::Trim(text);
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-') || text.starts_with('+')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::int32_t ParseInt32OrZero(std::string_view text) { return TryParseInt32(text).value_or(0); }

void AppendNumber(std::string& out, std::int64_t value) { out += std::to_string(value); }

}  // namespace drov::infrastructure::filters::transforms

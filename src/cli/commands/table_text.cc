#include "cli/commands/table_text.h"

#include "common/text.h"

namespace drov::cli::commands {

std::string PadRight(std::string_view text, std::size_t width) {
  std::string out(text);
  const std::size_t length = common::Utf16Length(text);
  if (length < width) out.append(width - length, ' ');
  return out;
}

std::string PadLeft(std::string_view text, std::size_t width) {
  const std::size_t length = common::Utf16Length(text);
  std::string out = length < width ? std::string(width - length, ' ') : std::string();
  out.append(text);
  return out;
}

std::string_view LastUnits(std::string_view text, std::size_t count) {
  const std::size_t length = common::Utf16Length(text);
  if (length <= count) return text;
  const std::size_t start = common::Utf8OffsetOfUtf16(text, length - count);
  // An offset inside a surrogate pair maps to the pair's start; skip the
  // whole character instead so the result stays within `count`.
  const common::DecodedChar at = common::DecodeUtf8At(text, start);
  const std::size_t start_units = common::Utf16OffsetOfUtf8(text, start);
  return text.substr(start_units < length - count ? start + at.length : start);
}

}  // namespace drov::cli::commands

#ifndef DROV_INFRASTRUCTURE_FILTERS_TRANSFORM_HELPERS_H_
#define DROV_INFRASTRUCTURE_FILTERS_TRANSFORM_HELPERS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drov::infrastructure::filters::transforms {

/// The lines of a tool's output with CRLF taken as one break: split at every
/// "\n" keeping empty pieces, a "\r" just before a "\n" dropped, a lone "\r"
/// kept. The pieces view `text`.
std::vector<std::string_view> Lines(std::string_view text);

/// The non-blank lines of `text` joined with "\n"; past `limit` lines only
/// the first `limit` and a "... (N more lines)" marker. The fallback of every
/// transform that does not recognise its input.
std::string CompactLines(std::string_view text, int limit);

/// A 32-bit decimal integer with optional surrounding white space and an
/// optional sign; none when the text is anything else or overflows.
std::optional<std::int32_t> TryParseInt32(std::string_view text);

/// TryParseInt32, with 0 for text that does not parse.
std::int32_t ParseInt32OrZero(std::string_view text);

/// Appends `value` in decimal digits.
void AppendNumber(std::string& out, std::int64_t value);

}  // namespace drov::infrastructure::filters::transforms

#endif  // DROV_INFRASTRUCTURE_FILTERS_TRANSFORM_HELPERS_H_

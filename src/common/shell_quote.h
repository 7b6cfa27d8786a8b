#ifndef DROV_COMMON_SHELL_QUOTE_H_
#define DROV_COMMON_SHELL_QUOTE_H_

#include <string>
#include <string_view>

namespace drov::common {

/// `text` as one POSIX shell word in single quotes: every character stands for
/// itself (no expansion of `$`, backquotes or backslashes), and an embedded
/// apostrophe becomes '\''.
inline std::string PosixSingleQuote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

}  // namespace drov::common

#endif  // DROV_COMMON_SHELL_QUOTE_H_

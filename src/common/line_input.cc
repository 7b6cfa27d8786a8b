/*
 * Collects one line byte by byte, keeping a "\r", and returns an empty line as an empty string.
 */
#include "common/line_input.h"

namespace drov::common {

std::optional<std::string> ReadLine(std::FILE* stream) {
  std::string line;
  for (;;) {
    const int c = std::fgetc(stream);
    if (c == EOF) return line.empty() ? std::nullopt : std::optional<std::string>(std::move(line));
    if (c == '\n') return line;
    line.push_back(static_cast<char>(c));
  }
}

}  // namespace drov::common

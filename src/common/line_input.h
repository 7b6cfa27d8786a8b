#ifndef DROV_COMMON_LINE_INPUT_H_
#define DROV_COMMON_LINE_INPUT_H_

#include <cstdio>
#include <optional>
#include <string>

namespace drov::common {

/// Reads one line of an interactive answer from `stream`, without its "\n".
/// Returns nothing only at the end of input with no text read; a last line
/// without a line break is still a line. Reads through C stdio rather than
/// the C++ streams, whose set-up every process would otherwise pay at start.
std::optional<std::string> ReadLine(std::FILE* stream);

}  // namespace drov::common

#endif  // DROV_COMMON_LINE_INPUT_H_

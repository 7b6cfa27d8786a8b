// The shell-line reader on any text: every word and redirection it reports
// lies inside the line, in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/shell_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const drov::common::ShellLine line = drov::common::ParseShellLine(text);
  std::size_t previous_end = 0;
  for (const drov::common::ShellCommand& command : line.commands) {
    for (const drov::common::ShellWord& word : command.words) {
      if (word.begin > word.end || word.end > text.size() || word.begin < previous_end) std::abort();
      previous_end = word.end;
    }
  }
  return 0;
}

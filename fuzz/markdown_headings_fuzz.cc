// The Markdown heading scan on any text: headings in order, each inside the
// text, with a level a heading can have.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "infrastructure/code_intelligence/markdown_blocks.h"

namespace md = drov::infrastructure::code_intelligence;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t previous_end = 0;
  bool first = true;
  for (const md::MarkdownHeadingSpan& heading : md::ScanMarkdownHeadings(text)) {
    if (heading.start > heading.end || heading.end > text.size()) std::abort();
    if (!first && heading.start < previous_end) std::abort();
    const int level = md::MarkdownHeadingLevelAt(text, heading.start);
    if (level < 1 || level > 6) std::abort();
    previous_end = heading.end;
    first = false;
  }
  return 0;
}

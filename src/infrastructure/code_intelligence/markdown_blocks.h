#ifndef DROV_INFRASTRUCTURE_CODE_INTELLIGENCE_MARKDOWN_BLOCKS_H_
#define DROV_INFRASTRUCTURE_CODE_INTELLIGENCE_MARKDOWN_BLOCKS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace drov::infrastructure::code_intelligence {

/// A heading as the block scan finds it (byte offsets into the text).
struct MarkdownHeadingSpan {
  /// The first hash, or the first character of a setext heading's paragraph.
  size_t start = 0;
  /// The end of the heading's last line, before its line feed.
  size_t end = 0;
  std::string name;
};

/// The headings of a Markdown text by the block rules of CommonMark that
/// decide them, in text order:
/// - an ATX heading (one to six `#`, then white space or the line's end, at
///   most three spaces before them) or a paragraph over a line of `=` or `-`
///   (setext);
/// - inside a block quote (`> # x`) or opening a list item (`- # x`) as
///   well as at the top level;
/// - never inside a fenced code block, indented code, an HTML block
///   (`<div>`, `<!-- … -->`, `<script>` …) or front matter that opens the
///   text.
/// A heading's text may hold `#`; a closing run of hashes is not part of it;
/// a run of hashes alone is an empty heading.
std::vector<MarkdownHeadingSpan> ScanMarkdownHeadings(std::string_view content);

/// The level of the heading that starts at `byte_start` (its first hash, or
/// its paragraph's first character): its hashes, or its setext underline; 1
/// when the line opens no heading.
int MarkdownHeadingLevelAt(std::string_view content, size_t byte_start);

}  // namespace drov::infrastructure::code_intelligence

#endif  // DROV_INFRASTRUCTURE_CODE_INTELLIGENCE_MARKDOWN_BLOCKS_H_

#include "infrastructure/compression/stages/truncation_stage.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "common/number_format.h"
#include "infrastructure/filters/signal_lines.h"

namespace drov::infrastructure::compression::stages {
namespace {

size_t CheckedLimit(int value) {
  if (value < 0) throw std::invalid_argument("truncation line limits must not be negative");
  return static_cast<size_t>(value);
}

/// Byte offset just after the `count`-th line feed of `text` (count >= 1);
/// the text holds at least that many.
size_t AfterLineFeed(std::string_view text, size_t count) {
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) at = text.find('\n', at) + 1;
  return at;
}

}  // namespace

TruncationStage::TruncationStage(const domain::runner::CompressionOptions& options,
                                 const ImportantLineClassifier& classifier)
    : max_head_lines_(CheckedLimit(options.max_head_lines)),
      max_tail_lines_(CheckedLimit(options.max_tail_lines)),
      max_total_lines_(CheckedLimit(options.max_total_lines)),
      classifier_(classifier) {
  if (max_head_lines_ + max_tail_lines_ > max_total_lines_) {
    throw std::invalid_argument("truncation keeps more head and tail lines than its total");
  }
}

const std::string& TruncationStage::Id() const {
  static const std::string kId = "truncate";
  return kId;
}

std::string TruncationStage::Apply(std::string_view text) const { return Truncate(text).text; }

TruncationOutcome TruncationStage::Truncate(std::string_view text) const {
  const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  if (lines <= max_total_lines_) return {std::string(text), false};

  // Head: lines [0, h); middle: [h, lines - t); tail: [lines - t, lines).
  const size_t middle_begin = max_head_lines_ == 0 ? 0 : AfterLineFeed(text, max_head_lines_);
  const size_t middle_lines = lines - max_head_lines_ - max_tail_lines_;
  std::vector<std::string_view> important;
  size_t at = middle_begin;
  for (size_t i = 0; i < middle_lines; ++i) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();  // no tail: the last line
    const std::string_view line = text.substr(at, end - at);
    // The kept-signal rules line by line: the output's shape is unknown, so
    // no report is followed past its first line.
    if (classifier_.IsImportant(line) || filters::IsSignalLine(line)) important.push_back(line);
    at = end + 1;
  }
  const std::string_view head = text.substr(0, middle_begin);  // with its last line feed
  const std::string_view tail = max_tail_lines_ == 0 ? std::string_view() : text.substr(at);

  const std::string marker = "[" + common::FormatUInt(middle_lines - important.size()) +
                             " lines omitted, " + common::FormatUInt(important.size()) +
                             " safety-relevant lines preserved]";
  size_t size = head.size() + marker.size() + 1 + tail.size();
  for (std::string_view line : important) size += 1 + line.size();
  std::string out;
  out.reserve(size);
  out.append(head);
  out += marker;
  for (std::string_view line : important) {
    out += '\n';
    out.append(line);
  }
  if (max_tail_lines_ > 0) {
    out += '\n';
    out.append(tail);
  }
  return {std::move(out), true};
}

}  // namespace drov::infrastructure::compression::stages

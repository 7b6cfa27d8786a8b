#include "infrastructure/compression/stages/blank_line_collapse_stage.h"

namespace drov::infrastructure::compression::stages {
namespace {

/// The end of the run of line breaks (each "\n" or "\r\n") that starts at
/// `at`, and how many breaks it holds.
struct BreakRun {
  size_t end;
  size_t breaks;
};

BreakRun RunAt(std::string_view text, size_t at) {
  BreakRun run{at, 0};
  while (run.end < text.size()) {
    if (text[run.end] == '\n') {
      run.end += 1;
    } else if (text[run.end] == '\r' && run.end + 1 < text.size() && text[run.end + 1] == '\n') {
      run.end += 2;
    } else {
      break;
    }
    ++run.breaks;
  }
  return run;
}

}  // namespace

const std::string& BlankLineCollapseStage::Id() const {
  static const std::string kId = "collapse-blank-lines";
  return kId;
}

// One pass, copying the text between runs in whole pieces: a replacement
// never moves the rest of the text.
std::string BlankLineCollapseStage::Apply(std::string_view text) const {
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  size_t search = 0;
  while (true) {
    const size_t line_feed = text.find('\n', search);
    if (line_feed == std::string_view::npos) break;
    const size_t start =
        line_feed > search && text[line_feed - 1] == '\r' ? line_feed - 1 : line_feed;
    const BreakRun run = RunAt(text, start);
    if (run.breaks >= 3) {
      out.append(text.substr(copied, start - copied));
      out += "\n\n";
      copied = run.end;
    }
    search = run.end;
  }
  out.append(text.substr(copied));
  return out;
}

std::optional<std::string> BlankLineCollapseStage::ApplyIfChanged(std::string_view text) const {
  for (size_t at = text.find("\n"); at != std::string_view::npos; at = text.find('\n', at)) {
    const BreakRun run = RunAt(text, at);
    if (run.breaks >= 3) return Apply(text);
    at = run.end;
  }
  return std::nullopt;
}

}  // namespace drov::infrastructure::compression::stages

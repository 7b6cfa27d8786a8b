/*
 * Shortens the text of `kubectl get` and `kubectl describe`. The get path cuts by line count
 * alone; the describe path walks the lines once, with flags that say which section the current
 * line belongs to. Kept input lines are views, copied only when they are joined, so the input must
 * stay alive until then. A describe text that yields no kept lines comes back whole.
 */
#include "infrastructure/reducers/kubectl_output_compressor.h"

#include <algorithm>
#include <vector>

#include "common/regex.h"
#include "common/text.h"
#include "infrastructure/reducers/reducer_text.h"

namespace drov::infrastructure::reducers {
namespace {

using common::LazyRegex;
using domain::runner::CommandInvocation;
using domain::runner::CommandOutput;
using domain::runner::CompressionOptions;

// A get table up to this many lines is short enough to show whole.
constexpr size_t kMaxGetLines = 300;
// Data lines shown before and after the omission marker of a long table.
constexpr size_t kGetHeadLines = 149;
// A cut table has 1 + 149 + 1 + 149 = 300 lines with its header and marker. Head plus tail must
// not exceed kMaxGetLines, or the unsigned omitted count in ReduceGet could wrap.
constexpr size_t kGetTailLines = 149;
// The most recent events an events section keeps.
constexpr size_t kMaxEventLines = 20;

// Matches at the line start only, so a field spread over several lines keeps just its first:
// `Labels: app=web` stays, an indented `tier=front` below it does not.
constinit const LazyRegex kIsResourceHeader(
    "^(Name|Namespace|Status|Labels|Selector|IP|IPs|Node|Start Time|QoS Class|Priority):\\s");
constinit const LazyRegex kIsConditionsHeader("^Conditions:");
// Sections whose bodies are dropped.
constinit const LazyRegex kIsAnnotationsHeader(
    "^(Annotations|Tolerations|Volumes|Init Containers|Containers|Node-Selectors|Controlled "
    "By|Limits|Requests|Liveness|Readiness|Startup|Environment|Mounts):");
constinit const LazyRegex kIsEventsHeader("^Events:");
constinit const LazyRegex kIsWarningEvent("\\b(Warning|Failed|BackOff|CrashLoop|OOMKilled|Error)\\b");
constinit const LazyRegex kIsNewSection("^\\S");

// The section header is the first buffered line and counts toward the limit: with 25 lines after
// it, events holds 26, skip is 6, and the header goes along with the first 5 lines.
void AppendLastEvents(const std::vector<std::string_view>& events,
                      std::vector<std::string_view>& kept) {
  const size_t skip = events.size() > kMaxEventLines ? events.size() - kMaxEventLines : 0;
  kept.insert(kept.end(), events.begin() + static_cast<std::ptrdiff_t>(skip), events.end());
}

}  // namespace

KubectlOutputCompressor::KubectlOutputCompressor(
    const application::ports::ITokenCounter& token_counter)
    : ToolReducer(token_counter) {}

const std::string& KubectlOutputCompressor::Id() const {
  static const std::string kId = "kubectl";
  return kId;
}

// The subcommand must come first: `kubectl -n web get pods` is declined because its first argument
// is `-n`.
bool KubectlOutputCompressor::CanHandle(const CommandInvocation& invocation) const {
  if (invocation.executable != "kubectl" || invocation.arguments.empty()) return false;
  const std::string& sub_command = invocation.arguments.front();
  return sub_command == "get" || sub_command == "describe";
}

ToolReducer::Reduced KubectlOutputCompressor::Reduce(const CommandInvocation& invocation,
                                                     const CommandOutput&, std::string_view input,
                                                     int, const CompressionOptions&) const {
  if (!invocation.arguments.empty() && invocation.arguments.front() == "get") {
    return ReduceGet(input);
  }
  return ReduceDescribe(input);
}

ToolReducer::Reduced KubectlOutputCompressor::ReduceGet(std::string_view input) {
  const std::vector<std::string_view> lines = common::SplitLines(input);
  if (lines.size() <= kMaxGetLines) {
    Reduced whole{std::string(common::TrimEnd(input)), "kubectl-get"};
    whole.as_input = true;
    return whole;
  }

  const size_t data_lines = lines.size() - 1;
  const size_t omitted = data_lines - kGetHeadLines - kGetTailLines;
  // kept holds a view of this string, so it has to live until the lines are joined.
  const std::string marker = "[... " + std::to_string(omitted) + " lines omitted ...]";
  std::vector<std::string_view> kept;
  kept.reserve(1 + kGetHeadLines + 1 + kGetTailLines);
  kept.push_back(lines.front());
  kept.insert(kept.end(), lines.begin() + 1, lines.begin() + 1 + kGetHeadLines);
  kept.push_back(marker);
  kept.insert(kept.end(), lines.end() - kGetTailLines, lines.end());
  return {JoinKeptLines(kept), "kubectl-get", {"truncate"}, true};
}

ToolReducer::Reduced KubectlOutputCompressor::ReduceDescribe(std::string_view input) {
  bool in_events = false;
  bool in_conditions = false;
  bool skipping = false;
  std::vector<std::string_view> kept;
  std::vector<std::string_view> events;
  for (std::string_view line : common::SplitLines(input)) {
    // Trouble is shown wherever it appears, even inside dropped sections.
    if (kIsWarningEvent->IsMatch(line)) {
      // Bypasses the event buffer: such a line does not use up the event limit, comes out ahead of
      // the buffered events and leaves the section flags unchanged.
      kept.push_back(line);
      continue;
    }
    if (kIsEventsHeader->IsMatch(line)) {
      events.assign(1, line);
      in_events = true;
      in_conditions = false;
      skipping = false;
      continue;
    }
    const bool new_section = kIsNewSection->IsMatch(line);
    if (in_events) {
      const bool blank = common::IsNullOrWhiteSpace(line);
      if (!blank && !new_section) {
        events.push_back(line);
        continue;
      }
      // A blank line or one that starts at column 0 ends the events. The blank one is dropped; the
      // other is still classified below, since it may open the next section.
      AppendLastEvents(events, kept);
      in_events = false;
      if (blank) continue;
    }
    if (kIsConditionsHeader->IsMatch(line)) {
      kept.push_back(line);
      in_conditions = true;
      skipping = false;
      continue;
    }
    if (kIsAnnotationsHeader->IsMatch(line)) {
      skipping = true;
      in_conditions = false;
      continue;
    }
    if (new_section) {
      skipping = false;
      in_conditions = false;
    } else if (skipping) {
      continue;
    }
    if (in_conditions || kIsResourceHeader->IsMatch(line)) kept.push_back(line);
  }
  // Events that run to the end of the input met no closing line, so they are flushed here.
  if (in_events) AppendLastEvents(events, kept);

  return {OrWholeInput(JoinKeptLines(kept), input), "kubectl-describe", {"parse-describe"}};
}

}  // namespace drov::infrastructure::reducers

/*
 * Passes a text through a filter's stages in their listed order, each stage reading what the one
 * before it left. `FilterEngine::Apply` holds the control flow: it decides which stages to skip,
 * handles `MatchOutput` itself because that stage can end the run, and hands the other kinds to
 * `ApplyStage`. `ApplyStage` is given only the stage and the text, so rules that depend on the
 * exit code or on earlier cuts belong in `Apply`. A new kind that cuts or reports success must
 * also be listed in `Cuts` or `AnnouncesSuccess`, or those rules will not reach it.
 */
#include "infrastructure/filters/filter_engine.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/text.h"
#include "infrastructure/filters/line_cuts.h"
#include "infrastructure/filters/native_filter_transforms.h"

namespace drov::infrastructure::filters {
namespace {

using domain::filters::CompiledFilterDefinition;
using domain::filters::CompiledFilterStage;
using domain::filters::FilterResult;
using domain::filters::FilterStageKind;

constexpr std::int64_t kDefaultTruncateCount = 200;
constexpr std::int64_t kDefaultHeadTailCount = 50;
constexpr std::int64_t kDefaultMaxLinesCount = 200;

using LineList = std::vector<std::string_view>;

std::string KeepMatching(const CompiledFilterStage& stage, std::string_view text, bool keep) {
  // Without a pattern there is nothing to test, so the keep and the strip stage alike leave the
  // text as it is.
  if (!stage.compiled_regex) return std::string(text);
  LineList kept;
  for (const auto line : common::SplitLines(text)) {
    // One comparison serves both stages: with the pattern `^ok` and the lines "ok 1" and "FAIL 2",
    // `keep` true retains the first and `keep` false the second.
    if (stage.compiled_regex->IsMatch(line) == keep) kept.push_back(line);
  }
  return common::JoinLines(kept);
}

std::int64_t CountOr(const CompiledFilterStage& stage, std::int64_t fallback) {
  // Only an absent count takes the fallback; an explicit 0 or negative count is passed on as
  // given.
  return stage.stage.count ? *stage.stage.count : fallback;
}

bool Cuts(FilterStageKind kind) {
  return kind == FilterStageKind::kMaxLines || kind == FilterStageKind::kTruncateLinesAt;
}

bool AnnouncesSuccess(FilterStageKind kind) {
  return kind == FilterStageKind::kMatchOutput || kind == FilterStageKind::kOnEmpty;
}

// ESC '[', digits and semicolons, then one of m, G, K, H, F: colours and the
// common cursor moves. Narrower on purpose than a full escape-sequence match.
std::string StripAnsi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\x1B' && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == ';')) ++j;
      // For ESC `[1;31m`, `j` starts at the 1 and stops at the `m`, and copying resumes after it.
      // A different final letter, as in ESC `[2J`, or a text that ends inside the sequence fails
      // this test, and the sequence is copied out like ordinary text.
      if (j < text.size() && std::string_view("mGKHF").find(text[j]) != std::string_view::npos) {
        i = j + 1;
        continue;
      }
    }
    out += text[i];
    ++i;
  }
  return out;
}

// The output of one stage other than `MatchOutput`, which Apply handles;
// kinds without a member leave the text unchanged.
std::string ApplyStage(const CompiledFilterStage& stage, std::string_view text) {
  const auto& declared = stage.stage;
  switch (declared.kind) {
    case FilterStageKind::kStripAnsi:
      return StripAnsi(text);
    case FilterStageKind::kReplace:
      if (!stage.compiled_regex) return std::string(text);
      return stage.compiled_regex->Replace(text, declared.replacement.value_or(""));
    case FilterStageKind::kKeepLines:
      return KeepMatching(stage, text, /*keep=*/true);
    case FilterStageKind::kStripLines:
      return KeepMatching(stage, text, /*keep=*/false);
    case FilterStageKind::kTruncateLinesAt:
      return TruncateAtLines(text, CountOr(stage, kDefaultTruncateCount));
    case FilterStageKind::kHeadLines:
      return KeepHeadOrTail(text, CountOr(stage, kDefaultHeadTailCount), /*head=*/true);
    case FilterStageKind::kTailLines:
      return KeepHeadOrTail(text, CountOr(stage, kDefaultHeadTailCount), /*head=*/false);
    case FilterStageKind::kMaxLines:
      return CutToMaxLines(text, CountOr(stage, kDefaultMaxLinesCount));
    case FilterStageKind::kOnEmpty:
      if (declared.replacement && common::IsNullOrWhiteSpace(text)) return *declared.replacement;
      return std::string(text);
    case FilterStageKind::kNativeTransform:
      return NativeFilterTransforms::Apply(declared.transform_id, text);
    case FilterStageKind::kMatchOutput:
      break;
  }
  return std::string(text);
}

}  // namespace

FilterResult FilterEngine::Apply(const CompiledFilterDefinition& filter, std::string_view text,
                                 std::optional<int> exit_code, bool text_was_cut) const {
  const bool run_failed = exit_code.has_value() && *exit_code != 0;
  std::string current(text);
  std::int32_t applied = 0;
  bool cut = text_was_cut;
  for (const auto& stage : filter.stages) {
    const FilterStageKind kind = stage.stage.kind;
    if (run_failed && AnnouncesSuccess(kind)) continue;
    if (cut && Cuts(kind)) continue;
    // Transforms answer a blank text with "ok"-style summaries; on a failed
    // run that would be a success text standing in for the failure.
    if (run_failed && kind == FilterStageKind::kNativeTransform &&
        common::IsNullOrWhiteSpace(current)) {
      continue;
    }
    if (kind == FilterStageKind::kMatchOutput) {
      if (!stage.compiled_regex || !stage.compiled_regex->IsMatch(current)) continue;
      // The guard is a veto: when it matches the same text as the pattern, the stage does not fire
      // and the next stage runs.
      if (stage.compiled_guard && stage.compiled_guard->IsMatch(current)) continue;
      // The firing stage is counted without comparing texts: after two stages that changed the
      // text, the result reports 3.
      return FilterResult{stage.stage.replacement.value_or(""), filter.id, applied + 1};
    }
    std::string output = ApplyStage(stage, current);
    if (output != current) {
      ++applied;
      current = std::move(output);
      // Set only when the text changed, so a `MaxLines` stage that found nothing to cut leaves a
      // later `TruncateLinesAt` free to act.
      cut = cut || Cuts(kind);
    }
  }
  return FilterResult{std::move(current), filter.id, applied};
}

}  // namespace drov::infrastructure::filters

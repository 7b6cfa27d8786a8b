#include "infrastructure/filters/filter_savings_estimator.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/text.h"
#include "infrastructure/compression/tiktoken_token_counter.h"
#include "infrastructure/filters/built_in_filters.h"
#include "infrastructure/filters/filter_engine.h"
#include "infrastructure/filters/synthetic_filter_samples.h"

namespace drov::infrastructure::filters {
namespace {

using domain::filters::CompiledFilterDefinition;
using domain::filters::FilterSavingsEstimate;
using domain::filters::FilterScope;

constexpr std::string_view kGenericMarker = ": progress line that should be compacted by ";

CompiledFilterDefinition Named(std::string id, std::vector<std::string> applies_to = {},
                               FilterScope scope = FilterScope::kBuiltIn) {
  CompiledFilterDefinition filter;
  filter.id = std::move(id);
  filter.applies_to = std::move(applies_to);
  filter.scope = scope;
  return filter;
}

/// Returns a set text per filter id (the sample itself when none is set)
/// and notes the exit codes it was given.
class ScriptedEngine : public application::ports::IFilterEngine {
 public:
  std::map<std::string, std::string> outputs;
  mutable std::vector<std::optional<int>> exit_codes;

  using IFilterEngine::Apply;
  domain::filters::FilterResult Apply(const CompiledFilterDefinition& filter, std::string_view text,
                                      std::optional<int> exit_code, bool) const override {
    exit_codes.push_back(exit_code);
    auto it = outputs.find(filter.id);
    return {it == outputs.end() ? std::string(text) : it->second, filter.id, 1};
  }
};

/// One token per byte, at least 1.
class ByteCounter : public application::ports::ITokenCounter {
 public:
  int EstimateTokens(std::string_view text) const override {
    return text.empty() ? 1 : static_cast<int>(text.size());
  }
};

TEST(SyntheticFilterSamplesTest, EveryBuiltInFilterHasASampleOfItsOwn) {
  for (const auto& filter : BuiltInFilters::All()) {
    const SyntheticFilterSample sample = SyntheticFilterSamples::For(filter);
    EXPECT_EQ(sample.kind, "synthetic");
    EXPECT_EQ(sample.text.find(kGenericMarker), std::string::npos) << filter.id;
  }
  EXPECT_EQ(SyntheticFilterSamples::For(Named("tofu-fmt")).text, "");
  const std::string msbuild = SyntheticFilterSamples::For(Named("dotnet-msbuild-noise")).text;
  const auto lines = common::SplitLines(msbuild);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(common::Utf16Length(lines[1]), 58u);  // the 57-character notice and its CR
}

TEST(SyntheticFilterSamplesTest, UnknownIdsGetGenericProgressLines) {
  const std::string own = SyntheticFilterSamples::For(Named("my-filter")).text;
  EXPECT_EQ(common::SplitLines(own).size(), 121u);  // 120 lines and the empty piece after
  EXPECT_EQ(own.substr(0, own.find('\n') + 1),
            "my-filter: progress line that should be compacted by my-filter\n");

  const std::string tool = SyntheticFilterSamples::For(Named("x", {"terraform", "tf"})).text;
  EXPECT_EQ(tool.substr(0, tool.find('\n')),
            "terraform: progress line that should be compacted by x");
}

TEST(FilterSavingsEstimatorTest, EveryBuiltInFilterSavesOnItsSampleButTheEmptyOne) {
  const std::set<std::string> kFindingsOnly = {"eslint",       "hadolint", "shellcheck", "yamllint",
                                               "markdownlint", "mypy",     "pyright"};
  const FilterEngine engine;
  const compression::TiktokenTokenCounter counter;
  const FilterSavingsEstimator estimator(engine, counter);
  for (const auto& filter : BuiltInFilters::All()) {
    const FilterSavingsEstimate estimate = estimator.Estimate(filter);
    if (filter.id == "tofu-fmt") {
      // An empty sample still counts 1 token; the filter's verdict costs more.
      EXPECT_EQ(estimate.original_tokens, 1);
      EXPECT_EQ(estimate.SavedTokens(), 0);
      EXPECT_LT(estimate.SavedPercent(), 0);
    } else if (kFindingsOnly.count(filter.id) != 0) {
      // A sample made of findings alone: every finding stays with its
      // location, so there is nothing to save.
      EXPECT_LE(estimate.SavedTokens(), 1) << filter.id;
    } else {
      EXPECT_GT(estimate.SavedTokens(), 0) << filter.id;
    }
  }
}

TEST(FilterSavingsEstimatorTest, AnEstimateMeasuresSampleAndResult) {
  ScriptedEngine engine;
  engine.outputs["grows"] = std::string(200'000, 'x');
  engine.outputs["tiny"] = "\u00e9\U0001F600";  // 6 bytes, 3 UTF-16 units
  const ByteCounter counter;
  const FilterSavingsEstimator estimator(engine, counter);

  const FilterSavingsEstimate unchanged = estimator.Estimate(Named("same", {"a", "b"}));
  EXPECT_EQ(unchanged.applies_to, "a,b");
  EXPECT_EQ(unchanged.original_tokens, unchanged.compressed_tokens);
  EXPECT_EQ(unchanged.SavedTokens(), 0);
  EXPECT_EQ(unchanged.SavedPercent(), 0);
  EXPECT_EQ(unchanged.sample_kind, "synthetic");

  const FilterSavingsEstimate grows = estimator.Estimate(Named("grows"));
  EXPECT_EQ(grows.applies_to, "(any)");
  EXPECT_EQ(grows.SavedTokens(), 0);
  EXPECT_LT(grows.SavedPercent(), -1000);

  const FilterSavingsEstimate tiny = estimator.Estimate(Named("tiny"));
  EXPECT_EQ(tiny.compressed_tokens, 6);
  EXPECT_EQ(tiny.compressed_bytes, 3);
  EXPECT_EQ(tiny.original_bytes, tiny.original_tokens);  // the ASCII sample

  // A sample is no run: the engine is given no exit code.
  for (const auto& code : engine.exit_codes) EXPECT_FALSE(code.has_value());
}

TEST(FilterSavingsEstimatorTest, PercentagesRoundHalfToEven) {
  struct Case {
    int before, after, percent;
  };
  for (const Case& c :
       {Case{8, 7, 12}, Case{8, 5, 38}, Case{200, 1, 100}, Case{0, 0, 0}, Case{1, 9, -800}}) {
    FilterSavingsEstimate estimate;
    estimate.original_tokens = c.before;
    estimate.compressed_tokens = c.after;
    EXPECT_EQ(estimate.SavedPercent(), c.percent) << c.before << "->" << c.after;
  }
}

TEST(FilterSavingsEstimatorTest, EstimateAllKeepsBuiltInsBestFirstThenByOrdinalId) {
  ScriptedEngine engine;
  const ByteCounter counter;
  const FilterSavingsEstimator estimator(engine, counter);
  const std::vector<CompiledFilterDefinition> filters = {
      Named("tofu-init"),
      Named("tofu-fmt"),
      Named("tofu"),
      Named("zz-big"),
      Named("user", {}, FilterScope::kUserGlobal),
      Named("project", {}, FilterScope::kProjectLocal)};
  // tofu-init, tofu-fmt and tofu save nothing (unchanged); zz-big saves all.
  engine.outputs["zz-big"] = "";
  std::vector<const CompiledFilterDefinition*> pointers;
  for (const auto& filter : filters) pointers.push_back(&filter);

  std::vector<std::string> order;
  for (const auto& estimate : estimator.EstimateAll(pointers)) order.push_back(estimate.filter_id);
  EXPECT_EQ(order, (std::vector<std::string>{"zz-big", "tofu", "tofu-fmt", "tofu-init"}));
}

}  // namespace
}  // namespace drov::infrastructure::filters

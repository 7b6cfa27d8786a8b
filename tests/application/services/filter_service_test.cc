#include "application/services/filter_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application/services/fake_filter_repository.h"
#include "infrastructure/filters/filter_engine.h"

namespace drov::application::services {
namespace {

using domain::filters::CompiledFilterDefinition;
using domain::filters::FilterStageKind;
using testing::FakeFilterRepository;
using testing::MakeFilter;
using testing::Stage;

std::vector<std::string> Ids(const std::vector<const CompiledFilterDefinition*>& filters) {
  std::vector<std::string> ids;
  for (const auto* filter : filters) ids.push_back(filter->id);
  return ids;
}

CompiledFilterDefinition Plain(std::string id, std::vector<std::string> applies_to = {},
                               std::optional<std::string> match_command = std::nullopt) {
  return MakeFilter(std::move(id), std::move(applies_to), std::move(match_command),
                    {Stage(FilterStageKind::kStripAnsi)});
}

TEST(FilterServiceTest, NamedExecutablesAndCommandPatternsAreTriedFirst) {
  // Positions 0..9 with filler filters for other programs in between.
  FakeFilterRepository repository({
      Plain("A"), Plain("x1", {"npm"}), Plain("x2", {"npm"}), Plain("D", {}, "status"),
      Plain("x3", {"npm"}), Plain("B", {"git"}), Plain("x4", {"npm"}), Plain("x5", {"npm"}),
      Plain("x6", {"npm"}), Plain("C", {"git"}, "^git status"),
  });
  const infrastructure::filters::FilterEngine engine;
  FilterService service(repository, engine);

  EXPECT_EQ(Ids(service.GetApplicableFilters("git", "git status")),
            (std::vector<std::string>{"C", "B", "D", "A"}));
  // A program no filter names still gets the filters for every program.
  EXPECT_EQ(Ids(service.GetApplicableFilters("make", "make status")),
            (std::vector<std::string>{"D", "A"}));
}

TEST(FilterServiceTest, ExecutablesMatchOnlyByTheirExactName) {
  FakeFilterRepository repository({Plain("git-only", {"git"})});
  const infrastructure::filters::FilterEngine engine;
  FilterService service(repository, engine);

  EXPECT_EQ(Ids(service.GetApplicableFilters("git", "git")), std::vector<std::string>{"git-only"});
  for (const char* other : {"git.exe", "Git", "/usr/bin/git", ""}) {
    EXPECT_TRUE(service.GetApplicableFilters(other, "git").empty()) << other;
  }
}

TEST(FilterServiceTest, ACommandPatternNeedsACommandLine) {
  FakeFilterRepository repository({Plain("any-line", {}, ".*"), Plain("needs-x", {}, "x")});
  const infrastructure::filters::FilterEngine engine;
  FilterService service(repository, engine);

  EXPECT_TRUE(service.GetApplicableFilters("sh", std::nullopt).empty());
  EXPECT_EQ(Ids(service.GetApplicableFilters("sh", "")), std::vector<std::string>{"any-line"});
  EXPECT_EQ(Ids(service.GetApplicableFilters("sh", "echo x")),
            (std::vector<std::string>{"any-line", "needs-x"}));
}

TEST(FilterServiceTest, EqualRanksKeepRepositoryOrder) {
  using domain::filters::FilterScope;
  FakeFilterRepository repository({
      MakeFilter("same", {"git"}, std::nullopt, {}, FilterScope::kBuiltIn),
      MakeFilter("same", {"git"}, std::nullopt, {}, FilterScope::kUserGlobal),
      MakeFilter("same", {"git"}, std::nullopt, {}, FilterScope::kProjectLocal),
  });
  const infrastructure::filters::FilterEngine engine;
  FilterService service(repository, engine);

  auto applicable = service.GetApplicableFilters("git", "git");
  ASSERT_EQ(applicable.size(), 3u);
  EXPECT_EQ(applicable[0]->scope, FilterScope::kBuiltIn);
  EXPECT_EQ(applicable[1]->scope, FilterScope::kUserGlobal);
  EXPECT_EQ(applicable[2]->scope, FilterScope::kProjectLocal);
}

TEST(FilterServiceTest, TestFilterAppliesTheFilterAsGivenOrFindsNone) {
  FakeFilterRepository repository({
      MakeFilter("upper", {}, std::nullopt, {Stage(FilterStageKind::kReplace, "a", "A")}),
      MakeFilter("done", {}, std::nullopt, {Stage(FilterStageKind::kMatchOutput, "ok", "all good")}),
  });
  const infrastructure::filters::FilterEngine engine;
  FilterService service(repository, engine);

  EXPECT_EQ(service.TestFilter("upper", "banana"), "bAnAnA");
  EXPECT_EQ(service.TestFilter("upper", "xyz"), "xyz");  // no stage applied: text as it is
  EXPECT_EQ(service.TestFilter("done", "tests ok"), "all good");
  EXPECT_EQ(service.TestFilter("Upper", "banana"), std::nullopt);  // ids compare exactly
  EXPECT_EQ(service.TestFilter("nope", "banana"), std::nullopt);
}

}  // namespace
}  // namespace drov::application::services

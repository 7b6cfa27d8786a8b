#include "application/services/parse_health_service.h"

#include <gtest/gtest.h>

namespace drov::application::services {
namespace {

using domain::metrics::ParseMetricsRecord;
using domain::metrics::ParseTier;

/// Serves a fixed list, as the newest-first query would, and notes the limit.
class FixedRepository : public ports::IParseMetricsRepository {
 public:
  void Record(const ParseMetricsRecord&, std::stop_token) const override {}
  std::vector<ParseMetricsRecord> Query(int32_t limit, std::stop_token) const override {
    last_limit = limit;
    return records;
  }
  std::vector<ParseMetricsRecord> records;
  mutable int32_t last_limit = 0;
};

void Add(FixedRepository& repo, const std::string& executable, ParseTier tier, int times) {
  for (int i = 0; i < times; ++i) {
    ParseMetricsRecord r;
    r.executable = executable;
    r.parse_tier = tier;
    repo.records.push_back(r);
  }
}

TEST(ParseHealthServiceTest, NothingRecordedGivesNoRows) {
  FixedRepository repo;
  EXPECT_TRUE(ParseHealthService(repo).GetReport({}).empty());
  EXPECT_EQ(repo.last_limit, 10000);
}

TEST(ParseHealthServiceTest, SharesAreRoundedToOneDecimalHalvesToEven) {
  struct Case {
    int count;
    int total;
    double pct;
  };
  const Case cases[] = {{3, 3, 100.0}, {1, 3, 33.3}, {2, 3, 66.7}, {1, 8, 12.5},
                        {1, 16, 6.2},  {1, 80, 1.2}, {3, 80, 3.8}};
  for (const Case& c : cases) {
    FixedRepository repo;
    Add(repo, "git", ParseTier::Full, c.count);
    Add(repo, "git", ParseTier::Passthrough, c.total - c.count);
    auto rows = ParseHealthService(repo).GetReport({});
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], (ParseHealthRow{"git", ParseTier::Full, c.count, c.pct}))
        << c.count << " of " << c.total;
  }
}

TEST(ParseHealthServiceTest, RowsAreGroupedAndOrderedByExecutableThenTier) {
  FixedRepository repo;
  Add(repo, "git", ParseTier::Passthrough, 2);
  Add(repo, "dotnet", ParseTier::Degraded, 1);
  Add(repo, "git", ParseTier::Full, 2);
  Add(repo, "Git", ParseTier::Passthrough, 1);
  Add(repo, "git", ParseTier::Degraded, 1);
  Add(repo, "\xC3\xA9" "cho", ParseTier::Full, 1);  // "écho": after every ASCII name

  std::vector<ParseHealthRow> expected = {
      {"Git", ParseTier::Passthrough, 1, 100.0},
      {"dotnet", ParseTier::Degraded, 1, 100.0},
      {"git", ParseTier::Full, 2, 40.0},
      {"git", ParseTier::Degraded, 1, 20.0},
      {"git", ParseTier::Passthrough, 2, 40.0},
      {"\xC3\xA9" "cho", ParseTier::Full, 1, 100.0},
  };
  EXPECT_EQ(ParseHealthService(repo).GetReport({}), expected);
}

}  // namespace
}  // namespace drov::application::services

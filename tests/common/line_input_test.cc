#include "common/line_input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace drov::common {
namespace {

// Every line of `input`, read until ReadLine reports the end.
std::vector<std::string> AllLines(const std::string& input) {
  std::FILE* stream = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), stream);
  std::rewind(stream);
  std::vector<std::string> lines;
  while (std::optional<std::string> line = ReadLine(stream)) lines.push_back(*line);
  std::fclose(stream);
  return lines;
}

TEST(LineInputTest, SplitsAnswersAtLineBreaks) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string input;
    Lines lines;
  };
  const std::vector<Case> cases = {
      {"", Lines{}},
      {"y\n", Lines{"y"}},
      {"\n", Lines{""}},
      {"yes", Lines{"yes"}},
      {"a\n\nb", Lines{"a", "", "b"}},
      {"  y \r\n", Lines{"  y \r"}},
      {std::string("a\0b\n", 4), Lines{std::string("a\0b", 3)}},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(AllLines(test.input), test.lines) << testing::PrintToString(test.input);
  }
}

}  // namespace
}  // namespace drov::common

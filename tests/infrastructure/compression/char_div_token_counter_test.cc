#include "infrastructure/compression/char_div_token_counter.h"

#include <gtest/gtest.h>

#include <string>

namespace drov::infrastructure::compression {
namespace {

TEST(CharDivTokenCounterTest, CountsAQuarterOfTheUtf16LengthAndAtLeastOne) {
  struct Case {
    std::string text;
    int expected;
  };
  const Case cases[] = {
      {"", 1},
      {std::string(7, 'a'), 1},
      {std::string(8, 'a'), 2},
      {std::string(11, 'a'), 2},
      {std::string(12, 'a'), 3},
      // Lengths are UTF-16 units, not bytes: 8 three-byte characters are 8 units.
      {"中文中文中文中文", 2},
      // A character beyond the Basic Multilingual Plane is two units.
      {"😀😀😀😀", 2},
      {"😀😀😀", 1},
      // Each invalid sequence decodes to one U+FFFD.
      {"\xff\xff\xff\xff\xff\xff\xff\xff", 2},
  };
  const CharDivTokenCounter counter;
  for (const Case& c : cases) {
    EXPECT_EQ(counter.EstimateTokens(c.text), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace drov::infrastructure::compression

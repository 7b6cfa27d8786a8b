#include "common/shared_string.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <unordered_set>

namespace drov::common {
namespace {

TEST(SharedStringTest, CopiesShareOneBufferAndAssignmentReplacesIt) {
  SharedString original(std::string(40, 'p'));
  SharedString copy = original;
  EXPECT_EQ(copy.data(), original.data()) << "a copy shares the buffer";
  copy = "other";
  EXPECT_EQ(original.str(), std::string(40, 'p')) << "assigning a copy leaves the original";
  EXPECT_EQ(copy.str(), "other");
}

TEST(SharedStringTest, ReadsAndComparesAsItsText) {
  SharedString empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty, "");
  EXPECT_EQ(empty, SharedString(std::string()));

  SharedString path("src/a.py");
  const std::string& as_string = path;
  EXPECT_EQ(as_string, "src/a.py");
  EXPECT_EQ(path, std::string("src/a.py"));
  EXPECT_EQ(path, std::string_view("src/a.py"));
  EXPECT_EQ(path, SharedString("src/a.py")) << "equal texts in two buffers";
  EXPECT_NE(path, "src/a.pyc");
  EXPECT_LT(SharedString("a"), SharedString("b"));
  EXPECT_EQ("in " + path + ":1", "in src/a.py:1");
  std::ostringstream out;
  out << path;
  EXPECT_EQ(out.str(), "src/a.py");
  std::unordered_set<SharedString> set{path};
  EXPECT_TRUE(set.contains(SharedString("src/a.py")));
}

}  // namespace
}  // namespace drov::common

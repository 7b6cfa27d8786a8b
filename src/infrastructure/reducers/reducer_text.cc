/*
 * Turns kept lines into a reducer's final text; because trimming comes first, lines of nothing but
 * white space also lead to the whole-input fallback.
 */
#include "infrastructure/reducers/reducer_text.h"

#include "common/text.h"

namespace drov::infrastructure::reducers {

std::string JoinKeptLines(const std::vector<std::string_view>& lines) {
  std::string joined = common::JoinLines(lines);
  joined.resize(common::TrimEnd(joined).size());
  return joined;
}

std::string OrWholeInput(std::string reduced, std::string_view input) {
  if (!reduced.empty()) return reduced;
  return std::string(common::TrimEnd(input));
}

}  // namespace drov::infrastructure::reducers

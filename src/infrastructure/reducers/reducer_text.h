#ifndef DROV_INFRASTRUCTURE_REDUCERS_REDUCER_TEXT_H_
#define DROV_INFRASTRUCTURE_REDUCERS_REDUCER_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "domain/runner/command_output.h"

namespace drov::infrastructure::reducers {

/// Joins the kept lines with "\n" and removes trailing white space (line
/// breaks included) from the joined text.
std::string JoinKeptLines(const std::vector<std::string_view>& lines);

/// `reduced` when it holds anything; otherwise the whole input with its
/// trailing white space removed, so that output a reducer does not recognise
/// (an error message, an unexpected format) reaches the agent intact.
std::string OrWholeInput(std::string reduced, std::string_view input);

/// The lines of `input` that `keep` accepts, joined as JoinKeptLines does, or
/// the whole input (OrWholeInput) when it accepts none.
template <typename Keep>
std::string KeepLinesOrWholeInput(std::string_view input, Keep&& keep) {
  std::vector<std::string_view> kept;
  for (std::string_view line : common::SplitLines(input)) {
    if (keep(line)) kept.push_back(line);
  }
  return OrWholeInput(JoinKeptLines(kept), input);
}

}  // namespace drov::infrastructure::reducers

#endif  // DROV_INFRASTRUCTURE_REDUCERS_REDUCER_TEXT_H_

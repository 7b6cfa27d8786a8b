#ifndef DROV_INFRASTRUCTURE_REDUCERS_REDUCER_TEXT_H_
#define DROV_INFRASTRUCTURE_REDUCERS_REDUCER_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

#include "domain/runner/command_output.h"

namespace drov::infrastructure::reducers {

/// The text every tool reducer works on: standard output, then a line feed and
/// standard error when standard error is not empty. Nothing is trimmed.
std::string CombinedOutputText(const domain::runner::CommandOutput& output);

/// Joins the kept lines with "\n" and removes trailing white space (line
/// breaks included) from the joined text.
std::string JoinKeptLines(const std::vector<std::string_view>& lines);

/// `reduced` when it holds anything; otherwise the whole input with its
/// trailing white space removed, so that output a reducer does not recognise
/// (an error message, an unexpected format) reaches the agent intact.
std::string OrWholeInput(std::string reduced, std::string_view input);

}  // namespace drov::infrastructure::reducers

#endif  // DROV_INFRASTRUCTURE_REDUCERS_REDUCER_TEXT_H_

#include "application/services/buffered_run_filter_step.h"

#include "common/text.h"
#include "domain/runner/file_content_command.h"

namespace drov::application::services {

void BufferedRunFilterStep::Prepare(const domain::runner::CommandInvocation& invocation) const {
  try {
    (void)filter_service_.GetApplicableFilters(invocation.executable, invocation.original_command);
  } catch (...) {
    // Apply asks again and meets the same failure there.
  }
}

std::optional<ports::IFilterStep::Filtered> BufferedRunFilterStep::Apply(
    const domain::runner::CommandInvocation& invocation,
    const domain::runner::CommandOutput& output, std::string_view current_text,
    bool text_was_cut) const {
  const bool current_is_blank = common::IsNullOrWhiteSpace(current_text);
  const bool file_content = domain::runner::PrintsFileContent(invocation);
  for (const auto* filter :
       filter_service_.GetApplicableFilters(invocation.executable, invocation.original_command)) {
    if (file_content && filter->scope == domain::filters::FilterScope::kBuiltIn) continue;
    domain::filters::FilterResult result =
        engine_.Apply(*filter, current_text, output.exit_code, text_was_cut);
    if (result.stages_applied <= 0) continue;
    if (common::IsNullOrWhiteSpace(result.text) && !current_is_blank) continue;
    return Filtered{std::move(result.text), filter->id,
                    filter->scope != domain::filters::FilterScope::kBuiltIn};
  }
  return std::nullopt;
}

}  // namespace drov::application::services

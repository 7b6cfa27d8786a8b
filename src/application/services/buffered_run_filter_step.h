#ifndef DROV_APPLICATION_SERVICES_BUFFERED_RUN_FILTER_STEP_H_
#define DROV_APPLICATION_SERVICES_BUFFERED_RUN_FILTER_STEP_H_

#include <optional>
#include <string_view>

#include "application/ports/filter_step.h"
#include "application/ports/i_filter_engine.h"
#include "application/services/filter_service.h"

namespace drov::application::services {

/// The declarative-filter step of a buffered run: tries the filters that
/// apply to the invocation, most specific first, on the run's current text
/// and takes the first result that changed something without blanking a
/// non-blank text. The run's exit code goes to the engine, so a filter never
/// announces success for a failed run. Every filter sees the current text as
/// it is, which already ends with the run's standard error. A file's content
/// (domain::runner::PrintsFileContent) goes through the user's and the
/// project's filters only: the built-in ones are made for tools' reports.
/// Keeps no state.
class BufferedRunFilterStep : public ports::IFilterStep {
 public:
  BufferedRunFilterStep(const FilterService& filter_service, const ports::IFilterEngine& engine)
      : filter_service_(filter_service), engine_(engine) {}

  void Prepare(const domain::runner::CommandInvocation& invocation) const override;
  std::optional<Filtered> Apply(const domain::runner::CommandInvocation& invocation,
                                const domain::runner::CommandOutput& output,
                                std::string_view current_text,
                                bool text_was_cut) const override;

 private:
  const FilterService& filter_service_;
  const ports::IFilterEngine& engine_;
};

}  // namespace drov::application::services

#endif  // DROV_APPLICATION_SERVICES_BUFFERED_RUN_FILTER_STEP_H_

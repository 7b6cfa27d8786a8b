#ifndef DROV_APPLICATION_PORTS_FILTER_STEP_H_
#define DROV_APPLICATION_PORTS_FILTER_STEP_H_

#include <optional>
#include <string>
#include <string_view>

#include "domain/runner/command_invocation.h"
#include "domain/runner/command_output.h"

namespace drov::application::ports {

/// The declarative-filter step of a buffered run: gives the filters that
/// apply to the invocation one chance to reshape the run's current text
/// (after the reducer). The first filter that applied at least one stage and
/// did not blank a non-blank text wins. Keeps no per-call state.
class IFilterStep {
 public:
  /// The text a filter made and the filter's id.
  struct Filtered {
    std::string text;
    std::string filter_id;

    friend bool operator==(const Filtered&, const Filtered&) = default;
  };

  virtual ~IFilterStep() = default;

  /// Makes ready what Apply will need for the invocation (reads and compiles
  /// its filters), so that a run can do it while its child runs. Never
  /// fails: what went wrong happens again, and counts, in Apply.
  virtual void Prepare(const domain::runner::CommandInvocation& invocation) const {
    (void)invocation;
  }

  /// Nothing when no filter applied. Errors of the filters are not caught
  /// here; they end the run.
  virtual std::optional<Filtered> Apply(const domain::runner::CommandInvocation& invocation,
                                        const domain::runner::CommandOutput& output,
                                        std::string_view current_text) const = 0;
};

}  // namespace drov::application::ports

#endif  // DROV_APPLICATION_PORTS_FILTER_STEP_H_

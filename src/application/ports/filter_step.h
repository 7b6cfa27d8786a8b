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
    /// A filter the user or a trusted project wrote, not a built-in one.
    bool users_own = false;

    friend bool operator==(const Filtered&, const Filtered&) = default;
  };

  virtual ~IFilterStep() = default;

  /// Makes ready what Apply will need for the invocation (reads and compiles
  /// its filters), so that a run can do it while its child runs. Never
  /// fails: what went wrong happens again, and counts, in Apply.
  virtual void Prepare(const domain::runner::CommandInvocation& invocation) const {
    (void)invocation;
  }

  /// Nothing when no filter applied. `text_was_cut` says the reducer cut the
  /// text to its marker already, so no filter cuts it again. Errors of the
  /// filters are not caught here; they end the run.
  virtual std::optional<Filtered> Apply(const domain::runner::CommandInvocation& invocation,
                                        const domain::runner::CommandOutput& output,
                                        std::string_view current_text,
                                        bool text_was_cut) const = 0;
};

}  // namespace drov::application::ports

#endif  // DROV_APPLICATION_PORTS_FILTER_STEP_H_

#ifndef DROV_APPLICATION_PORTS_I_FILTER_REPOSITORY_H_
#define DROV_APPLICATION_PORTS_I_FILTER_REPOSITORY_H_

#include <optional>
#include <string_view>
#include <vector>

#include "domain/filters/compiled_filter_definition.h"
#include "domain/filters/filter_scope.h"

namespace drov::application::ports {

/// Every declarative filter in effect for this process, compiled, in one
/// fixed order: built-in filters, then the user's, then the current
/// project's trusted ones. The list is built once and then shared read-only.
class IFilterRepository {
 public:
  virtual ~IFilterRepository() = default;

  /// The whole list; the first call builds it.
  virtual const std::vector<domain::filters::CompiledFilterDefinition>& GetAll() const = 0;

  /// The filters of the list that apply to `executable` (those naming it and
  /// those for every executable), in list order. May build only these, so a
  /// wrapped command does not pay for the whole list. The pointers stay
  /// valid as long as the repository.
  virtual std::vector<const domain::filters::CompiledFilterDefinition*> GetForExecutable(
      std::string_view executable) const = 0;

  /// The first filter whose id equals `id` exactly and, when `scope` is
  /// given, whose scope equals it; none when no filter matches.
  virtual const domain::filters::CompiledFilterDefinition* GetById(
      std::string_view id, std::optional<domain::filters::FilterScope> scope) const = 0;
};

}  // namespace drov::application::ports

#endif  // DROV_APPLICATION_PORTS_I_FILTER_REPOSITORY_H_

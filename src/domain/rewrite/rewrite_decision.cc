#include "domain/rewrite/rewrite_decision.h"

namespace drov::domain::rewrite {

std::string_view RewriteOutcomeName(RewriteOutcome outcome) {
  switch (outcome) {
    case RewriteOutcome::Rewritten:
      return "Rewritten";
    case RewriteOutcome::GenericWrapper:
      return "GenericWrapper";
    case RewriteOutcome::Passthrough:
      return "Passthrough";
    case RewriteOutcome::Ask:
      return "Ask";
    case RewriteOutcome::Deny:
      return "Deny";
  }
  return "Passthrough";
}

}  // namespace drov::domain::rewrite

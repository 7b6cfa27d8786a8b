#ifndef DROV_INFRASTRUCTURE_REWRITE_DROV_CALL_H_
#define DROV_INFRASTRUCTURE_REWRITE_DROV_CALL_H_

#include <string>
#include <string_view>

#include "domain/rewrite/rewrite_decision.h"

namespace drov::infrastructure::rewrite {

/// How a rewritten segment calls Drov: "drov" (or the context's Drov
/// program, single-quoted when it holds characters a shell would act on),
/// followed by "--timeout-ms N" when the context carries a time-out.
std::string DrovCall(const domain::rewrite::RewriteContext& context);

/// `drov -c` with the text as one single-quoted shell word, so the agent's
/// shell hands Drov the text exactly and expands nothing inside it.
std::string WrapInDrovRun(std::string_view text, const domain::rewrite::RewriteContext& context);

}  // namespace drov::infrastructure::rewrite

#endif  // DROV_INFRASTRUCTURE_REWRITE_DROV_CALL_H_

#ifndef DROV_CLI_COMPOSITION_ROOT_CODE_H_
#define DROV_CLI_COMPOSITION_ROOT_CODE_H_

// Private to the composition root: the code intelligence services it builds.

#include <algorithm>
#include <cstddef>
#include <thread>

#include "application/services/code_index_service.h"
#include "application/services/code_query_service.h"
#include "cli/composition_root.h"
#include "infrastructure/code_intelligence/git_file_state_provider.h"
#include "infrastructure/code_intelligence/system_source_tree.h"

namespace drov::cli {

/// Built when a code or md command (or a code tool) first runs; nothing here
/// is touched by a hook or a wrapped command.
struct CompositionRoot::CodeIntelligence {
  explicit CodeIntelligence(CompositionRoot& root)
      : git(root.CommandRunner()),
        index(root.ProjectRootDetector(), root.CodeStructureProviders(), root.CodeIndexRepository(),
              git, source_tree, {.parse_threads = ParseThreads()}),
        query(root.CodeIndexRepository()),
        diagnostics(root.CodeIndexRepository(), root.CodeStructureProviders()) {}
  // Files an index run parses at once. A cold index of the Python standard
  // library is bound by its save, and parsing on one thread beside it kept
  // the save waiting for batches: a median of 6.1 s for the run against
  // 5.2 s on three (six runs each of bench/code_index.sh's tree, same
  // machine and load). Half the cores at most, the rest left to the save
  // and to the agent.
  static size_t ParseThreads() {
    return std::clamp<size_t>(std::thread::hardware_concurrency() / 2, 1, 3);
  }

  infrastructure::code_intelligence::GitFileStateProvider git;
  infrastructure::code_intelligence::SystemSourceTree source_tree;
  application::services::CodeIndexService index;
  application::services::CodeQueryService query;
  application::services::CodeDiagnosticsService diagnostics;
};

}  // namespace drov::cli

#endif  // DROV_CLI_COMPOSITION_ROOT_CODE_H_

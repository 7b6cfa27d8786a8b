#ifndef DROV_CLI_COMPOSITION_ROOT_H_
#define DROV_CLI_COMPOSITION_ROOT_H_

#include <memory>
#include <string>
#include <vector>

#include "application/ports/code_index_repository.h"
#include "application/ports/clock.h"
#include "application/ports/command_rewrite.h"
#include "application/ports/command_runner.h"
#include "application/ports/command_runner_service.h"
#include "application/ports/config_loader.h"
#include "application/ports/evidence_ledger.h"
#include "application/ports/harness_registry.h"
#include "application/ports/hook_io.h"
#include "application/ports/mcp_auth_provider.h"
#include "application/ports/mcp_server_definition_repository.h"
#include "application/ports/mcp_server_import.h"
#include "application/ports/output_compressor.h"
#include "application/ports/project_registry.h"
#include "application/ports/project_root_detector.h"
#include "application/ports/read_redirector.h"
#include "application/ports/session_repository.h"
#include "application/ports/session_resolver.h"
#include "application/ports/shell_lexer.h"
#include "application/ports/skill_renderer.h"
#include "application/ports/storage_provisioner.h"
#include "application/ports/token_counter.h"
#include "application/services/code_index_service.h"
#include "application/services/code_query_service.h"
#include "application/services/code_structure_provider_registry.h"
#include "application/services/command_rewrite_service.h"
#include "application/services/config_service.h"
#include "application/services/doctor_service.h"
#include "application/services/hook_service.h"
#include "application/services/init_service.h"
#include "application/services/uninstall_service.h"
#include "application/services/mcp_proxy_service.h"
#include "application/services/update_service.h"
#include "cli/command_line/command.h"
#include "cli/lazy.h"
#include "infrastructure/hooks/claude_permission_gate.h"
#include "infrastructure/http/http_client.h"
#include "infrastructure/storage/drov_data_options.h"

namespace drov::infrastructure::mcp::auth {
class McpOAuthTokenStoreFactory;
class SecretRedactionRegistry;
}  // namespace drov::infrastructure::mcp::auth

namespace drov::cli {

namespace commands {
class RunCommand;
}

/// The one place that builds services and fixes the order of every ordered
/// list. Every service is a single instance created on first request, so an
/// invocation pays only for what its command touches: a hook call never
/// opens the database, `--version` builds nothing at all.
class CompositionRoot {
 public:
  /// How long the process lives: a command's process may remember what it
  /// found about the file tree (the project root), a server's may not.
  enum class Lifetime { kOneCommand, kServer };

  explicit CompositionRoot(Lifetime lifetime = Lifetime::kOneCommand);
  ~CompositionRoot();
  CompositionRoot(const CompositionRoot&) = delete;
  CompositionRoot& operator=(const CompositionRoot&) = delete;

  /// The root command with every subcommand in help order. The tree refers
  /// to this object, which must outlive it.
  Command BuildRootCommand(const std::string& program_name);

  // Services, each built on first request.
  const application::ports::IProjectRootDetector& ProjectRootDetector();
  const application::ports::IConfigLoader& ConfigLoader();
  const infrastructure::storage::DrovDataOptions& DataOptions();
  const application::ports::ITokenCounter& TokenCounter();
  const application::ports::ICommandRunner& CommandRunner();
  const application::ports::IShellLexer& ShellLexer();
  /// Tool reducers first, the generic compressor last.
  const std::vector<const application::ports::IOutputCompressor*>& OutputCompressors();
  const application::ports::ICommandRunnerService& CommandRunnerService();
  const application::ports::ICommandRewriteRegistry& RewriteRegistry();
  const application::services::CommandRewriteService& RewriteService();
  const application::services::ConfigService& ConfigService();
  const application::ports::IHookIo& HookIo();
  const application::ports::IHarnessRegistry& HarnessRegistry();
  /// The embedded instruction documents.
  const application::ports::ISkillRenderer& SkillRenderer();
  const application::services::HookService& HookService();
  /// Outlines for large reads; builds the structure providers.
  const application::ports::IReadRedirector& ReadRedirector();
  const application::ports::IMcpServerDefinitionRepository& McpServerDefinitions();
  /// The process's one registry of resolved secrets; building it makes every
  /// diagnostic pass through it.
  infrastructure::mcp::auth::SecretRedactionRegistry& SecretRedaction();
  const application::ports::IMcpAuthProvider& McpAuthProvider();
  const infrastructure::mcp::auth::McpOAuthTokenStoreFactory& McpOAuthTokenStores();
  /// Claude Code's and Codex's MCP servers into mcp-servers.json.
  const application::ports::IMcpServerImportService& McpServerImport();
  /// libcurl itself is loaded only by the first request.
  const infrastructure::http::IHttpClient& HttpClient();
  const application::ports::ICodeIndexRepository& CodeIndexRepository();
  /// Tree-sitter, Markdown, regex fallback, in that order. Grammars are
  /// probed on first use, never while the providers are built.
  const application::services::CodeStructureProviderRegistry& CodeStructureProviders();
  /// Index runs, freshness of one file, and the queries of the code index
  /// (composition_root_code.cc).
  const application::services::CodeIndexService& CodeIndex();
  const application::services::CodeQueryService& CodeQuery();
  const application::services::CodeDiagnosticsService& CodeDiagnostics();
  const application::ports::IClock& Clock();
  const application::ports::ISessionRepository& SessionRepository();
  const application::ports::ISessionResolver& SessionResolver();
  const application::ports::IEvidenceLedger& EvidenceLedger();
  const application::ports::IProjectRegistry& ProjectRegistry();
  const application::ports::IStorageProvisioner& StorageProvisioner();
  /// Upstream calls, schemas and tool search; its cached clients are
  /// closed when this root is destroyed.
  const application::services::McpProxyService& McpProxy();
  /// Self-update; nothing touches the network before a check needs it.
  const application::services::UpdateService& UpdateService();
  /// The health checks of `drov doctor`, in report order.
  const application::services::DoctorService& DoctorService();
  /// The installed executable as the install metadata names it (after an
  /// update: the new one).
  std::string InstalledExecutable();
  /// Installs Drov into the agents' configuration files.
  const application::services::InitService& InitService();
  const application::services::UninstallService& UninstallService();

  /// From now on the data directory is resolved without creating anything
  /// (a dry run, uninstall). Takes effect only before its first resolution.
  void KeepStorageUncreated();

 private:
  struct Storage;
  struct Compressors;
  struct Rewrite;
  struct Runner;
  struct Filters;
  struct Mcp;
  struct McpAuth;
  struct McpProxyParts;
  struct Updates;
  struct Doctor;
  struct CodeProviders;
  struct Install;
  struct Uninstall;
  struct CodeIntelligence;

  Storage& StorageServices();
  Filters& FilterServices();
  Mcp& McpServices();
  McpAuth& McpAuthServices();
  McpProxyParts& McpProxyServices();
  Updates& UpdateServices();
  Rewrite& RewriteParts();
  /// The rewrite strategies registered, the generic wrapper included.
  std::size_t RewriteStrategyCount();
  Install& InstallServices();
  /// `init` (composition_root_install.cc).
  Command BuildInitCommand();
  Command BuildUninstallCommand();
  CodeIntelligence& CodeIntelligenceServices();
  /// The `mcp` group with its subcommands (composition_root_mcp.cc).
  Command BuildMcpCommand();

  const Lifetime lifetime_;
  Lazy<application::ports::IProjectRootDetector> walking_project_root_detector_;
  Lazy<application::ports::IProjectRootDetector> project_root_detector_;
  Lazy<application::ports::IConfigLoader> config_loader_;
  Lazy<infrastructure::storage::DrovDataOptions> data_options_;
  Lazy<application::ports::ITokenCounter> token_counter_;
  Lazy<application::ports::ICommandRunner> command_runner_;
  Lazy<application::ports::IShellLexer> shell_lexer_;
  Lazy<Compressors> compressors_;
  Lazy<Runner> runner_;
  Lazy<Rewrite> rewrite_;
  Lazy<application::services::CommandRewriteService> rewrite_service_;
  Lazy<application::services::ConfigService> config_service_;
  Lazy<application::ports::IHookIo> hook_io_;
  Lazy<infrastructure::hooks::ClaudePermissionGate> permission_gate_;
  Lazy<application::ports::IHarnessRegistry> harness_registry_;
  Lazy<application::ports::ISkillRenderer> skill_renderer_;
  Lazy<application::services::HookService> hook_service_;
  Lazy<infrastructure::http::IHttpClient> http_client_;
  Lazy<application::ports::IClock> clock_;
  Lazy<Storage> storage_;
  Lazy<Filters> filters_;
  Lazy<Mcp> mcp_;
  Lazy<McpAuth> mcp_auth_;
  // After mcp_: its clients are closed before the definitions go.
  Lazy<McpProxyParts> mcp_proxy_;
  Lazy<Updates> updates_;
  // After updates_ and the rest: the checks refer to them.
  Lazy<Doctor> doctor_;
  Lazy<CodeProviders> code_providers_;
  Lazy<Install> install_;
  Lazy<Uninstall> uninstall_;
  bool storage_uncreated_ = false;
  Lazy<CodeIntelligence> code_intelligence_;
  Lazy<application::ports::IReadRedirector> read_redirector_;

  std::unique_ptr<commands::RunCommand> run_command_;
};

}  // namespace drov::cli

#endif  // DROV_CLI_COMPOSITION_ROOT_H_

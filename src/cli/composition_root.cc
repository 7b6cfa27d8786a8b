#include "cli/composition_root.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "application/services/artifact_service.h"
#include "application/services/buffered_run_filter_step.h"
#include "application/services/command_runner_service.h"
#include "application/services/filter_service.h"
#include "application/services/trust_service.h"
#include "application/services/session_service.h"
#include "cli/commands/artifacts_command.h"
#include "cli/commands/code_command.h"
#include "cli/commands/config_command.h"
#include "cli/commands/doctor_command.h"
#include "cli/commands/hook_command.h"
#include "cli/commands/parse_health_command.h"
#include "cli/commands/filters_command.h"
#include "cli/commands/rewrite_command.h"
#include "cli/commands/run_command.h"
#include "cli/commands/serve_command.h"
#include "cli/commands/session_command.h"
#include "cli/commands/skill_command.h"
#include "cli/commands/tool_command.h"
#include "cli/commands/trust_command.h"
#include "cli/commands/update_command.h"
#include "cli/commands/version_command.h"
#include "cli/composition_root_install.h"
#include "cli/composition_root_mcp.h"
#include "cli/composition_root_code.h"
#include "cli/composition_root_doctor.h"
#include "cli/composition_root_updates.h"
#include "common/home_directory.h"
#include "infrastructure/code_intelligence/markdown_structure_provider.h"
#include "infrastructure/code_intelligence/regex_fallback_code_structure_provider.h"
#include "infrastructure/code_intelligence/sqlite_code_index_repository.h"
#include "infrastructure/code_intelligence/tree_sitter_code_structure_provider.h"
#include "infrastructure/compression/generic_output_compressor.h"
#include "infrastructure/compression/important_line_classifier.h"
#include "infrastructure/compression/stages/ansi_strip_stage.h"
#include "infrastructure/compression/stages/blank_line_collapse_stage.h"
#include "infrastructure/compression/stages/deduplicate_stage.h"
#include "infrastructure/compression/stages/passing_test_filter_stage.h"
#include "infrastructure/compression/stages/progress_filter_stage.h"
#include "infrastructure/compression/stages/truncation_stage.h"
#include "infrastructure/compression/tiktoken_token_counter.h"
#include "infrastructure/config/json_config_loader.h"
#include "infrastructure/hooks/claude_agent_process.h"
#include "infrastructure/hooks/claude_code_adapter.h"
#include "infrastructure/hooks/claude_permission_gate.h"
#include "infrastructure/hooks/read_redirector.h"
#include "infrastructure/hooks/codex_adapter.h"
#include "infrastructure/hooks/copilot_cli_adapter.h"
#include "infrastructure/hooks/copilot_vscode_adapter.h"
#include "infrastructure/hooks/harness_registry.h"
#include "infrastructure/hooks/hook_io_adapter.h"
#include "infrastructure/hooks/pi_adapter.h"
#include "infrastructure/http/curl_http_client.h"
#include "infrastructure/filters/file_system_filter_repository.h"
#include "infrastructure/filters/filter_engine.h"
#include "infrastructure/filters/filter_savings_estimator.h"
#include "infrastructure/project_root/git_project_root_detector.h"
#include "infrastructure/project_root/remembering_project_root_detector.h"
#include "infrastructure/reducers/dotnet_build_output_compressor.h"
#include "infrastructure/reducers/dotnet_test_output_compressor.h"
#include "infrastructure/reducers/git_output_compressor.h"
#include "infrastructure/reducers/kubectl_output_compressor.h"
#include "infrastructure/reducers/package_manager_output_compressor.h"
#include "infrastructure/reducers/tsc_output_compressor.h"
#include "infrastructure/rewrite/command_rewrite_registry.h"
#include "infrastructure/rewrite/rewrite_strategies.h"
#include "infrastructure/runner/process_command_runner.h"
#include "infrastructure/runner/shell_lexer.h"
#include "infrastructure/skills/skill_renderer.h"
#include "infrastructure/storage/drov_data_options_factory.h"
#include "infrastructure/storage/project_data_directory.h"
#include "infrastructure/storage/session_resolver.h"
#include "infrastructure/storage/sqlite_artifact_repository.h"
#include "infrastructure/storage/sqlite_evidence_ledger.h"
#include "infrastructure/storage/sqlite_parse_metrics_repository.h"
#include "infrastructure/storage/sqlite_project_registry.h"
#include "infrastructure/storage/sqlite_schema_initializer.h"
#include "infrastructure/storage/sqlite_session_repository.h"
#include "infrastructure/storage/sqlite_storage_provisioner.h"
#include "infrastructure/system/current_executable.h"
#include "infrastructure/system/system_clock.h"
#include "infrastructure/system/system_file_system.h"
#include "infrastructure/trust/sqlite_trust_store.h"

namespace drov::cli {

namespace ports = application::ports;
namespace services = application::services;
namespace infra = infrastructure;

/// The database-backed services; opening the database waits for first use.
struct CompositionRoot::Storage {
  Storage(const infra::storage::DrovDataOptions& options, const ports::IProjectRootDetector& detector)
      : schema(options),
        parse_metrics(options, schema),
        parse_health(parse_metrics),
        sessions(options, schema),
        artifacts(options, schema),
        evidence(options, schema),
        session_resolver(sessions, detector),
        session_service(sessions, session_resolver),
        artifact_service(artifacts),
        trust_store(options, schema),
        code_index(options, schema),
        projects(options, schema),
        provisioner(options, schema) {}
  infra::storage::SqliteSchemaInitializer schema;
  infra::storage::SqliteParseMetricsRepository parse_metrics;
  services::ParseHealthService parse_health;
  infra::storage::SqliteSessionRepository sessions;
  infra::storage::SqliteArtifactRepository artifacts;
  infra::storage::SqliteEvidenceLedger evidence;
  infra::storage::SessionResolver session_resolver;
  services::SessionService session_service;
  services::ArtifactService artifact_service;
  infra::trust::SqliteTrustStore trust_store;
  infra::code_intelligence::SqliteCodeIndexRepository code_index;
  infra::storage::SqliteProjectRegistry projects;
  infra::storage::SqliteStorageProvisioner provisioner;
};

/// The structure providers in the order the registry tries them.
struct CompositionRoot::CodeProviders {
  CodeProviders() : registry({&tree_sitter, &markdown, &regex_fallback}) {}
  infra::code_intelligence::TreeSitterCodeStructureProvider tree_sitter;
  infra::code_intelligence::MarkdownStructureProvider markdown;
  infra::code_intelligence::RegexFallbackCodeStructureProvider regex_fallback;
  services::CodeStructureProviderRegistry registry;
};

/// The output reducers in consultation order.
struct CompositionRoot::Compressors {
  explicit Compressors(const ports::ITokenCounter& counter)
      : git(counter),
        dotnet_build(counter),
        dotnet_test(counter),
        tsc(counter),
        kubectl(counter),
        package_manager(counter),
        truncation(domain::runner::CompressionOptions::Default(), classifier),
        generic({&ansi, &passing_tests, &blank_lines, &progress, &deduplicate}, truncation,
                counter),
        ordered{&git, &dotnet_build, &dotnet_test, &tsc, &kubectl, &package_manager, &generic} {}
  infra::reducers::GitOutputCompressor git;
  infra::reducers::DotnetBuildOutputCompressor dotnet_build;
  infra::reducers::DotnetTestOutputCompressor dotnet_test;
  infra::reducers::TscOutputCompressor tsc;
  infra::reducers::KubectlOutputCompressor kubectl;
  infra::reducers::PackageManagerOutputCompressor package_manager;
  // The generic path: the stages in order, then truncation. Declaration
  // order matters: members are built top to bottom.
  infra::compression::ImportantLineClassifier classifier;
  infra::compression::stages::TruncationStage truncation;
  infra::compression::stages::AnsiStripStage ansi;
  infra::compression::stages::PassingTestFilterStage passing_tests;
  infra::compression::stages::BlankLineCollapseStage blank_lines;
  infra::compression::stages::ProgressFilterStage progress;
  infra::compression::stages::DeduplicateStage deduplicate;
  infra::compression::GenericOutputCompressor generic;
  std::vector<const ports::IOutputCompressor*> ordered;
};

/// The rewrite strategies in consultation order, the generic wrapper and
/// the registry over them.
struct CompositionRoot::Rewrite {
  Rewrite()
      : registry({&git, &dotnet, &package_manager, &tsc, &docker, &kubectl}, generic_wrapper) {}
  infra::rewrite::GitRewriteStrategy git;
  infra::rewrite::DotnetRewriteStrategy dotnet;
  infra::rewrite::WrappingStrategy package_manager{{"pnpm", "npm", "yarn"}};
  infra::rewrite::WrappingStrategy tsc{{"tsc"}};
  infra::rewrite::DockerRewriteStrategy docker;
  infra::rewrite::KubectlRewriteStrategy kubectl;
  infra::rewrite::WrappingStrategy generic_wrapper;
  infra::rewrite::CommandRewriteRegistry registry;
};

/// The declarative filters and the trust of project filter files. Nothing
/// is read or compiled here: the repository loads its list on first use.
struct CompositionRoot::Filters {
  explicit Filters(CompositionRoot& root)
      : repository(root.StorageServices().trust_store, root.ProjectRootDetector(), file_system,
                   common::HomeDirectory(), CurrentDirectory()),
        service(repository, engine),
        step(service, engine),
        savings(engine, root.TokenCounter()),
        trust(root.StorageServices().trust_store, root.ProjectRootDetector(), file_system, clock) {}
  static std::string CurrentDirectory() {
    std::error_code ec;
    std::string path = std::filesystem::current_path(ec).string();
    return ec ? std::string(".") : path;
  }
  infra::system::SystemFileSystem file_system;
  infra::system::SystemClock clock;
  infra::filters::FilterEngine engine;
  infra::filters::FileSystemFilterRepository repository;
  services::FilterService service;
  services::BufferedRunFilterStep step;
  infra::filters::FilterSavingsEstimator savings;
  services::TrustService trust;
};

/// The command runner service with the ports it records through.
struct CompositionRoot::Runner {
  Runner(CompositionRoot& root)
      : service(root.CommandRunner(), root.OutputCompressors(), root.TokenCounter(),
                root.StorageServices().artifacts, root.StorageServices().evidence,
                root.StorageServices().session_resolver, root.ConfigLoader(), root.FilterServices().step,
                root.StorageServices().parse_metrics) {}
  services::CommandRunnerService service;
};

CompositionRoot::CompositionRoot(Lifetime lifetime) : lifetime_(lifetime) {}
CompositionRoot::~CompositionRoot() = default;

const ports::IProjectRootDetector& CompositionRoot::ProjectRootDetector() {
  const ports::IProjectRootDetector& walking = walking_project_root_detector_.Get(
      [] { return std::make_unique<infra::project_root::GitProjectRootDetector>(); });
  if (lifetime_ == Lifetime::kServer) return walking;
  // A wrapped command asks for the root from the configuration, the filters,
  // the session and the data directory: one walk serves them all.
  return project_root_detector_.Get(
      [&walking] { return std::make_unique<infra::project_root::RememberingProjectRootDetector>(walking); });
}

const ports::IConfigLoader& CompositionRoot::ConfigLoader() {
  return config_loader_.Get([this] {
    return std::make_unique<infra::config::JsonConfigLoader>(ProjectRootDetector(),
                                                             infra::config::UserConfigDirectory());
  });
}

const infra::storage::DrovDataOptions& CompositionRoot::DataOptions() {
  return data_options_.Get([this] {
    return std::make_unique<infra::storage::DrovDataOptions>(infra::storage::BuildDrovDataOptions(
        ProjectRootDetector(), ConfigLoader(),
        storage_uncreated_ ? infra::storage::DrovDataDirectoryResolver::CouldWrite
                           : infra::storage::DrovDataDirectoryResolver::CanWrite,
        storage_uncreated_ ? nullptr : infra::storage::CreateProjectDataDirectory));
  });
}

const ports::ITokenCounter& CompositionRoot::TokenCounter() {
  return token_counter_.Get([] { return std::make_unique<infra::compression::TiktokenTokenCounter>(); });
}

const ports::ICommandRunner& CompositionRoot::CommandRunner() {
  return command_runner_.Get([] { return std::make_unique<infra::runner::ProcessCommandRunner>(); });
}

const ports::IShellLexer& CompositionRoot::ShellLexer() {
  return shell_lexer_.Get([] { return std::make_unique<infra::runner::ShellLexer>(); });
}

const std::vector<const ports::IOutputCompressor*>& CompositionRoot::OutputCompressors() {
  return compressors_.Get([this] { return std::make_unique<Compressors>(TokenCounter()); }).ordered;
}

const ports::ICommandRunnerService& CompositionRoot::CommandRunnerService() {
  return runner_.Get([this] { return std::make_unique<Runner>(*this); }).service;
}

CompositionRoot::Filters& CompositionRoot::FilterServices() {
  return filters_.Get([this] { return std::make_unique<Filters>(*this); });
}

const ports::ICodeIndexRepository& CompositionRoot::CodeIndexRepository() {
  return StorageServices().code_index;
}

const ports::IReadRedirector& CompositionRoot::ReadRedirector() {
  return read_redirector_.Get([this] {
    return std::make_unique<infra::hooks::ReadRedirector>(ProjectRootDetector(), CodeStructureProviders());
  });
}

const services::CodeStructureProviderRegistry& CompositionRoot::CodeStructureProviders() {
  return code_providers_.Get([] { return std::make_unique<CodeProviders>(); }).registry;
}

CompositionRoot::Storage& CompositionRoot::StorageServices() {
  return storage_.Get([this] { return std::make_unique<Storage>(DataOptions(), ProjectRootDetector()); });
}

CompositionRoot::Rewrite& CompositionRoot::RewriteParts() {
  return rewrite_.Get([] { return std::make_unique<Rewrite>(); });
}

const ports::ICommandRewriteRegistry& CompositionRoot::RewriteRegistry() { return RewriteParts().registry; }

std::size_t CompositionRoot::RewriteStrategyCount() {
  return RewriteParts().registry.StrategyCount();
}

const services::CommandRewriteService& CompositionRoot::RewriteService() {
  return rewrite_service_.Get(
      [this] { return std::make_unique<services::CommandRewriteService>(ConfigLoader(), RewriteRegistry()); });
}

const services::ConfigService& CompositionRoot::ConfigService() {
  return config_service_.Get([this] { return std::make_unique<services::ConfigService>(ConfigLoader()); });
}

const ports::IHookIo& CompositionRoot::HookIo() {
  return hook_io_.Get([] { return std::make_unique<infra::hooks::HookIoAdapter>(); });
}

const ports::IHarnessRegistry& CompositionRoot::HarnessRegistry() {
  return harness_registry_.Get([this] {
    const infra::hooks::ClaudePermissionGate& gate = permission_gate_.Get([this] {
      auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return value == nullptr ? std::nullopt : std::optional<std::string>(value);
      };
      // The agent runs the hook through a shell: its process is an ancestor.
      auto launch = [] {
        return infra::hooks::FindClaudeLaunch(::getppid(), infra::hooks::ReadProcProcess,
                                              infra::hooks::ReadProcWorkingDirectory);
      };
      return std::make_unique<infra::hooks::SettingsPermissionGate>(
          ProjectRootDetector(),
          infra::hooks::SettingsPermissionGate::Places{
              common::HomeDirectory(), variable("CLAUDE_CONFIG_DIR"), variable("CLAUDE_PROJECT_DIR"),
              Filters::CurrentDirectory(), infra::hooks::SettingsPermissionGate::ManagedSettingsFiles(),
              infra::hooks::SettingsPermissionGate::ManagedSettingsDirectory()},
          launch);
    });
    // The order in which a payload without --agent is offered to the adapters.
    std::vector<std::unique_ptr<ports::IAgentHarnessAdapter>> adapters;
    adapters.push_back(std::make_unique<infra::hooks::ClaudeCodeAdapter>(gate, SkillRenderer()));
    adapters.push_back(std::make_unique<infra::hooks::CopilotVscodeAdapter>());
    adapters.push_back(std::make_unique<infra::hooks::CopilotCliAdapter>());
    // The data directory is resolved only when a Codex plan is built.
    adapters.push_back(std::make_unique<infra::hooks::CodexAdapter>(
        SkillRenderer(), [this]() -> const infra::storage::DrovDataOptions& { return DataOptions(); },
        [] { return infra::system::CurrentExecutablePath(); }));
    // Pi's package calls the Drov that installed it, by its absolute path.
    adapters.push_back(std::make_unique<infra::hooks::PiAdapter>(
        SkillRenderer(), [this]() -> const infra::storage::DrovDataOptions& { return DataOptions(); },
        [] { return infra::system::CurrentExecutablePath(); }));
    return std::make_unique<infra::hooks::HarnessRegistry>(std::move(adapters));
  });
}

const ports::ISkillRenderer& CompositionRoot::SkillRenderer() {
  return skill_renderer_.Get([] { return std::make_unique<infra::skills::SkillRenderer>(); });
}

const services::HookService& CompositionRoot::HookService() {
  return hook_service_.Get([this] {
    // The redirector (and with it the structure providers) is built by the
    // first "Read" payload only: a shell call keeps its start-up.
    return std::make_unique<services::HookService>(RewriteService(),
                                                   [this]() -> const ports::IReadRedirector& { return ReadRedirector(); });
  });
}

const infra::http::IHttpClient& CompositionRoot::HttpClient() {
  return http_client_.Get([] { return std::make_unique<infra::http::CurlHttpClient>(); });
}

const ports::IClock& CompositionRoot::Clock() {
  return clock_.Get([] { return std::make_unique<infra::system::SystemClock>(); });
}

const ports::ISessionRepository& CompositionRoot::SessionRepository() { return StorageServices().sessions; }

const ports::ISessionResolver& CompositionRoot::SessionResolver() { return StorageServices().session_resolver; }

const ports::IEvidenceLedger& CompositionRoot::EvidenceLedger() { return StorageServices().evidence; }

const ports::IProjectRegistry& CompositionRoot::ProjectRegistry() { return StorageServices().projects; }

const ports::IStorageProvisioner& CompositionRoot::StorageProvisioner() { return StorageServices().provisioner; }

Command CompositionRoot::BuildRootCommand(const std::string& program_name) {
  auto runner = [this]() -> const ports::ICommandRunnerService& { return CommandRunnerService(); };
  auto tool = [runner](const char* name) {
    return [runner, name] { return commands::ToolCommand(name, runner).Build(); };
  };
  auto session_service = [this]() -> const services::SessionService& {
    return StorageServices().session_service;
  };

  // One line a subcommand, in help order. Each is built only when an
  // invocation selects it (or asks for its help); the name and description
  // here are what the root's help and typo suggestions see.
  Command root(program_name, "drov \u2014 context optimisation for AI harnesses.");
  root.AddSubcommand("doctor", "Run diagnostics and report environment health.", [this] {
    // It reports and changes nothing: no data directory made to look at.
    KeepStorageUncreated();
    return commands::DoctorCommand([this]() -> const services::DoctorService& { return DoctorService(); },
                                   [this]() -> const services::CodeDiagnosticsService& { return CodeDiagnostics(); })
        .Build();
  });
  root.AddSubcommand("update", "Check for updates and upgrade Drov.", [this] {
    return commands::UpdateCommand(
               [this]() -> const services::UpdateService& { return UpdateService(); },
               [this] { return InstalledExecutable(); },
               [this]() -> const ports::ICommandRunner& { return CommandRunner(); })
        .Build();
  });
  root.AddSubcommand("config", "Manage Drov configuration.",
                     [this] { return commands::ConfigCommand(ConfigService()).Build(); });
  root.AddSubcommand("version", "Show version information.", [] { return commands::BuildVersionCommand(); });
  root.AddSubcommand("session", "Manage context sessions.",
                     [session_service] { return commands::SessionCommand(session_service).Build(); });
  root.AddSubcommand("artifacts", "Manage session artifacts.", [this, session_service] {
    return commands::ArtifactsCommand([this]() -> const services::ArtifactService& {
             return StorageServices().artifact_service;
           }, session_service).Build();
  });
  root.AddSubcommand("rewrite", "Rewrite a shell command through the registry.", [this] {
    return commands::RewriteCommand([this]() -> const services::CommandRewriteService& { return RewriteService(); })
        .Build();
  });
  root.AddSubcommand("git", "Run git with output reduction.", tool("git"));
  root.AddSubcommand("dotnet", "Run dotnet with output reduction.", tool("dotnet"));
  root.AddSubcommand("kubectl", "Run kubectl with output reduction.", tool("kubectl"));
  root.AddSubcommand("docker", "Run docker with output reduction.", tool("docker"));
  root.AddSubcommand("filters", "Manage DSL filters for output compression.", [this] {
    return commands::FiltersCommand(
               [this]() -> const services::FilterService& { return FilterServices().service; },
               [this]() -> const infra::filters::FilterSavingsEstimator& { return FilterServices().savings; })
        .Build();
  });
  root.AddSubcommand("trust", "Manage trust for project-local filters.", [this] {
    return commands::TrustCommand([this]() -> const services::TrustService& { return FilterServices().trust; })
        .Build();
  });
  root.AddSubcommand("parse-health", "Report parse tier distribution from recent runs.", [this] {
    return commands::BuildParseHealthCommand(
        [this]() -> const services::ParseHealthService& { return StorageServices().parse_health; });
  });
  auto code_command = [this] {
    return commands::CodeCommand(
        {.index = [this]() -> const services::CodeIndexService& { return CodeIndex(); },
         .query = [this]() -> const services::CodeQueryService& { return CodeQuery(); },
         .diagnostics = [this]() -> const services::CodeDiagnosticsService& { return CodeDiagnostics(); }});
  };
  root.AddSubcommand("code", "Index and query source code structure.",
                     [code_command] { return code_command().Build(); });
  root.AddSubcommand("md", "Query indexed Markdown structure.", [code_command] { return code_command().BuildMd(); });
  root.AddSubcommand(
      "hook", "Process a PreToolUse hook payload from stdin and write agent-specific JSON to stdout.", [this] {
        return commands::HookCommand([this]() -> const ports::IHookIo& { return HookIo(); },
                                     [this]() -> const ports::IHarnessRegistry& { return HarnessRegistry(); },
                                     [this]() -> const services::HookService& { return HookService(); })
            .Build();
      });
  root.AddSubcommand("init", "Install Drov hooks and skills into detected agent harness config files.",
                     [this] { return BuildInitCommand(); });
  root.AddSubcommand("uninstall", "Remove all Drov integrations, user data, and binary.",
                     [this] { return BuildUninstallCommand(); });
  root.AddSubcommand("skill", "Manage and display Drov skill documentation.", [this] {
    return commands::SkillCommand([this]() -> const ports::IHarnessRegistry& { return HarnessRegistry(); },
                                  [this]() -> const ports::ISkillRenderer& { return SkillRenderer(); })
        .Build();
  });
  root.AddSubcommand("serve", "Start the MCP stdio server (JSON-RPC 2.0).",
                     [] { return commands::ServeCommand().Build(); });
  root.AddSubcommand("mcp", "Interact with configured upstream MCP servers.", [this] { return BuildMcpCommand(); });

  run_command_ = std::make_unique<commands::RunCommand>(runner);
  run_command_->AttachTo(root);
  return root;
}

}  // namespace drov::cli

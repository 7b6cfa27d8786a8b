#include "cli/composition_root.h"

#include "application/services/command_runner_service.h"
#include "cli/commands/config_command.h"
#include "cli/commands/placeholder_command.h"
#include "cli/commands/rewrite_command.h"
#include "cli/commands/run_command.h"
#include "cli/commands/tool_command.h"
#include "infrastructure/compression/tiktoken_token_counter.h"
#include "infrastructure/config/json_config_loader.h"
#include "infrastructure/noop/noop_artifact_repository.h"
#include "infrastructure/noop/noop_evidence_ledger.h"
#include "infrastructure/noop/noop_filter_step.h"
#include "infrastructure/noop/noop_session_resolver.h"
#include "infrastructure/project_root/git_project_root_detector.h"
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
#include "infrastructure/storage/drov_data_options_factory.h"
#include "infrastructure/storage/sqlite_parse_metrics_repository.h"
#include "infrastructure/storage/sqlite_schema_initializer.h"

namespace drov::cli {

namespace ports = application::ports;
namespace services = application::services;
namespace infra = infrastructure;
using commands::BuildPlaceholderCommand;

/// The database-backed services; opening the database waits for first use.
struct CompositionRoot::Storage {
  explicit Storage(const infra::storage::DrovDataOptions& options)
      : schema(options), parse_metrics(options, schema) {}
  infra::storage::SqliteSchemaInitializer schema;
  infra::storage::SqliteParseMetricsRepository parse_metrics;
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
        ordered{&git, &dotnet_build, &dotnet_test, &tsc, &kubectl, &package_manager} {}
  infra::reducers::GitOutputCompressor git;
  infra::reducers::DotnetBuildOutputCompressor dotnet_build;
  infra::reducers::DotnetTestOutputCompressor dotnet_test;
  infra::reducers::TscOutputCompressor tsc;
  infra::reducers::KubectlOutputCompressor kubectl;
  infra::reducers::PackageManagerOutputCompressor package_manager;
  std::vector<const ports::IOutputCompressor*> ordered;
};

/// The rewrite strategies in consultation order, the separate generic
/// wrapper and the registry over them.
struct CompositionRoot::Rewrite {
  explicit Rewrite(const ports::IShellLexer& lexer)
      : registry(lexer, {&git, &dotnet, &package_manager, &tsc, &docker, &kubectl, &listed_generic_wrapper},
                 generic_wrapper) {}
  infra::rewrite::GitRewriteStrategy git;
  infra::rewrite::DotnetRewriteStrategy dotnet;
  infra::rewrite::PackageManagerRewriteStrategy package_manager;
  infra::rewrite::TscRewriteStrategy tsc;
  infra::rewrite::DockerRewriteStrategy docker;
  infra::rewrite::KubectlRewriteStrategy kubectl;
  infra::rewrite::GenericWrapperStrategy listed_generic_wrapper;
  infra::rewrite::GenericWrapperStrategy generic_wrapper;
  infra::rewrite::CommandRewriteRegistry registry;
};

/// The command runner service with the ports it records through.
struct CompositionRoot::Runner {
  Runner(CompositionRoot& root)
      : service(root.CommandRunner(), root.OutputCompressors(), root.TokenCounter(), artifacts, evidence,
                sessions, root.ConfigLoader(), filter_step, root.StorageServices().parse_metrics) {}
  infra::noop::NoopArtifactRepository artifacts;
  infra::noop::NoopEvidenceLedger evidence;
  infra::noop::NoopSessionResolver sessions;
  infra::noop::NoopFilterStep filter_step;
  services::CommandRunnerService service;
};

CompositionRoot::CompositionRoot() = default;
CompositionRoot::~CompositionRoot() = default;

const ports::IProjectRootDetector& CompositionRoot::ProjectRootDetector() {
  return project_root_detector_.Get([] { return std::make_unique<infra::project_root::GitProjectRootDetector>(); });
}

const ports::IConfigLoader& CompositionRoot::ConfigLoader() {
  return config_loader_.Get([this] {
    return std::make_unique<infra::config::JsonConfigLoader>(ProjectRootDetector(),
                                                             infra::config::UserConfigDirectory());
  });
}

const infra::storage::DrovDataOptions& CompositionRoot::DataOptions() {
  return data_options_.Get([this] {
    return std::make_unique<infra::storage::DrovDataOptions>(
        infra::storage::BuildDrovDataOptions(ProjectRootDetector(), ConfigLoader()));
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

CompositionRoot::Storage& CompositionRoot::StorageServices() {
  return storage_.Get([this] { return std::make_unique<Storage>(DataOptions()); });
}

const ports::ICommandRewriteRegistry& CompositionRoot::RewriteRegistry() {
  return rewrite_.Get([this] { return std::make_unique<Rewrite>(ShellLexer()); }).registry;
}

const services::CommandRewriteService& CompositionRoot::RewriteService() {
  return rewrite_service_.Get(
      [this] { return std::make_unique<services::CommandRewriteService>(ConfigLoader(), RewriteRegistry()); });
}

const services::ConfigService& CompositionRoot::ConfigService() {
  return config_service_.Get([this] { return std::make_unique<services::ConfigService>(ConfigLoader()); });
}

Command CompositionRoot::BuildRootCommand(const std::string& program_name) {
  auto runner = [this]() -> const ports::ICommandRunnerService& { return CommandRunnerService(); };
  auto tool = [&](const char* name) { return commands::ToolCommand(name, runner).Build(); };

  Command root(program_name, "drov \u2014 context optimisation for AI harnesses.");
  root.AddSubcommand(BuildPlaceholderCommand("doctor", "Run diagnostics and report environment health."));
  root.AddSubcommand(BuildPlaceholderCommand("update", "Check for updates and upgrade Drov."));
  root.AddSubcommand(commands::ConfigCommand(ConfigService()).Build());
  root.AddSubcommand(BuildPlaceholderCommand("version", "Show version information."));
  root.AddSubcommand(BuildPlaceholderCommand("session", "Manage context sessions."));
  root.AddSubcommand(BuildPlaceholderCommand("artifacts", "Manage session artifacts."));
  root.AddSubcommand(
      commands::RewriteCommand([this]() -> const services::CommandRewriteService& { return RewriteService(); })
          .Build());
  root.AddSubcommand(tool("git"));
  root.AddSubcommand(tool("dotnet"));
  root.AddSubcommand(tool("kubectl"));
  root.AddSubcommand(tool("docker"));
  root.AddSubcommand(BuildPlaceholderCommand("filters", "Manage DSL filters for output compression."));
  root.AddSubcommand(BuildPlaceholderCommand("trust", "Manage trust for project-local filters."));
  root.AddSubcommand(BuildPlaceholderCommand("parse-health", "Report parse tier distribution from recent runs."));
  root.AddSubcommand(BuildPlaceholderCommand("code", "Index and query source code structure."));
  root.AddSubcommand(BuildPlaceholderCommand("md", "Query indexed Markdown structure."));
  root.AddSubcommand(BuildPlaceholderCommand(
      "hook", "Process a PreToolUse hook payload from stdin and write agent-specific JSON to stdout."));
  root.AddSubcommand(BuildPlaceholderCommand(
      "init", "Install Drov hooks and skills into detected agent harness config files."));
  root.AddSubcommand(BuildPlaceholderCommand("uninstall", "Remove all Drov integrations, user data, and binary."));
  root.AddSubcommand(BuildPlaceholderCommand("skill", "Manage and display Drov skill documentation."));
  root.AddSubcommand(BuildPlaceholderCommand("serve", "Start the MCP stdio server (JSON-RPC 2.0)."));
  root.AddSubcommand(BuildPlaceholderCommand("mcp", "Interact with configured upstream MCP servers."));

  run_command_ = std::make_unique<commands::RunCommand>(
      runner, [this]() -> const ports::IShellLexer& { return ShellLexer(); });
  run_command_->AttachTo(root);
  return root;
}

}  // namespace drov::cli

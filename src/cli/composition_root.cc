#include "cli/composition_root.h"

#include "cli/commands/placeholder_command.h"

namespace drov::cli {

using commands::BuildPlaceholderCommand;

Command CompositionRoot::BuildRootCommand(const std::string& program_name) {
  Command root(program_name, "drov \u2014 context optimisation for AI harnesses.");
  root.AddSubcommand(BuildPlaceholderCommand("doctor", "Run diagnostics and report environment health."));
  root.AddSubcommand(BuildPlaceholderCommand("update", "Check for updates and upgrade Drov."));
  root.AddSubcommand(BuildPlaceholderCommand("config", "Manage Drov configuration."));
  root.AddSubcommand(BuildPlaceholderCommand("version", "Show version information."));
  root.AddSubcommand(BuildPlaceholderCommand("session", "Manage context sessions."));
  root.AddSubcommand(BuildPlaceholderCommand("artifacts", "Manage session artifacts."));
  root.AddSubcommand(BuildPlaceholderCommand("rewrite", "Rewrite a shell command through the registry."));
  root.AddSubcommand(BuildPlaceholderCommand("git", "Run git with output reduction."));
  root.AddSubcommand(BuildPlaceholderCommand("dotnet", "Run dotnet with output reduction."));
  root.AddSubcommand(BuildPlaceholderCommand("kubectl", "Run kubectl with output reduction."));
  root.AddSubcommand(BuildPlaceholderCommand("docker", "Run docker with output reduction."));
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
  root.AddSubcommand(BuildPlaceholderCommand("raw", "Run a command unmodified with no compression (alias for -t)."));
  root.SetAction([](const ParseResult&, InvocationContext&) { return 0; });
  return root;
}

}  // namespace drov::cli

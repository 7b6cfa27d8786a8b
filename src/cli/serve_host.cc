#include "cli/serve_host.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "application/services/code_structure_provider_registry.h"
#include "common/home_directory.h"
#include "domain/config/drov_config.h"
#include "infrastructure/mcp/mcp_tool_result.h"
#include "infrastructure/mcp/tools/drov_tool_declarations.h"
#include "infrastructure/system/current_executable.h"

namespace drov::cli {

namespace mcp = infrastructure::mcp;
using mcp::protocol::McpCallToolResult;
using mcp::protocol::McpServerTool;
using mcp::protocol::McpToolArguments;
using mcp::protocol::McpToolDeclaration;

const mcp::tools::DrovSessionTool& ServeHost::SessionTool() {
  return session_tool_.Get([this] {
    return std::make_unique<mcp::tools::DrovSessionTool>(root_.SessionRepository(), root_.SessionResolver(),
                                                         root_.EvidenceLedger(), root_.Clock(), options_);
  });
}

const mcp::tools::DrovShellTool& ServeHost::ShellTool() {
  return shell_tool_.Get([this] {
    return std::make_unique<mcp::tools::DrovShellTool>(
        root_.CommandRunnerService(), root_.CommandRunner(), root_.RewriteRegistry(),
        root_.TokenCounter(), root_.SessionResolver(), root_.EvidenceLedger(), options_,
        infrastructure::system::CurrentExecutablePath());
  });
}

mcp::tools::CodeFileParser ServeHost::RegistryParser() {
  // The providers are built by the first parse, not with the tool: a full
  // read never needs them.
  return [this](const sdk::code_intelligence::CodeFileIdentity& identity, std::string_view content,
                std::stop_token stop) {
    return root_.CodeStructureProviders().Select(identity.language).Parse(identity, content, stop);
  };
}

mcp::tools::PrivateDirectories ServeHost::DataDirectories() {
  return mcp::tools::PrivateDirectories(
      {root_.DataOptions().data_directory, domain::config::DrovConfig::Default().storage_path});
}

std::string ServeHost::RootWarning() {
  const std::string root = mcp::tools::ToolProjectRoot(root_.ProjectRootDetector());
  const std::string home = common::HomeDirectory();
  // Compared as real paths: either may be spelled through a link.
  if (home.empty() || !mcp::tools::PrivateDirectories({root}).HoldPath(home)) return "";
  const bool same = mcp::tools::PrivateDirectories({home}).HoldPath(root);
  return "The project root " + root + (same ? " is the home directory" : " holds the home directory") +
         ": drov_read, drov_search and drov_code can read every file below it but Drov's own data directory. "
         "Start drov serve in a project directory to confine them to the project.";
}

const mcp::tools::DrovReadTool& ServeHost::ReadTool() {
  return read_tool_.Get([this] {
    return std::make_unique<mcp::tools::DrovReadTool>(file_system_, root_.ProjectRootDetector(),
                                                      RegistryParser(), root_.TokenCounter(),
                                                      root_.SessionResolver(), root_.EvidenceLedger(),
                                                      DataDirectories());
  });
}

const mcp::tools::DrovSearchTool& ServeHost::SearchTool() {
  return search_tool_.Get([this] {
    return std::make_unique<mcp::tools::DrovSearchTool>(root_.ProjectRootDetector(), root_.CodeIndexRepository(),
                                                        root_.SessionResolver(), root_.EvidenceLedger(),
                                                        DataDirectories());
  });
}

const mcp::tools::DrovCodeTool& ServeHost::CodeTool() {
  return code_tool_.Get([this] {
    return std::make_unique<mcp::tools::DrovCodeTool>(root_.ProjectRootDetector(), RegistryParser(),
                                                      root_.CodeIndexRepository(), root_.SessionResolver(),
                                                      root_.EvidenceLedger(), options_, DataDirectories());
  });
}

const mcp::tools::DrovCompressTool& ServeHost::CompressTool() {
  return compress_tool_.Get([this] {
    return std::make_unique<mcp::tools::DrovCompressTool>(root_.OutputCompressors(), root_.TokenCounter(),
                                                          root_.SessionResolver(), root_.EvidenceLedger());
  });
}

const mcp::tools::DrovMcpTool& ServeHost::ProxyTool() {
  return proxy_tool_.Get([this] {
    mcp::tools::DrovMcpToolServices services;
    services.proxy = [this]() -> const application::services::McpProxyService& { return root_.McpProxy(); };
    services.definitions = [this]() -> const application::ports::IMcpServerDefinitionRepository& {
      return root_.McpServerDefinitions();
    };
    services.auth_provider = [this]() -> const application::ports::IMcpAuthProvider& {
      return root_.McpAuthProvider();
    };
    services.oauth_token_stores = [this]() -> const mcp::auth::McpOAuthTokenStoreFactory& {
      return root_.McpOAuthTokenStores();
    };
    return std::make_unique<mcp::tools::DrovMcpTool>(std::move(services), root_.SessionResolver(),
                                                     root_.EvidenceLedger(), options_);
  });
}

std::vector<McpServerTool> ServeHost::Tools() {
  const std::vector<McpServerTool> table = {
      {mcp::tools::SessionToolDeclaration(),
       [this](const McpToolArguments& arguments, std::stop_token stop) {
         return SessionTool().Call(arguments, stop);
       }},
      {mcp::tools::ShellToolDeclaration(),
       [this](const McpToolArguments& arguments, std::stop_token stop) {
         return ShellTool().Call(arguments, stop);
       }},
      {mcp::tools::ReadToolDeclaration(),
       [this](const McpToolArguments& arguments, std::stop_token stop) { return ReadTool().Call(arguments, stop); }},
      {mcp::tools::SearchToolDeclaration(),
       [this](const McpToolArguments& arguments, std::stop_token stop) {
         return SearchTool().Call(arguments, stop);
       }},
      {mcp::tools::CodeToolDeclaration(),
       [this](const McpToolArguments& arguments, std::stop_token stop) { return CodeTool().Call(arguments, stop); }},
      {mcp::tools::CompressToolDeclaration(),
       [this](const McpToolArguments& arguments, std::stop_token stop) {
         return CompressTool().Call(arguments, stop);
       }},
      {mcp::tools::ProxyToolDeclaration(),
       [this](const McpToolArguments& arguments, std::stop_token stop) { return ProxyTool().Call(arguments, stop); }},
  };
  std::vector<McpServerTool> admitted;
  for (const auto& tool : table) {
    const auto& filter = options_.tool_filter;
    if (!filter || std::find(filter->begin(), filter->end(), tool.declaration.name) != filter->end()) {
      admitted.push_back(tool);
    }
  }
  return admitted;
}

}  // namespace drov::cli

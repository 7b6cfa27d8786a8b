#include "application/services/mcp_server_import_service.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <type_traits>
#include <utility>
#include <variant>

#include "common/sha256.h"
#include "common/text.h"

namespace drov::application::services {
namespace {

namespace dm = domain::mcp;
using ports::McpImportCandidateStatus;
using ports::McpImportedConnection;
using ports::McpImportReport;
using ports::McpImportScope;
using ports::McpImportSourceResult;

struct IgnoreCaseLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return common::CompareOrdinal(common::ToUpperInvariant(a), common::ToUpperInvariant(b)) < 0;
  }
};

std::string Lower(std::string_view text) { return common::ToLowerInvariant(text); }

std::string LowerScopes(const std::optional<std::vector<std::string>>& scopes) {
  std::vector<std::string> lowered;
  for (const std::string& scope : scopes.value_or(std::vector<std::string>{})) lowered.push_back(Lower(scope));
  return common::Join(lowered, ",");
}

std::string AuthPart(const std::optional<dm::McpAuthConfig>& auth) {
  if (!auth) return "unknown";
  return std::visit(
      [](const auto& c) -> std::string {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, dm::NoneAuthConfig>) return "none";
        if constexpr (std::is_same_v<T, dm::BearerAuthConfig>) return "bearer";
        if constexpr (std::is_same_v<T, dm::ApiKeyAuthConfig>) {
          return "apikey|" + Lower(c.header_name) + (c.in_query_string ? "|query" : "|header");
        }
        if constexpr (std::is_same_v<T, dm::BasicAuthConfig>) return "basic";
        if constexpr (std::is_same_v<T, dm::OAuth2ClientCredentialsConfig>) {
          return "oauth2clientcredentials|" + Lower(c.token_url) + "|" + LowerScopes(c.scopes);
        }
        if constexpr (std::is_same_v<T, dm::OAuth2DeviceCodeConfig>) {
          return "oauth2devicecode|" + Lower(c.auth_url) + "|" + Lower(c.token_url) + "|" + Lower(c.client_id) +
                 "|" + LowerScopes(c.scopes);
        }
        if constexpr (std::is_same_v<T, dm::MtlsConfig>) return "mtls";
        return "unknown";  // McpOAuthConfig, UnknownAuthConfig
      },
      *auth);
}

std::string ScopeName(McpImportScope scope) { return scope == McpImportScope::kProject ? "project" : "global"; }

/// One discovered connection and the source result it belongs to.
struct Pair {
  std::size_t result_index;
  McpImportedConnection connection;
};

/// The outcome of classifying every pair against the configured list.
struct Classification {
  std::vector<McpImportedConnection> classified;  // in pair order
  std::vector<dm::McpServerDefinition> to_add;
  McpImportReport counts;
};

McpImportedConnection WithStatus(McpImportedConnection connection, McpImportCandidateStatus status,
                                 std::string detail) {
  connection.status = status;
  connection.detail = std::move(detail);
  return connection;
}

/// Each problem of a definition as "field: message", joined by "; ".
std::string Problems(const std::vector<dm::McpConfigError>& errors, bool with_server) {
  std::vector<std::string> problems;
  for (const dm::McpConfigError& e : errors) {
    problems.push_back((with_server ? e.server_name + "." : std::string()) + e.field + ": " +
                       e.message);
  }
  return common::Join(problems, "; ");
}

Classification Classify(const std::vector<Pair>& pairs,
                        const std::vector<dm::McpServerDefinition>& configured, bool replace,
                        const std::set<std::size_t>& refused,
                        const McpConfigValidationService& validator) {
  std::map<std::string, const dm::McpServerDefinition*, IgnoreCaseLess> by_name;
  std::set<std::string> fingerprints;
  for (const dm::McpServerDefinition& d : configured) {
    by_name.emplace(d.name, &d);  // the first of two equal names wins
    fingerprints.insert(McpServerImportService::ComputeFingerprint(d));
  }
  std::set<std::string, IgnoreCaseLess> accepted;
  Classification out;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const McpImportedConnection& c = pairs[i].connection;
    if (refused.count(i) != 0) {
      out.classified.push_back(WithStatus(c, McpImportCandidateStatus::kSkippedUnsafeSecret,
                                          McpServerImportService::kNotConfirmedDetail));
      ++out.counts.skipped_count;
      continue;
    }
    if (c.status != McpImportCandidateStatus::kImportable || !c.server) {
      out.classified.push_back(c);
      ++out.counts.skipped_count;
      continue;
    }
    // An entry Drov could not use is skipped alone, in a dry run as in the
    // real one, rather than failing the whole import when it is written.
    if (auto valid = validator.Validate({*c.server}); !valid.IsOk()) {
      out.classified.push_back(
          WithStatus(c, McpImportCandidateStatus::kSkippedIncomplete,
                     "not a server Drov can use: " + Problems(valid.Error(), false)));
      ++out.counts.skipped_count;
      continue;
    }
    auto existing = by_name.find(c.source_name);
    if (existing != by_name.end()) {
      if (McpServerImportService::ComputeFingerprint(*existing->second) == c.fingerprint) {
        out.classified.push_back(WithStatus(c, McpImportCandidateStatus::kSkippedDuplicate, "already present"));
        ++out.counts.already_present_count;
        continue;
      }
      if (!replace) {
        out.classified.push_back(WithStatus(c, McpImportCandidateStatus::kSkippedConflict,
                                            "conflict \u2014 different configuration already exists"));
        ++out.counts.conflict_count;
        continue;
      }
    }
    if (accepted.count(c.source_name) != 0) {
      out.classified.push_back(WithStatus(c, McpImportCandidateStatus::kSkippedConflict,
                                          "conflict \u2014 same name already accepted from another source"));
      ++out.counts.conflict_count;
      continue;
    }
    if (!fingerprints.insert(c.fingerprint).second) {
      std::string detail = "duplicate connection";
      if (c.detail) detail += "; " + *c.detail;
      out.classified.push_back(WithStatus(c, McpImportCandidateStatus::kSkippedDuplicate, std::move(detail)));
      continue;
    }
    out.classified.push_back(c);
    out.to_add.push_back(*c.server);
    accepted.insert(c.source_name);
    ++out.counts.imported_count;
  }
  return out;
}

std::vector<dm::McpServerDefinition> Merge(const std::vector<dm::McpServerDefinition>& configured,
                                           const std::vector<dm::McpServerDefinition>& to_add, bool replace) {
  std::vector<dm::McpServerDefinition> merged;
  for (const dm::McpServerDefinition& d : configured) {
    bool replaced = false;
    if (replace) {
      for (const dm::McpServerDefinition& added : to_add) replaced = replaced || common::EqualsIgnoreCase(d.name, added.name);
    }
    if (!replaced) merged.push_back(d);
  }
  merged.insert(merged.end(), to_add.begin(), to_add.end());
  return merged;
}

bool IsProjectCandidate(const Pair& pair, const McpImportedConnection& classified) {
  return pair.connection.source_scope == "project" && classified.status == McpImportCandidateStatus::kImportable;
}

/// The report: each source result that found something, with its
/// connections as classified, and the counters.
common::Result<McpImportReport> Report(std::vector<McpImportSourceResult> results, const std::vector<Pair>& pairs,
                                       Classification outcome) {
  McpImportReport report = outcome.counts;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    results[pairs[i].result_index].connections.push_back(std::move(outcome.classified[i]));
  }
  for (McpImportSourceResult& result : results) {
    if (!result.connections.empty()) report.sources.push_back(std::move(result));
  }
  return common::Result<McpImportReport>::Ok(std::move(report));
}

}  // namespace

std::string McpServerImportService::ComputeFingerprint(const dm::McpServerDefinition& definition) {
  std::string text = "v1|" + Lower(dm::McpTransportKindName(definition.transport.kind)) + "|" +
                     Lower(common::Trim(definition.transport.endpoint.value_or(std::string()))) + "|" +
                     AuthPart(definition.auth) + "|";
  if (definition.tls) {
    text += definition.tls->ca_cert_path.value_or("") + "|" + definition.tls->client_cert_path.value_or("") + "|" +
            definition.tls->client_key_path.value_or("");
  }
  return common::Sha256Hex(text);
}

common::Result<McpImportReport> McpServerImportService::Import(const ports::McpImportRequest& request,
                                                               std::stop_token stop) const {
  std::vector<const ports::IMcpConnectionImportSource*> selected;
  for (const ports::IMcpConnectionImportSource* source : sources_) {
    if (!request.agent_key || common::EqualsIgnoreCase(source->AgentKey(), *request.agent_key)) {
      selected.push_back(source);
    }
  }
  if (selected.empty()) return common::Result<McpImportReport>::Ok({});

  std::vector<McpImportScope> scopes;
  if (request.scope == McpImportScope::kAll) {
    scopes = {McpImportScope::kGlobal, McpImportScope::kProject};
  } else {
    scopes = {request.scope};
  }

  std::vector<McpImportSourceResult> results;
  std::vector<Pair> pairs;
  for (const ports::IMcpConnectionImportSource* source : selected) {
    for (McpImportScope scope : scopes) {
      std::vector<McpImportedConnection> found = source->Discover({scope, request.project_root}, stop);
      results.push_back({source->AgentKey(), ScopeName(scope), {}});
      for (McpImportedConnection& connection : found) pairs.push_back({results.size() - 1, std::move(connection)});
    }
  }

  common::Result<std::vector<dm::McpServerDefinition>> read = reader_.ReadEditable(stop);
  if (!read.IsOk()) return common::Result<McpImportReport>::Fail(read.Error());
  Classification outcome = Classify(pairs, read.Value(), request.replace, {}, validator_);
  if (outcome.to_add.empty()) return Report(std::move(results), pairs, std::move(outcome));
  if (request.dry_run) {
    // The real run would refuse a list that does not validate as a whole
    // (a server already configured that is invalid): so does the dry run.
    auto valid = validator_.Validate(Merge(read.Value(), outcome.to_add, request.replace));
    if (!valid.IsOk()) {
      return common::Result<McpImportReport>::Fail(
          {"ValidationFailed", Problems(valid.Error(), true)});
    }
    return Report(std::move(results), pairs, std::move(outcome));
  }

  // Entries from a project's files are added only when confirmed; the
  // question is asked before the edit lock is taken, so a slow answer never
  // holds up another Drov process.
  std::set<std::size_t> confirmed;
  std::vector<McpImportedConnection> to_confirm;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (IsProjectCandidate(pairs[i], outcome.classified[i])) {
      confirmed.insert(i);
      to_confirm.push_back(outcome.classified[i]);
    }
  }
  if (!to_confirm.empty() && !(request.confirm_project_entries && request.confirm_project_entries(to_confirm))) {
    confirmed.clear();
  }

  // Held from the read to the write, so a concurrent add or import in
  // another process is not overwritten. The list is read again under it and
  // the classification redone: only what was confirmed from a project may
  // go in.
  const std::unique_ptr<ports::McpServerConfigEditLock> lock = writer_.LockForEdit(stop);
  read = reader_.ReadEditable(stop);
  if (!read.IsOk()) return common::Result<McpImportReport>::Fail(read.Error());
  const std::vector<dm::McpServerDefinition>& configured = read.Value();
  outcome = Classify(pairs, configured, request.replace, {}, validator_);
  std::set<std::size_t> refused;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (IsProjectCandidate(pairs[i], outcome.classified[i]) && confirmed.count(i) == 0) refused.insert(i);
  }
  if (!refused.empty()) outcome = Classify(pairs, configured, request.replace, refused, validator_);

  if (!outcome.to_add.empty()) {
    const std::vector<dm::McpServerDefinition> merged = Merge(configured, outcome.to_add, request.replace);
    auto valid = validator_.Validate(merged);
    if (!valid.IsOk())
      return common::Result<McpImportReport>::Fail(
          {"ValidationFailed", Problems(valid.Error(), true)});
    common::Result<common::Unit> written = writer_.Write(merged, stop);
    if (!written.IsOk()) return common::Result<McpImportReport>::Fail(written.Error());
  }
  return Report(std::move(results), pairs, std::move(outcome));
}


}  // namespace drov::application::services

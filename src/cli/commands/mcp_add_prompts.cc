/*
 * Fills in what `mcp add` still lacks, either by asking at the terminal or by reporting the first
 * blank core value as a failure. AskMissing settles the four core values first, because the auth
 * mode and the transport decide which detail questions follow, and writes each answer straight
 * into the caller's AddValues. End of input travels as nullopt from Question through Ask and
 * AskRef. In CheckMissing and AskMissing, by contrast, nullopt means go on and a number is the
 * exit code to stop with.
 */
#include "cli/commands/mcp_add_prompts.h"

#include <cstdio>

#include "cli/commands/mcp_command_kit.h"
#include "common/line_input.h"
#include "common/text.h"

namespace drov::cli::commands::mcp_add {

// Question has already trimmed the line, so one of only spaces arrives empty and repeats a
// required question. An optional question returns that empty string, which keeps nullopt for ended
// input alone.
std::optional<std::string> Prompter::Ask(const std::string& label, bool required) {
  while (true) {
    std::optional<std::string> answer = Question(label + ": ");
    if (!answer) return std::nullopt;
    if (!answer->empty() || !required) return answer;
  }
}

// The prefix is matched in any letter case and the answer is returned as typed: "ENV:MY_TOKEN"
// passes and stays upper-case, so lower-casing the prefix is left to NormalizeReferencePrefix.
std::optional<std::string> Prompter::AskRef(const std::string& label, const std::string& option) {
  while (true) {
    std::optional<std::string> answer = Ask(label, true);
    if (!answer) return std::nullopt;
    if (common::StartsWithIgnoreCase(*answer, "env:") || common::StartsWithIgnoreCase(*answer, "file:")) {
      return answer;
    }
    mcp_kit::WriteCodeMessageError("InvalidSecretRef",
                                   option + " must use an explicit resolver prefix such as env: or file:.");
  }
}

std::optional<std::string> Prompter::Question(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  // The prompt has no line end, so without the flush it could sit in the buffer while ReadLine
  // already waits.
  std::fflush(stdout);
  std::optional<std::string> line = common::ReadLine(stdin);
  if (!line) return std::nullopt;
  return std::string(common::Trim(*line));
}

int Missing(const std::string& what) {
  mcp_kit::WriteCodeMessageError("MissingOption", what + " is required when stdin is not interactive.");
  return mcp_kit::kExitFailure;
}

std::optional<int> CheckMissing(const AddValues& v) {
  if (Blank(v.name)) return Missing("name");
  if (Blank(v.transport)) return Missing("--transport");
  if (Blank(v.endpoint)) return Missing("--endpoint");
  if (Blank(v.auth)) return Missing("--auth");
  return std::nullopt;
}

std::optional<int> AskMissing(AddValues& v, Prompter& prompter) {
  struct Core {
    std::optional<std::string>* value;
    const char* label;
    const char* missing;
  };
  // Each entry points at a field of `v`, so an answer stored through `value` lands in the caller's
  // struct.
  const Core core[] = {
      {&v.name, "Server name", "name"},
      {&v.transport, "Transport [stdio/streamableHttp/sse/httpAutoDetect]", "--transport"},
      {&v.endpoint, "Endpoint", "--endpoint"},
      {&v.auth, "Auth [none/bearer/apiKey/basic/oauth2ClientCredentials/oauth2DeviceCode/mtls]", "--auth"},
  };
  for (const Core& question : core) {
    // Only blank values are asked for. An unknown auth mode given as an option is kept, matches no
    // branch below and brings no detail questions.
    if (!Blank(*question.value)) continue;
    *question.value = prompter.Ask(question.label, true);
    if (!*question.value) return Missing(question.missing);
  }
  // Detail questions left unanswered at the end of input stay blank; the
  // add service then names what is missing.
  auto ask = [&](std::optional<std::string>& value, const char* label) {
    if (Blank(value)) value = prompter.Ask(label, true);
  };
  auto ask_ref = [&](std::optional<std::string>& value, const char* label, const char* option) {
    if (Blank(value)) value = prompter.AskRef(label, option);
  };
  auto ask_scopes = [&] {
    // Optional values are asked for only in interactive mode; otherwise just the required blanks
    // are filled.
    if (v.interactive && Blank(v.scopes)) v.scopes = prompter.Ask("Scopes (comma-separated, optional)", false);
  };
  if (Is(v.auth, "bearer")) {
    ask_ref(v.token_ref, "Token ref (e.g. env:MY_TOKEN)", "--token-ref");
  } else if (Is(v.auth, "apiKey")) {
    ask(v.header_name, "Header name");
    ask_ref(v.value_ref, "Value ref (e.g. env:MY_KEY)", "--value-ref");
  } else if (Is(v.auth, "basic")) {
    ask_ref(v.username_ref, "Username ref (e.g. env:MY_USER)", "--username-ref");
    ask_ref(v.password_ref, "Password ref (e.g. env:MY_PASS)", "--password-ref");
  } else if (Is(v.auth, "oauth2ClientCredentials")) {
    ask(v.token_url, "Token URL");
    ask_ref(v.client_id_ref, "Client ID ref (e.g. env:CLIENT_ID)", "--client-id-ref");
    ask_ref(v.client_secret_ref, "Client secret ref (e.g. env:CLIENT_SECRET)", "--client-secret-ref");
    ask_scopes();
  } else if (Is(v.auth, "oauth2DeviceCode")) {
    ask(v.auth_url, "Authorization URL");
    ask(v.token_url, "Token URL");
    ask(v.client_id, "Client ID");
    ask_scopes();
    if (v.interactive && !v.login) {
      const std::string answer =
          common::ToLowerInvariant(prompter.Question("Start OAuth2 login now? [Y/n]: ").value_or(""));
      // Plain Enter takes the default, yes; only "n" and "no", in any letter case, decline.
      v.login = answer != "n" && answer != "no";
    }
  } else if (Is(v.auth, "mtls")) {
    ask_ref(v.client_cert_ref, "Client cert ref (e.g. env:CLIENT_CERT)", "--client-cert-ref");
    ask_ref(v.client_key_ref, "Client key ref (e.g. env:CLIENT_KEY)", "--client-key-ref");
  }
  const bool remote = Is(v.transport, "streamableHttp") || Is(v.transport, "sse") ||
                      Is(v.transport, "httpAutoDetect") || Is(v.transport, "http");
  if (v.interactive && remote) {
    if (Blank(v.ca_cert_path)) v.ca_cert_path = prompter.Ask("CA cert path (optional)", false);
    if (Blank(v.client_cert_path)) v.client_cert_path = prompter.Ask("TLS client cert path (optional)", false);
    // The key path is needed only beside a certificate path, so it is asked for, as required, once
    // one is known.
    if (!Blank(v.client_cert_path) && Blank(v.client_key_path)) ask(v.client_key_path, "TLS client key path");
  }
  return std::nullopt;
}

}  // namespace drov::cli::commands::mcp_add

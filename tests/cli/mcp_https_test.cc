// The MCP client over HTTPS end to end: a node HTTPS gate that demands a
// client certificate and a bearer token, in front of the reference server.
// Each wrong piece (CA, client certificate, host name, token) ends the call
// as a failed connection, and the token shows up in no output.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp_http_peers.h"
#include "test_support.h"

namespace drov::testing {
namespace {

using nlohmann::json;

// The same value is the gate's expected token, the value of FRONT_TOKEN, and the string the
// failing runs' output is searched for.
constexpr const char* kToken = "front-secret-4711";

// A CA, an unrelated CA, a server certificate for 127.0.0.1, one for
// another host, and a client certificate, minted with openssl.
constexpr const char* kMintScript = R"SH(
set -e
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1.key" 2>/dev/null; }
ca() {
  key "$1"
  openssl req -x509 -new -key "$1.key" -out "$1.pem" -subj "/CN=$1" -days 2 \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
}
issue() {
  key "$1"
  openssl req -new -key "$1.key" -out "$1.csr" -subj "/CN=$1"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -days 2 -extfile "$3" \
    -out "$1.pem" 2>/dev/null
}
printf 'subjectAltName=IP:127.0.0.1\n' > loopback.ext
printf 'subjectAltName=DNS:other.example\n' > other.ext
printf 'extendedKeyUsage=clientAuth\n' > client.ext
ca ca
ca other-ca
issue server ca loopback.ext
issue wrong-host ca other.ext
issue client ca client.ext
)SH";

// Makes one call that has everything right, then four that differ from it in a single piece, so a
// failing name points at the check that broke.
TEST(McpHttpsTest, CertificatesAndTokenMustAllBeRight) {
  TempDir dir;
  RunSpec mint;
  mint.argv = {"/bin/sh", "-c", kMintScript};
  mint.cwd = dir.path();
  // The script runs under `set -e`, so a failed key or signature gives a nonzero exit here instead
  // of a puzzling TLS error later.
  ASSERT_EQ(RunProcess(mint).exit_code, 0);
  auto everything = StartEverything("streamableHttp", dir.path() / "everything.log");
  // The argument picks the certificate the gate presents and also names its log, so two gates can
  // run side by side. The reference server must already be up, because its port is passed on here.
  auto front = [&](const std::string& certificate) {
    return std::make_unique<NodePeer>(
        std::vector<std::string>{std::string(DROV_TEST_TOOLS) + "/auth_gate.cjs", std::to_string(everything->port()),
                                 "Bearer", kToken, dir.path().string(), certificate},
        "listening", FreeLoopbackPort(), dir.path() / (certificate + ".log"));
  };
  auto good = front("server");
  auto wrong_host = front("wrong-host");

  const std::string d = dir.path().string() + "/";
  auto server = [&](const std::string& name, const NodePeer& peer, const json& tls, bool bearer) {
    json entry = {{"name", name},
                  {"transport", "streamableHttp"},
                  {"endpoint", "https://127.0.0.1:" + std::to_string(peer.port()) + "/mcp"},
                  {"tls", tls}};
    // Only a reference goes into the configuration; the token itself reaches Drov through the
    // environment set in `invoke`.
    if (bearer) entry["auth"] = {{"type", "bearer"}, {"tokenRef", "env:FRONT_TOKEN"}};
    return entry;
  };
  const json full = {{"caCertPath", d + "ca.pem"}, {"clientCertPath", d + "client.pem"}, {"clientKeyPath", d + "client.key"}};
  // A copy with one path changed: the client certificate stays valid, so only the check of the
  // server's CA can fail.
  json other_ca = full;
  other_ca["caCertPath"] = d + "other-ca.pem";
  const json ca_only = {{"caCertPath", d + "ca.pem"}};
  dir.Write("mcp-servers.json",
            json{{"servers",
                  {server("good", *good, full, true), server("wrong-ca", *good, other_ca, true),
                   server("no-client-cert", *good, ca_only, true), server("wrong-host", *wrong_host, full, true),
                   server("no-token", *good, full, false)}}}
                .dump());

  auto invoke = [&](const std::string& name) {
    RunSpec spec;
    spec.cwd = dir.path();
    spec.env["DROV_STORAGE_PATH"] = dir.path().string();
    spec.env["FRONT_TOKEN"] = kToken;
    return RunDrov({"mcp", "invoke", "--server", name, "--tool", "echo", "--arguments", R"({"message":"h\u00e9llo"})"},
                   spec);
  };
  ProcessRun ok = invoke("good");
  EXPECT_EQ(ok.exit_code, 0) << ok.err;
  EXPECT_EQ(ok.out, "Echo: h\u00e9llo\n");

  for (const char* name : {"wrong-ca", "no-client-cert", "wrong-host", "no-token"}) {
    ProcessRun run = invoke(name);
    EXPECT_EQ(run.exit_code, 1) << name;
    EXPECT_NE(run.err.find(std::string("error (ConnectionFailed): Failed to connect to server '") + name + "': "),
              std::string::npos)
        << name << ": " << run.err;
    // Both streams are joined, so a leak into either one is caught.
    EXPECT_EQ((run.out + run.err).find(kToken), std::string::npos) << name;
    // This entry's certificates are all right, so the call gets past TLS and the refusal is an
    // HTTP status, which the message must carry.
    if (std::string(name) == "no-token") {
      EXPECT_NE(run.err.find("401"), std::string::npos) << run.err;
    }
  }
}

}  // namespace
}  // namespace drov::testing

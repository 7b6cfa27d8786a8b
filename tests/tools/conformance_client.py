#!/usr/bin/env python3
"""The client command of the MCP conformance suite's client scenarios.

The suite starts a test server and runs `conformance_client.py URL`; this
registers URL with `drov mcp add` in a private HOME, lists the tools and calls
each one, as a user would. For the authorization scenarios the server is added
as `mcpOAuth` and signed in with `drov mcp auth login`, the browser being
conformance_browser.py, which follows the authorization redirect to Drov's
callback. The client-credentials scenarios add the server as
`oauth2ClientCredentials` with the token URL its metadata names, as the person
configuring it would look it up. The suite judges what reached its servers;
this script only drives.

Environment: DROV (the binary), MCP_CONFORMANCE_SCENARIO, and for scenarios
with pre-registered clients MCP_CONFORMANCE_CONTEXT (JSON).
"""

import json
import os
import subprocess
import sys
import tempfile
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
NAME = "conf"
# Arguments for the tools the scenarios offer; any other tool is called with none.
ARGUMENTS = {"add_numbers": {"a": 2, "b": 3}}


def run(drov, env, *args):
    done = subprocess.run([drov, *args], env=env, capture_output=True, text=True, timeout=120)
    sys.stderr.write(f"$ drov {' '.join(args)}\n-> {done.returncode}\n{done.stdout}{done.stderr}")
    return done


def fetch_json(url):
    with urllib.request.urlopen(url, timeout=30) as response:
        return json.load(response)


def token_url(server_url):
    """The token endpoint of the server's authorization server."""
    parts = urllib.parse.urlsplit(server_url)
    origin = f"{parts.scheme}://{parts.netloc}"
    resource = fetch_json(f"{origin}/.well-known/oauth-protected-resource{parts.path}")
    issuer = urllib.parse.urlsplit(resource["authorization_servers"][0])
    metadata = fetch_json(f"{issuer.scheme}://{issuer.netloc}/.well-known/oauth-authorization-server{issuer.path}")
    return metadata["token_endpoint"]


def main():
    url = sys.argv[1]
    drov = os.environ["DROV"]
    scenario = os.environ.get("MCP_CONFORMANCE_SCENARIO", "")
    context = json.loads(os.environ.get("MCP_CONFORMANCE_CONTEXT") or "{}")
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ)
        env.update(HOME=home, DROV_STORAGE_PATH=os.path.join(home, ".drov"),
                   BROWSER=os.path.join(HERE, "conformance_browser.py"))
        add = ["mcp", "add", NAME, "--transport", "streamableHttp", "--endpoint", url, "--non-interactive"]
        credentials = scenario.startswith("auth/client-credentials")
        oauth = scenario.startswith("auth/") and not credentials
        if credentials:
            env.update(CONF_CLIENT_ID=context.get("client_id", ""), CONF_CLIENT_SECRET=context.get("client_secret", ""))
            add += ["--auth", "oauth2ClientCredentials", "--token-url", token_url(url),
                    "--client-id-ref", "env:CONF_CLIENT_ID", "--client-secret-ref", "env:CONF_CLIENT_SECRET"]
        if oauth:
            add += ["--auth", "mcpOAuth", "--no-probe"]
            if context.get("client_id"):
                env["CONF_CLIENT_SECRET"] = context.get("client_secret", "")
                add += ["--client-id", context["client_id"]]
                if context.get("client_secret"):
                    add += ["--client-secret-ref", "env:CONF_CLIENT_SECRET"]
        if run(drov, env, *add).returncode != 0:
            return 1
        if oauth and run(drov, env, "mcp", "auth", "login", "--server", NAME).returncode != 0:
            return 1
        listed = run(drov, env, "mcp", "tools", "--server", NAME, "--json")
        if listed.returncode != 0:
            return 1
        failed = 0
        for tool in json.loads(listed.stdout or "[]"):
            name = tool["toolName"]
            called = run(drov, env, "mcp", "invoke", "--server", NAME, "--tool", name, "--arguments",
                         json.dumps(ARGUMENTS.get(name, {})), "--timeout-ms", "20000")
            failed += called.returncode != 0
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
